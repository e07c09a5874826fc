// One pass of the sender thread, as a function of the section, the clock and the
// producer's state: everything that decides what reaches the shared ring.
#include "shared_audio_producer.h"

#include <algorithm>
#include <cstring>

namespace CorvelRimo {

namespace ca = corvel::audio;

namespace {

constexpr std::size_t kFrameBytes = ca::kChannels * sizeof(std::int32_t);

// Copies n frames into a ring of ringFrames frames starting at position, wrapping once.
void copyIntoRing(std::int32_t* ring, std::uint32_t ringFrames, std::uint32_t position,
                  const std::int32_t* from, std::uint32_t n) noexcept {
    const std::uint32_t first = std::min(ringFrames - position, n);
    std::memcpy(ring + std::size_t{position} * ca::kChannels, from, first * kFrameBytes);
    std::memcpy(ring, from + std::size_t{first} * ca::kChannels, (n - first) * kFrameBytes);
}

void copyOutOfRing(const std::int32_t* ring, std::uint32_t ringFrames, std::uint32_t position,
                   std::int32_t* to, std::uint32_t n) noexcept {
    const std::uint32_t first = std::min(ringFrames - position, n);
    std::memcpy(to, ring + std::size_t{position} * ca::kChannels, first * kFrameBytes);
    std::memcpy(to + std::size_t{first} * ca::kChannels, ring, (n - first) * kFrameBytes);
}

void flushSharedRing(ca::SharedAudioHeader& header) noexcept {
    ca::storeShared64(&header.readFrame, ca::loadShared64(&header.writeFrame));
}

}  // namespace

bool isPeerAlive(std::uint32_t onlineFlag, std::int64_t lastQpc, std::int64_t nowQpc,
                 std::int64_t qpcFrequency) noexcept {
    if (onlineFlag == 0 || lastQpc <= 0 || nowQpc < lastQpc) {
        return false;
    }
    const std::uint64_t frequency = qpcFrequency > 0 ? static_cast<std::uint64_t>(qpcFrequency) : 1u;
    // lastQpc > 0 and nowQpc >= lastQpc: the difference cannot overflow.
    return static_cast<std::uint64_t>(nowQpc - lastQpc) <= 2 * frequency;
}

std::uint32_t sleepAfterPassMs(const SenderPassResult& pass) noexcept {
    if (!pass.consumerAlive) {
        return kNoConsumerSleepMs;
    }
    return pass.chunksPublished > 0 ? 0 : kIdleSleepMs;
}

std::int64_t readQpc() noexcept {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

SenderPassResult SharedAudioProducer::runSenderPass(ca::SharedAudioMemory& shared, SenderState& state,
                                                    QpcClock clock, std::int64_t qpcFrequency,
                                                    HANDLE dataReadyEvent) noexcept {
    SenderPassResult result;
    ca::SharedAudioHeader& header = shared.header;
    ca::storeShared64(&header.lastProducerQpc, clock());

    const std::uint32_t rate = sampleRate;
    if (rate != state.announcedRate) {
        state.announcedRate = rate;
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.sampleRate), static_cast<LONG>(rate));
        InterlockedIncrement(reinterpret_cast<volatile LONG*>(&header.formatGeneration));
        flushSharedRing(header);
        localReadFrame.store(localWriteFrame.load(std::memory_order_acquire), std::memory_order_release);
        result.formatChanged = true;
    }

    const std::uint32_t target = targetQueueFrames(rate);
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.targetLatencyFrames), static_cast<LONG>(target));
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.sendChunkFrames),
                        static_cast<LONG>(sendChunkFramesForMode()));

    // The consumer stores its time at any moment; judged against the pass's first reading,
    // a store made since would count as a future time and flush audio it is waiting for.
    const std::int64_t consumerQpc = ca::loadShared64(&header.lastConsumerQpc);
    result.consumerAlive = isPeerAlive(header.consumerOnline, consumerQpc, clock(), qpcFrequency);
    // Stored only on a change: the audio thread reads this line for every piece.
    if (receiverConnected.load(std::memory_order_relaxed) != result.consumerAlive) {
        receiverConnected.store(result.consumerAlive);
    }
    if (!result.consumerAlive) {
        localReadFrame.store(localWriteFrame.load(std::memory_order_acquire), std::memory_order_release);
        flushSharedRing(header);
        return result;
    }

    // Keep only the newest frames of a stale backlog.
    const std::uint64_t limit =
        std::min<std::uint64_t>(std::max<std::uint64_t>(std::uint64_t{4} * target, kMinBacklogLimitFrames),
                                kMaxBacklogLimitFrames);
    std::uint64_t localRead = localReadFrame.load(std::memory_order_relaxed);
    const std::uint64_t backlogWrite = localWriteFrame.load(std::memory_order_acquire);
    if (backlogWrite - localRead > limit) {
        localRead = backlogWrite - limit;
        localReadFrame.store(localRead, std::memory_order_release);
        localDrops.fetch_add(1);
        result.trimmed = true;
    }

    for (std::uint32_t i = 0; i < kMaxChunksPerPass; ++i) {
        const std::uint64_t localWrite = localWriteFrame.load(std::memory_order_acquire);
        const std::uint32_t n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sendChunkFramesForMode(), localWrite - localRead));
        if (n == 0) {
            break;
        }
        copyOutOfRing(localRing, kLocalRingFrames, static_cast<std::uint32_t>(localRead % kLocalRingFrames),
                      state.staging, n);
        localRead += n;
        localReadFrame.store(localRead, std::memory_order_release);  // taken, whatever happens next

        // Any process of the session can write the counters: compare without overflow and
        // index only through the counter's low bits.
        const std::int64_t write = ca::loadShared64(&header.writeFrame);
        const std::int64_t queued = ca::queuedFramesBetween(write, ca::loadShared64(&header.readFrame));
        if (queued > static_cast<std::int64_t>(ca::kSharedCapacityFrames - n)) {
            localDrops.fetch_add(1);
            ca::incrementShared64(&header.producerDrops);
            ++result.chunksDropped;
            continue;
        }
        copyIntoRing(shared.samples, ca::kSharedCapacityFrames, ca::ringPosition(write), state.staging, n);
        MemoryBarrier();
        ca::storeShared64(&header.writeFrame, static_cast<std::int64_t>(static_cast<std::uint64_t>(write) + n));
        if (dataReadyEvent != nullptr) {
            SetEvent(dataReadyEvent);
        }
        ++result.chunksPublished;
        result.framesPublished += n;
    }
    return result;
}

}  // namespace CorvelRimo
