// The consumer's decisions on the shared audio section: whether to accept it, how
// to attach and leave, and one read pass with its timestamps. Everything here is a
// function of the section, the consumer's state, a clock and a packet sink, so the
// thread around it only does the Win32 waiting and mapping.
#pragma once

#include "protocol.h"

#include <cstdint>

namespace corvel::obs {

inline constexpr std::uint64_t kNsPerSecond = 1000000000ull;
inline constexpr std::uint32_t kMaxOutputFrames = 1024;
// libobs mixes in blocks of this many frames (AUDIO_OUTPUT_FRAMES).
inline constexpr std::uint32_t kObsMixerBlockFrames = 1024;
inline constexpr std::uint32_t kMinTargetFrames = 64;
inline constexpr std::uint32_t kMaxTargetFrames = 4096;
// A queue longer than this many targets means OBS was held up: skip to the newest audio.
inline constexpr std::int64_t kSkipThresholdTargets = 4;
inline constexpr std::uint64_t kUnderrunGapNs = 20000000ull;
inline constexpr std::uint32_t kFallbackOutputRate = 48000;

// Where the thread's clocks come from: the performance counter (the protocol's
// liveness times) and libobs's nanosecond clock (timestamps).
class ConsumerClock {
public:
    virtual ~ConsumerClock() = default;
    virtual std::int64_t qpcNow() = 0;
    // Ticks per second; never below 1.
    virtual std::int64_t qpcFrequency() = 0;
    virtual std::uint64_t nowNs() = 0;
};

// One packet of interleaved stereo PCM32 for OBS.
struct AudioPacket {
    const std::int32_t* samples = nullptr;
    std::uint32_t frames = 0;
    std::uint32_t sampleRate = 0;
    std::uint64_t timestampNs = 0;
};

class PacketSink {
public:
    virtual ~PacketSink() = default;
    // OBS's output rate in Hz, or 0 when it cannot be asked.
    virtual std::uint32_t outputSampleRate() = 0;
    // The samples are only valid during the call.
    virtual void output(const AudioPacket& packet) = 0;
};

struct ConsumerState {
    std::uint32_t lastFormatGeneration = 0;
    // Timestamp of the next packet; 0 means a new base is due.
    std::uint64_t nextTimestamp = 0;
    // Time of the latest packet or attach, for the underrun rule.
    std::uint64_t lastDataNs = 0;
    std::int32_t packet[kMaxOutputFrames * audio::kChannels] = {};
};

enum class PassOutcome {
    kRingEmpty,        // nothing to read: the caller waits for the data-ready event
    kPacketDelivered,  // one packet went to the sink: the caller loops at once
};

// The producer's liveness: online, and its last time positive, not in the future and
// at most two counter frequencies old.
bool producerRecent(const audio::SharedAudioHeader* header, std::int64_t nowQpc, std::int64_t qpcFrequency) noexcept;

// A section is accepted on its magic and version alone.
bool acceptsSection(const audio::SharedAudioHeader& header) noexcept;

// The consumer's token: its first counter value XOR process id XOR thread id.
std::int64_t makeConsumerToken(std::int64_t firstQpc, std::uint32_t processId, std::uint32_t threadId) noexcept;

// Announces the consumer and jumps over everything already queued (no replay).
void attachConsumer(audio::SharedAudioMemory& shared, ConsumerState& state, std::int64_t token, ConsumerClock& clock) noexcept;

// Withdraws the consumer's presence before the view is unmapped.
void leaveSection(audio::SharedAudioHeader& header) noexcept;

// One pass of an attached consumer: refresh its time (and its online flag, should another
// process have cleared it), follow a producer restart, resynchronise on counters that cannot
// be a queue, skip a stale queue, count an underrun or read at most kMaxOutputFrames frames,
// stamp them and hand them to the sink.
PassOutcome runConsumerPass(audio::SharedAudioMemory& shared, ConsumerState& state, ConsumerClock& clock,
                            PacketSink& sink) noexcept;

}  // namespace corvel::obs
