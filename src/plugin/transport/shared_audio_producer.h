// The sending half of the transport: a lock-free local ring filled by the host's
// audio thread, a sender thread that moves it into the session's shared ring while
// an OBS consumer is alive, and the UI telemetry block the editors read.
//
// The Processor sets the configuration fields below directly (plain stores, no
// setters) and increments `blockCounter` once per block; the sender thread reads
// them afresh on every pass.
#pragma once

#include "protocol.h"
#include "win_handle.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace CorvelRimo {

inline constexpr std::uint32_t kLocalRingFrames = 16384;
inline constexpr std::uint32_t kSenderStagingFrames = 1024;
inline constexpr std::uint32_t kMaxChunksPerPass = 32;
inline constexpr std::uint32_t kMinBacklogLimitFrames = 512;
inline constexpr std::uint32_t kMaxBacklogLimitFrames = 8192;
inline constexpr std::uint32_t kNoSectionSleepMs = 25;
inline constexpr std::uint32_t kNoConsumerSleepMs = 8;
inline constexpr std::uint32_t kIdleSleepMs = 1;

// A value written by one thread and read by another with ordinary (relaxed) loads
// and stores: whole, never torn, no ordering. Reads and writes like a plain field.
template <typename T>
class RelaxedValue {
public:
    constexpr RelaxedValue(T initial = T{}) noexcept : value_(initial) {}
    RelaxedValue(const RelaxedValue&) = delete;
    RelaxedValue& operator=(T v) noexcept {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator T() const noexcept { return value_.load(std::memory_order_relaxed); }
    T load() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

// When audio blocks last arrived, as the telemetry saw it.
struct AudioActivity {
    std::uint32_t lastBlockCounter = 0;
    double lastChangeSeconds = 0.0;
    bool valid = false;
};

// What one sender pass did; the loop chooses its sleep from it.
struct SenderPassResult {
    bool formatChanged = false;
    bool consumerAlive = false;
    bool trimmed = false;
    std::uint32_t chunksPublished = 0;
    std::uint32_t chunksDropped = 0;
    std::uint64_t framesPublished = 0;
};

// What the sender thread carries from pass to pass (lives on its stack).
struct SenderState {
    std::uint32_t announcedRate = 0;  // 0 at every thread start: the first pass announces
    std::int32_t staging[kSenderStagingFrames * corvel::audio::kChannels] = {};
};

// A peer counts as alive while its flag is set and its last time is positive, not in
// the future and at most two counter frequencies old.
bool isPeerAlive(std::uint32_t onlineFlag, std::int64_t lastQpc, std::int64_t nowQpc,
                 std::int64_t qpcFrequency) noexcept;

// Sleep after a pass with the audio section mapped: none after a pass that published.
std::uint32_t sleepAfterPassMs(const SenderPassResult& pass) noexcept;

// A performance-counter reading; the sender pass takes the clock as a parameter.
using QpcClock = std::int64_t (*)() noexcept;
std::int64_t readQpc() noexcept;

class SharedAudioProducer {
public:
    SharedAudioProducer() = default;
    ~SharedAudioProducer();
    SharedAudioProducer(const SharedAudioProducer&) = delete;
    SharedAudioProducer& operator=(const SharedAudioProducer&) = delete;

    // Host main thread. Takes the producer gate and starts the sender thread; false for
    // a rate outside 8000..384000 or when another instance of the session holds the gate.
    // While running, only the rate is updated.
    bool start(std::uint32_t rate);
    // Host main thread; safe in any state and again.
    void stop();
    // Host audio thread: interleaved stereo PCM32, 1..16384 frames. True when the block
    // was queued or discarded because no consumer is alive; false when refused.
    bool pushFrames(const std::int32_t* frames, std::uint32_t count) noexcept;
    // Host audio thread: where pushFrames would copy count frames, when it would copy them
    // and they do not wrap; null otherwise. Frames written there are handed over by
    // commitFrames(count), which spares the audio thread a copy of every piece.
    std::int32_t* ringSpaceFor(std::uint32_t count) noexcept;
    void commitFrames(std::uint32_t count) noexcept;

    std::uint32_t targetQueueFrames(std::uint32_t rate) const noexcept;
    std::uint32_t sendChunkFramesForMode() const noexcept;

    void senderThreadMain();

    // One pass of the sender loop over a mapped audio section. Refreshes the producer's
    // time with the clock's first reading, announces a rate change, judges the consumer
    // and moves the local backlog into the shared ring. Publishes no telemetry and does
    // not sleep. The consumer is judged against a second reading taken after its time
    // was loaded: a consumer that refreshed its time during this pass is not "in the future".
    SenderPassResult runSenderPass(corvel::audio::SharedAudioMemory& shared, SenderState& state,
                                   QpcClock clock, std::int64_t qpcFrequency, HANDLE dataReadyEvent) noexcept;

    // Sender thread: fills the telemetry view, if one is held, from the producer's state
    // and the header (null without an audio section).
    void publishUiTelemetry(corvel::audio::SharedAudioHeader* header, std::int32_t errorCode) noexcept;
    // The same into a given block at a given tick time in seconds.
    void publishUiTelemetryTo(corvel::audio::UiTelemetry& block, corvel::audio::SharedAudioHeader* header,
                              std::int32_t errorCode, double nowSeconds) noexcept;
    void closeUiTelemetry() noexcept;

    // Local ring: written by the audio thread, read by the sender thread.
    std::int32_t localRing[kLocalRingFrames * corvel::audio::kChannels] = {};
    std::atomic<std::uint64_t> localWriteFrame{0};
    alignas(64) std::atomic<std::uint64_t> localReadFrame{0};
    std::atomic<std::uint64_t> localDrops{0};

    // The flags the audio thread reads for every piece, on a line of their own: the sender
    // thread writes localReadFrame on every pass, these only when they change.
    alignas(64) std::atomic<bool> running{false};
    std::atomic<bool> transportReady{false};
    std::atomic<bool> receiverConnected{false};

    // Configuration and block state, set by the Processor and its block writer; the block
    // fields the audio thread writes for every block share this one line.
    alignas(64) RelaxedValue<std::uint32_t> sampleRate{48000};
    RelaxedValue<std::uint32_t> hostSampleRate{48000};
    RelaxedValue<std::uint32_t> hostBlockFrames{0};
    std::atomic<std::uint32_t> blockCounter{0};
    AudioActivity activity;
    RelaxedValue<std::uint32_t> inputPeakLPermille{0};
    RelaxedValue<std::uint32_t> inputPeakRPermille{0};
    RelaxedValue<std::uint32_t> bufferMode{static_cast<std::uint32_t>(corvel::audio::BufferMode::kAuto)};
    RelaxedValue<std::uint32_t> customQueueFrames{256};
    RelaxedValue<std::uint32_t> tapBufferFrames{128};
    RelaxedValue<std::uint32_t> customSendChunkFrames{128};
    RelaxedValue<std::uint32_t> jitterProtectionMs{4};

    std::thread senderThread;
    corvel::win::UniqueHandle producerGate;
    bool producerGateHeld = false;
    corvel::win::UniqueHandle uiTelemetryMapping;
    corvel::win::MappedView uiTelemetry;  // a corvel::audio::UiTelemetry, read-write

private:
    // Audio thread: count more frames after write would overwrite frames not yet taken.
    bool localRingFull(std::uint64_t write, std::uint32_t count) const noexcept;
    void openUiTelemetry() noexcept;
    void releaseGate() noexcept;
};

}  // namespace CorvelRimo
