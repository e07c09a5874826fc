/*
 * Attaches a test process to the shared audio section as its single consumer and drains what the
 * producer publishes. attach first takes the one-slot consumer gate, then retries every 20 ms
 * until a mapped section carries the expected magic and version. It then marks itself online,
 * stamps its liveness time and moves readFrame up to writeFrame, so nothing queued before it
 * attached is replayed. poll keeps the liveness time fresh on every call, drops the queue when the
 * format generation changes, and copies queued frames out across the ring's wrap. detach undoes
 * the attach steps, and the destructor calls it.
 */
#include "ring_consumer.h"

#include <algorithm>
#include <cstring>

namespace ca = corvel::audio;

namespace corvel::test {
namespace {

// Raw performance-counter ticks, the unit lastConsumerQpc is stored in; the token also uses them.
std::int64_t counterNow() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

}  // namespace

bool RingConsumer::attach(std::uint32_t timeoutMs) {
    // Initial and maximum count 1: the first consumer to wait takes the only slot, and a second
    // one waits here until it is released or timeoutMs runs out.
    gate_.reset(CreateSemaphoreW(nullptr, 1, 1, ca::kObsConsumerGateName));
    if (!gate_ || WaitForSingleObject(gate_.get(), timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    gateHeld_ = true;
    dataReady_.reset(CreateEventW(nullptr, FALSE, FALSE, ca::kSharedDataEventName));
    // This deadline covers only the search for the section, so the gate wait and the search
    // together can take up to about twice timeoutMs.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        section_.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, ca::kSharedMemoryName));
        if (section_) {
            view_.reset(MapViewOfFile(section_.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kSharedAudioMemoryBytes));
            auto* h = view_.as<ca::SharedAudioHeader>();
            // A section that exists but has no valid header yet is unmapped and closed, then
            // retried on the next round.
            if (h != nullptr && h->magic == ca::kMagic && h->version == ca::kVersion) {
                break;
            }
            view_.reset();
            section_.reset();
        }
        if (GetTickCount64() >= deadline) {
            // detach gives back the gate taken above, because gateHeld_ is already set.
            detach();
            return false;
        }
        Sleep(20);
    }
    auto* h = view_.as<ca::SharedAudioHeader>();
    ca::storeShared64(&h->consumerToken, counterNow() ^ GetCurrentProcessId() ^ GetCurrentThreadId());
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&h->consumerOnline), 1);
    ca::storeShared64(&h->lastConsumerQpc, counterNow());
    // Starting at the write position discards anything queued before this consumer attached.
    ca::storeShared64(&h->readFrame, ca::loadShared64(&h->writeFrame));
    generation_ = h->formatGeneration;
    return true;
}

void RingConsumer::detach() {
    if (auto* h = view_.as<ca::SharedAudioHeader>()) {
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&h->consumerOnline), 0);
        ca::storeShared64(&h->lastConsumerQpc, 0);
    }
    view_.reset();
    section_.reset();
    dataReady_.reset();
    if (gateHeld_) {
        ReleaseSemaphore(gate_.get(), 1, nullptr);
        gateHeld_ = false;
    }
    gate_.reset();
}

std::uint32_t RingConsumer::poll(std::vector<std::int32_t>& out, std::uint32_t waitMs) {
    auto* memory = view_.as<ca::SharedAudioMemory>();
    if (memory == nullptr) {
        return 0;
    }
    ca::SharedAudioHeader& h = memory->header;
    // Stamped before any early return, so a consumer that is resyncing or waiting on an empty
    // queue still counts as alive.
    ca::storeShared64(&h.lastConsumerQpc, counterNow());
    if (h.formatGeneration != generation_) {
        generation_ = h.formatGeneration;
        // Frames queued under the old format are skipped rather than read, and the pass returns 0.
        ca::storeShared64(&h.readFrame, ca::loadShared64(&h.writeFrame));
        ++resyncs_;
        return 0;
    }
    const std::int64_t readFrame = ca::loadShared64(&h.readFrame);
    const std::int64_t queued = ca::queuedFramesBetween(ca::loadShared64(&h.writeFrame), readFrame);
    if (queued == 0) {
        if (dataReady_) {
            WaitForSingleObject(dataReady_.get(), waitMs);
        } else {
            Sleep(waitMs);
        }
        return 0;
    }
    // Reads are capped at 1024 frames. With position 100 frames before the capacity and n = 1024,
    // first = 100 frames come from the end and 924 from the start; 8 bytes is one interleaved
    // frame.
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(queued, 1024));
    const std::size_t start = out.size();
    out.resize(start + 2 * static_cast<std::size_t>(n));
    const std::uint32_t position = ca::ringPosition(readFrame);
    const std::uint32_t first = std::min(n, ca::kSharedCapacityFrames - position);
    std::memcpy(out.data() + start, memory->samples + 2 * static_cast<std::size_t>(position), 8 * std::size_t{first});
    std::memcpy(out.data() + start + 2 * std::size_t{first}, memory->samples, 8 * std::size_t{n - first});
    // The copies must be complete before readFrame moves on, because the producer may reuse those
    // slots once it has moved.
    MemoryBarrier();
    ca::storeShared64(&h.readFrame, readFrame + n);
    ca::incrementShared64(&h.consumerReadCalls);
    return n;
}

std::uint32_t RingConsumer::sampleRate() const {
    const auto* h = header();
    return h != nullptr ? h->sampleRate : 0;
}

const ca::SharedAudioHeader* RingConsumer::header() const { return view_.as<ca::SharedAudioHeader>(); }

}  // namespace corvel::test
