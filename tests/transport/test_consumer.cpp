// corvel_test_consumer: a minimal consumer of the session's shared audio ring, for the
// transport's two-process test and the demo. It takes the consumer gate, waits for an
// initialised section, attaches without replay, reads at most 1024 frames per pass and
// checks every frame against the test signal of test_signal.h (bit-exact, in order).
//
// Usage: corvel_test_consumer [--duration-ms MS] [--wait-ms MS] [--liveness]
//   --duration-ms MS  how long to read after attaching (plain run), default 4000
//   --wait-ms MS      how long to wait for the section, default 10000
//   --liveness        scripted run instead of a plain one (about 7 s):
//                       1. alive and reading for 1 s;
//                       2. consumerOnline cleared for 1 s: writeFrame must stand still
//                          after 0.5 s;
//                       3. attached again, reading for 1 s;
//                       4. still reading but lastConsumerQpc no longer refreshed, 3.2 s:
//                          frames keep arriving at first, writeFrame stands still from
//                          2.6 s on (the producer's 2 s liveness limit);
//                       5. attached again, reading for 1 s: frames arrive again.
//
// Prints one line:
//   "consumer summary frames=N bad_frames=B gaps=G wraps=W split_reads=X resyncs=R skips=S
//    first_index=F last_index=L queue_max=Q"
// and with --liveness also
//   "consumer liveness frozen_after_flag_clear=0|1 flushed_while_dead=0|1 sent_while_fresh=0|1
//    frozen_after_stale=0|1 frames_after_resume=N"
// bad_frames counts frames that are not the test signal; gaps counts breaks in the index
// sequence while continuously attached (a resync after a pause, a skip or a format change
// starts a new sequence); wraps counts reads that reach the ring's end, split_reads those
// copied in two pieces across it. Exit code 0, 2 when no section appeared or the gate was held.
#include "protocol.h"
#include "test_signal.h"
#include "win_handle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ca = corvel::audio;

namespace {

constexpr std::uint32_t kMaxReadFrames = 1024;

std::int64_t counterNow() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

std::int64_t counterFrequency() {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart > 0 ? value.QuadPart : 1;
}

struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t gaps = 0;
    std::uint64_t wraps = 0;
    std::uint64_t splitReads = 0;
    std::uint64_t resyncs = 0;
    std::uint64_t skips = 0;
    std::int64_t firstIndex = -1;
    std::int64_t lastIndex = -1;
    std::int64_t queueMax = 0;
};

class Consumer {
public:
    Consumer(ca::SharedAudioMemory& shared, HANDLE dataReady) : shared_(shared), header_(shared.header), dataReady_(dataReady) {}

