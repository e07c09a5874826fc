#include "consumer_pass.h"

#include <algorithm>
#include <cstring>

namespace corvel::obs {

using audio::SharedAudioHeader;
using audio::SharedAudioMemory;
using audio::kSharedCapacityFrames;

namespace {

// Points the read counter at the write counter: whatever is queued is never played.
void jumpToWriteFrame(SharedAudioHeader& header) noexcept {
    audio::storeShared64(&header.readFrame, audio::loadShared64(&header.writeFrame));
}

void setConsumerOnline(SharedAudioHeader& header, LONG online) noexcept {
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.consumerOnline), online);
}

std::uint64_t timestampBase(std::uint32_t targetFrames, std::uint32_t sourceRate, ConsumerClock& clock,
                            PacketSink& sink) noexcept {
    std::uint32_t outputRate = sink.outputSampleRate();
    if (outputRate == 0) {
        outputRate = kFallbackOutputRate;
    }
    const std::uint64_t queueMargin = std::uint64_t{targetFrames} * kNsPerSecond / sourceRate;
    // OBS mixes whole blocks: a base closer than one block can miss a render deadline.
    const std::uint64_t mixerBlockMargin = std::uint64_t{kObsMixerBlockFrames} * kNsPerSecond / outputRate;
    return clock.nowNs() + std::max(queueMargin, mixerBlockMargin);
}

}  // namespace

bool producerRecent(const SharedAudioHeader* header, std::int64_t nowQpc, std::int64_t qpcFrequency) noexcept {
    if (header == nullptr || header->producerOnline == 0) {
        return false;
    }
    const std::int64_t last = audio::loadShared64(const_cast<volatile std::int64_t*>(&header->lastProducerQpc));
    const std::int64_t frequency = qpcFrequency > 0 ? qpcFrequency : 1;
    // nowQpc >= last > 0, so the difference cannot overflow.
    return last > 0 && nowQpc >= last && nowQpc - last <= 2 * frequency;
}

bool acceptsSection(const SharedAudioHeader& header) noexcept {
    return header.magic == audio::kMagic && header.version == audio::kVersion;
}

std::int64_t makeConsumerToken(std::int64_t firstQpc, std::uint32_t processId, std::uint32_t threadId) noexcept {
    return firstQpc ^ static_cast<std::int64_t>(processId) ^ static_cast<std::int64_t>(threadId);
}

void attachConsumer(SharedAudioMemory& shared, ConsumerState& state, std::int64_t token, ConsumerClock& clock) noexcept {
    SharedAudioHeader& header = shared.header;
    audio::storeShared64(&header.consumerToken, token);
    setConsumerOnline(header, 1);
    audio::storeShared64(&header.lastConsumerQpc, clock.qpcNow());
    jumpToWriteFrame(header);
    state.lastFormatGeneration = header.formatGeneration;
    state.nextTimestamp = 0;
    state.lastDataNs = clock.nowNs();
}

void leaveSection(SharedAudioHeader& header) noexcept {
    setConsumerOnline(header, 0);
    audio::storeShared64(&header.lastConsumerQpc, 0);
}

PassOutcome runConsumerPass(SharedAudioMemory& shared, ConsumerState& state, ConsumerClock& clock,
                            PacketSink& sink) noexcept {
    SharedAudioHeader& header = shared.header;

    const std::int64_t nowQpc = clock.qpcNow();
    audio::storeShared64(&header.lastConsumerQpc, nowQpc);
    // Only this consumer clears its flag, and only when it leaves. A 0 found while attached was
    // written by another process and would make the producer take a consumer whose time keeps
    // moving for gone, for good.
    if (header.consumerOnline == 0) {
        setConsumerOnline(header, 1);
    }
    const bool producerAlive = producerRecent(&header, nowQpc, clock.qpcFrequency());

    // A new generation means the producer restarted or changed its rate and flushed.
    const std::uint32_t generation = header.formatGeneration;
    if (generation != state.lastFormatGeneration) {
        state.lastFormatGeneration = generation;
        jumpToWriteFrame(header);
        state.nextTimestamp = 0;
    }

    // Any process of the session can write these counters: queuedFramesBetween and
    // ringPosition keep a corrupt pair from steering the copy outside the ring. The reader is
    // loaded first: the writer only grows and a flush moves the reader to a writer value, so
    // a valid pair loaded in this order never has the reader ahead.
    std::int64_t readFrame = audio::loadShared64(&header.readFrame);
    const std::int64_t writeFrame = audio::loadShared64(&header.writeFrame);
    std::int64_t avail = audio::queuedFramesBetween(writeFrame, readFrame);
    const std::uint32_t targetField = header.targetLatencyFrames;
    const std::uint32_t target = std::clamp(targetField, kMinTargetFrames, kMaxTargetFrames);

    if (avail == 0 && readFrame != writeFrame) {
        // The reader is ahead of the writer, or their difference is beyond any queue: nothing
        // would count as queued again while the producer keeps publishing. Start over at the
        // writer as after a new generation.
        jumpToWriteFrame(header);
        audio::incrementShared64(&header.consumerSkips);
        state.nextTimestamp = 0;
    } else if (avail > kSkipThresholdTargets * target) {
        // OBS was held up: keep only the newest target frames and play them from a new base.
        readFrame = writeFrame - target;
        audio::storeShared64(&header.readFrame, readFrame);
        audio::incrementShared64(&header.consumerSkips);
        state.nextTimestamp = 0;
        avail = target;
    }

    if (avail == 0) {
        const std::uint64_t nowNs = clock.nowNs();
        // A silent but live producer counts once per gap; a stopped one never does.
        if (producerAlive && nowNs > state.lastDataNs && nowNs - state.lastDataNs > kUnderrunGapNs) {
            audio::incrementShared64(&header.consumerUnderruns);
            state.lastDataNs = nowNs;
        }
        return PassOutcome::kRingEmpty;
    }

    const std::uint32_t frames = static_cast<std::uint32_t>(std::min<std::int64_t>(avail, kMaxOutputFrames));
    const std::uint32_t start = audio::ringPosition(readFrame);
    const std::uint32_t first = std::min(frames, kSharedCapacityFrames - start);
    constexpr std::size_t kFrameBytes = sizeof(std::int32_t) * audio::kChannels;
    std::memcpy(state.packet, &shared.samples[std::size_t{start} * audio::kChannels], first * kFrameBytes);
    std::memcpy(&state.packet[std::size_t{first} * audio::kChannels], &shared.samples[0], (frames - first) * kFrameBytes);
    // The copy must be complete before the producer may overwrite the frames it frees.
    MemoryBarrier();
    audio::storeShared64(&header.readFrame, readFrame + frames);
    audio::incrementShared64(&header.consumerReadCalls);

    const std::uint32_t rateField = header.sampleRate;
    const std::uint32_t rate = std::clamp(rateField, audio::kMinSourceSampleRate, audio::kMaxSourceSampleRate);
    if (state.nextTimestamp == 0) {
        state.nextTimestamp = timestampBase(target, rate, clock, sink);
    }

    sink.output(AudioPacket{state.packet, frames, rate, state.nextTimestamp});

    state.nextTimestamp += std::uint64_t{frames} * kNsPerSecond / rate;
    state.lastDataNs = clock.nowNs();
    return PassOutcome::kPacketDelivered;
}

}  // namespace corvel::obs
