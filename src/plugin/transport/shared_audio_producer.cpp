// Start, stop, the audio thread's push and the queue tables of the producer.
#include "shared_audio_producer.h"

#include <algorithm>
#include <cstring>

namespace CorvelRimo {

namespace ca = corvel::audio;

namespace {

// One interleaved frame holds kChannels 32-bit samples, so every byte count below is a frame count
// times this.
constexpr std::uint32_t kFrameBytes = ca::kChannels * sizeof(std::int32_t);

// Any stored mode above kCustom counts as Custom, so a stray value such as 9 still lands in the
// Custom case of both tables below.
std::uint32_t effectiveMode(std::uint32_t mode) noexcept {
    return std::min<std::uint32_t>(mode, static_cast<std::uint32_t>(ca::BufferMode::kCustom));
}

}  // namespace

// stop() joins the sender thread before localRing, the handles and the telemetry view are
// destroyed.
SharedAudioProducer::~SharedAudioProducer() { stop(); }

bool SharedAudioProducer::start(std::uint32_t rate) {
    if (!ca::isSupportedSourceRate(rate)) {
        return false;
    }
    // A running producer already holds the gate; only the rate changes, and the gate is not taken
    // again.
    if (running.load()) {
        sampleRate = rate;  // the sender thread announces it on its next pass
        return true;
    }
    if (!producerGate) {
        producerGate.reset(CreateSemaphoreW(nullptr, 1, 1, ca::kDirectProducerGateName));
        if (!producerGate) {
            return false;
        }
    }
    // Another instance of the session is sending: this one tries again only at its next start.
    if (WaitForSingleObject(producerGate.get(), 0) != WAIT_OBJECT_0) {
        return false;
    }
    // From here the gate belongs to this instance until releaseGate, which runs on a failed thread
    // start or in stop.
    producerGateHeld = true;
    bool expected = false;
    // Only the caller that flips running from false to true resets the counters and starts the
    // thread.
    if (!running.compare_exchange_strong(expected, true)) {
        return true;
    }

    // receiverConnected is false here, so the audio thread leaves the ring alone.
    sampleRate = rate;
    // The counters are reset before the thread exists, so its first pass sees an empty local ring.
    localWriteFrame.store(0);
    localReadFrame.store(0);
    localDrops.store(0);
    blockCounter.store(0);
    activity = AudioActivity{};

    // The telemetry view is opened once and kept across restarts of the sender until stop closes
    // it.
    if (!uiTelemetry) {
        openUiTelemetry();
    }

    // Creating a std::thread can throw; the catch undoes running, telemetry and the gate so that a
    // later start can try again.
    try {
        senderThread = std::thread(&SharedAudioProducer::senderThreadMain, this);
    } catch (...) {
        running.store(false);
        closeUiTelemetry();
        releaseGate();
        return false;
    }
    return true;
}

// Clearing running first lets the sender loop end; join waits for its last header writes
// (producerOnline 0) before the gate is released and closed.
void SharedAudioProducer::stop() {
    running.store(false);
    if (senderThread.joinable()) {
        senderThread.join();
    }
    receiverConnected.store(false);
    transportReady.store(false);
    closeUiTelemetry();
    releaseGate();
    producerGate.reset();
}

// The held flag means a second call, or a call without the gate, never raises the semaphore count.
void SharedAudioProducer::releaseGate() noexcept {
    if (producerGateHeld && producerGate) {
        ReleaseSemaphore(producerGate.get(), 1, nullptr);
    }
    producerGateHeld = false;
}

bool SharedAudioProducer::pushFrames(const std::int32_t* frames, std::uint32_t count) noexcept {
    if (!running.load(std::memory_order_relaxed) || frames == nullptr || count == 0 ||
        count > kLocalRingFrames) {
        return false;
    }
    // No live consumer: the audio is discarded without a count.
    if (!receiverConnected.load(std::memory_order_relaxed)) {
        return true;
    }
    // A relaxed load is enough here because only the audio thread stores localWriteFrame.
    const std::uint64_t write = localWriteFrame.load(std::memory_order_relaxed);
    if (localRingFull(write, count)) {
        localDrops.fetch_add(1);
        return false;
    }
    // With write 16380 and count 10: position 16380, first 4, and the other 6 frames go to the
    // start of the ring.
    const std::uint32_t position = static_cast<std::uint32_t>(write % kLocalRingFrames);
    const std::uint32_t first = std::min(kLocalRingFrames - position, count);
    std::memcpy(&localRing[position * ca::kChannels], frames, std::size_t{first} * kFrameBytes);
    if (count > first) {
        std::memcpy(&localRing[0], frames + std::size_t{first} * ca::kChannels,
                    std::size_t{count - first} * kFrameBytes);
    }
    // The release store makes the copied samples visible to the sender's acquire load of the write
    // counter.
    localWriteFrame.store(write + count, std::memory_order_release);
    return true;
}

std::int32_t* SharedAudioProducer::ringSpaceFor(std::uint32_t count) noexcept {
    if (!running.load(std::memory_order_relaxed) || count == 0 || count > kLocalRingFrames ||
        !receiverConnected.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    const std::uint64_t write = localWriteFrame.load(std::memory_order_relaxed);
    const auto position = static_cast<std::uint32_t>(write % kLocalRingFrames);
    // Returns null for a block that would wrap: at position 16380, a request for 10 frames gets
    // null.
    if (count > kLocalRingFrames - position || localRingFull(write, count)) {
        return nullptr;
    }
    return &localRing[position * ca::kChannels];
}

// No checks: count must be at most what the last ringSpaceFor call accepted.
void SharedAudioProducer::commitFrames(std::uint32_t count) noexcept {
    localWriteFrame.store(localWriteFrame.load(std::memory_order_relaxed) + count, std::memory_order_release);
}

bool SharedAudioProducer::localRingFull(std::uint64_t write, std::uint32_t count) const noexcept {
    // The unsigned difference is the backlog: write 20000, read 4000 gives 16000; adding 512 makes
    // 16512, which exceeds 16384, so the ring counts as full.
    return (write - localReadFrame.load(std::memory_order_acquire)) + count > kLocalRingFrames;
}

std::uint32_t SharedAudioProducer::targetQueueFrames(std::uint32_t rate) const noexcept {
    switch (effectiveMode(bufferMode)) {
    case static_cast<std::uint32_t>(ca::BufferMode::kAuto): {
        // At 48000 Hz with 256-frame blocks: 512 against 192, giving 512; with hostBlockFrames
        // still 0 the floor of 32 gives 64, so 192 wins.
        const std::uint32_t blockBased = 2 * std::max<std::uint32_t>(hostBlockFrames, 32);
        return std::clamp<std::uint32_t>(std::max(blockBased, rate / 250), 128, 2048);
    }
    case static_cast<std::uint32_t>(ca::BufferMode::kUltraLow):
        return std::max<std::uint32_t>(rate / 500, 64);
    case static_cast<std::uint32_t>(ca::BufferMode::kBalanced):
        return std::max<std::uint32_t>(rate / 250, 128);
    case static_cast<std::uint32_t>(ca::BufferMode::kSafe):
        return std::max<std::uint32_t>(rate / 100, 256);
    default: {
        // Custom: 256 frames plus 4 ms at 48000 Hz (192 frames) gives 448, kept within 64..4096.
        const auto jitterFrames =
            static_cast<std::uint32_t>(std::uint64_t{jitterProtectionMs} * rate / 1000);
        return std::clamp<std::uint32_t>(customQueueFrames + jitterFrames, 64, 4096);
    }
    }
}

std::uint32_t SharedAudioProducer::sendChunkFramesForMode() const noexcept {
    switch (effectiveMode(bufferMode)) {
    case static_cast<std::uint32_t>(ca::BufferMode::kUltraLow):
        return 64;
    case static_cast<std::uint32_t>(ca::BufferMode::kSafe):
        return 256;
    case static_cast<std::uint32_t>(ca::BufferMode::kCustom):
        // The upper bound keeps a chunk within the sender's staging buffer of
        // kSenderStagingFrames.
        return std::clamp<std::uint32_t>(customSendChunkFrames, 32, kSenderStagingFrames);
    default:  // Auto and Balanced
        return 128;
    }
}

}  // namespace CorvelRimo