    void attach() {
        const std::int64_t now = counterNow();
        ca::storeShared64(&header_.consumerToken,
                          now ^ static_cast<std::int64_t>(GetCurrentProcessId()) ^ static_cast<std::int64_t>(GetCurrentThreadId()));
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&header_.consumerOnline), 1);
        ca::storeShared64(&header_.lastConsumerQpc, now);
        ca::storeShared64(&header_.readFrame, ca::loadShared64(&header_.writeFrame));
        generation_ = header_.formatGeneration;
        resync();
    }

    void clearOnline() { InterlockedExchange(reinterpret_cast<volatile LONG*>(&header_.consumerOnline), 0); }

    void leave() {
        clearOnline();
        ca::storeShared64(&header_.lastConsumerQpc, 0);
    }

    // One read pass; refreshTime false keeps the last reported time (the consumer goes stale).
    std::uint32_t pass(bool refreshTime) {
        if (refreshTime) {
            ca::storeShared64(&header_.lastConsumerQpc, counterNow());
        }
        if (header_.formatGeneration != generation_) {
            generation_ = header_.formatGeneration;
            ca::storeShared64(&header_.readFrame, ca::loadShared64(&header_.writeFrame));
            resync();
        }
        const std::int64_t write = ca::loadShared64(&header_.writeFrame);
        const std::int64_t read = ca::loadShared64(&header_.readFrame);
        const std::int64_t queued = ca::queuedFramesBetween(write, read);
        stats.queueMax = std::max(stats.queueMax, queued);
        if (queued > static_cast<std::int64_t>(ca::kSharedCapacityFrames)) {
            ca::storeShared64(&header_.readFrame, write);
            ++stats.skips;
            resync();
            return 0;
        }
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(queued, kMaxReadFrames));
        if (n == 0) {
            if (dataReady_ != nullptr) {
                WaitForSingleObject(dataReady_, 5);
            } else {
                Sleep(2);
            }
            return 0;
        }
        const std::uint32_t position = ca::ringPosition(read);
        const std::uint32_t first = std::min(ca::kSharedCapacityFrames - position, n);
        std::memcpy(buffer_, &shared_.samples[std::size_t{position} * 2], std::size_t{first} * 8);
        std::memcpy(buffer_ + std::size_t{first} * 2, &shared_.samples[0], std::size_t{n - first} * 8);
        if (position + n >= ca::kSharedCapacityFrames) {
            ++stats.wraps;
        }
        if (first < n) {
            ++stats.splitReads;
        }
        MemoryBarrier();
        ca::storeShared64(&header_.readFrame, static_cast<std::int64_t>(static_cast<std::uint64_t>(read) + n));
        ca::incrementShared64(&header_.consumerReadCalls);
        check(n);
        return n;
    }

    Stats stats;

private:
    void resync() {
        expectValid_ = false;
        ++stats.resyncs;
    }

    void check(std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::int32_t left = buffer_[2 * i];
            const std::int32_t right = buffer_[2 * i + 1];
            ++stats.frames;
            if (!corvel::test::signalFrameValid(left, right)) {
                ++stats.badFrames;
                expectValid_ = false;
                continue;
            }
            const std::uint32_t index = corvel::test::signalIndexOf(left);
            if (expectValid_ && index != expected_) {
                ++stats.gaps;
            }
            if (stats.firstIndex < 0) stats.firstIndex = index;
            stats.lastIndex = index;
            expected_ = index + 1;
            expectValid_ = true;
        }
    }

    ca::SharedAudioMemory& shared_;
    ca::SharedAudioHeader& header_;
    HANDLE dataReady_;
    std::uint32_t generation_ = 0;
    bool expectValid_ = false;
    std::uint32_t expected_ = 0;
    std::int32_t buffer_[kMaxReadFrames * 2] = {};
};

class Clock {
public:
    Clock() : start_(counterNow()), frequency_(counterFrequency()) {}
    std::int64_t elapsedMs() const { return (counterNow() - start_) * 1000 / frequency_; }

private:
    std::int64_t start_;
    std::int64_t frequency_;
};

// Reads until ms have passed since the clock's start.
std::uint64_t readUntil(Consumer& consumer, const Clock& clock, std::int64_t untilMs, bool refreshTime) {
    std::uint64_t frames = 0;
    while (clock.elapsedMs() < untilMs) {
        frames += consumer.pass(refreshTime);
    }
    return frames;
}

void waitUntil(const Clock& clock, std::int64_t untilMs) {
    while (clock.elapsedMs() < untilMs) {
        Sleep(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t durationMs = 4000;
    std::uint32_t waitMs = 10000;
    bool liveness = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--liveness") {
            liveness = true;
        } else if ((name == "--duration-ms" || name == "--wait-ms") && i + 1 < argc) {
            (name == "--duration-ms" ? durationMs : waitMs) = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: corvel_test_consumer [--duration-ms MS] [--wait-ms MS] [--liveness]\n");
            return 1;
        }
    }

    corvel::win::UniqueHandle gate(CreateSemaphoreW(nullptr, 1, 1, ca::kObsConsumerGateName));
    if (!gate || WaitForSingleObject(gate.get(), 0) != WAIT_OBJECT_0) {
        std::printf("consumer gate held by another consumer\n");
        return 2;
    }
    corvel::win::UniqueHandle dataReady(CreateEventW(nullptr, FALSE, FALSE, ca::kSharedDataEventName));

    // Wait for a section that a producer has initialised.
    corvel::win::UniqueHandle section;
    corvel::win::MappedView view;
    const Clock waitClock;
    for (;;) {
        section.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, ca::kSharedMemoryName));
        if (section) {
            view.reset(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kSharedAudioMemoryBytes));
            const auto* shared = view.as<ca::SharedAudioMemory>();
            if (shared != nullptr && shared->header.magic == ca::kMagic && shared->header.version == ca::kVersion) {
                break;
            }
            view.reset();
            section.reset();
        }
        if (waitClock.elapsedMs() >= waitMs) {
            std::printf("consumer found no initialised section\n");
            ReleaseSemaphore(gate.get(), 1, nullptr);
            return 2;
        }
        Sleep(10);
    }

    auto& shared = *view.as<ca::SharedAudioMemory>();
    auto& header = shared.header;
    Consumer consumer(shared, dataReady.get());
    consumer.attach();
    const Clock clock;

    if (!liveness) {
        readUntil(consumer, clock, durationMs, true);
    } else {
        // 1. Alive.
        readUntil(consumer, clock, 1000, true);
        // 2. Flag cleared: after the producer's next pass (8 ms apart at most) nothing more arrives.
        consumer.clearOnline();
        waitUntil(clock, 1500);
        const std::int64_t writeAtFlagClear = ca::loadShared64(&header.writeFrame);
        waitUntil(clock, 2000);
        const bool frozenAfterFlagClear = ca::loadShared64(&header.writeFrame) == writeAtFlagClear;
        const bool flushedWhileDead = ca::loadShared64(&header.readFrame) == ca::loadShared64(&header.writeFrame);
        // 3. Attached again.
        consumer.attach();
        readUntil(consumer, clock, 3000, true);
        // 4. Stale: still reading, time no longer refreshed.
        const std::int64_t writeAtStale = ca::loadShared64(&header.writeFrame);
        readUntil(consumer, clock, 4200, false);
        const bool sentWhileFresh = ca::loadShared64(&header.writeFrame) > writeAtStale;
        readUntil(consumer, clock, 5600, false);
        const std::int64_t writeLate = ca::loadShared64(&header.writeFrame);
        readUntil(consumer, clock, 6200, false);
        const bool frozenAfterStale = ca::loadShared64(&header.writeFrame) == writeLate;
        // 5. Fresh again: the producer sends again once it sees the new time; what it sends
        // then starts a new sequence.
        consumer.attach();
        const std::uint64_t framesBefore = consumer.stats.frames;
        readUntil(consumer, clock, 7200, true);
        const std::uint64_t framesAfterResume = consumer.stats.frames - framesBefore;
        std::printf("consumer liveness frozen_after_flag_clear=%d flushed_while_dead=%d sent_while_fresh=%d "
                    "frozen_after_stale=%d frames_after_resume=%llu\n",
                    frozenAfterFlagClear ? 1 : 0, flushedWhileDead ? 1 : 0, sentWhileFresh ? 1 : 0,
                    frozenAfterStale ? 1 : 0, static_cast<unsigned long long>(framesAfterResume));
    }
    consumer.leave();
    ReleaseSemaphore(gate.get(), 1, nullptr);

    const Stats& s = consumer.stats;
    std::printf("consumer summary frames=%llu bad_frames=%llu gaps=%llu wraps=%llu split_reads=%llu resyncs=%llu skips=%llu "
                "first_index=%lld last_index=%lld queue_max=%lld\n",
                static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.badFrames),
                static_cast<unsigned long long>(s.gaps), static_cast<unsigned long long>(s.wraps),
                static_cast<unsigned long long>(s.splitReads),
                static_cast<unsigned long long>(s.resyncs), static_cast<unsigned long long>(s.skips),
                static_cast<long long>(s.firstIndex), static_cast<long long>(s.lastIndex),
                static_cast<long long>(s.queueMax));
    std::fflush(stdout);
    return 0;
}
