// The telemetry block the editors read: created by the producer's start, filled on
// every sender pass, frozen by stop.
#include "shared_audio_producer.h"

#include <algorithm>
#include <cstring>

namespace CorvelRimo {

namespace ca = corvel::audio;

namespace {

// Together with the maximum below, this bounds how long input peaks stay visible after the last
// block. The hold is two host blocks: 512 frames at 48000 Hz gives about 0.021 s, which is raised
// to 0.25 s.
constexpr double kMinAudioHoldSeconds = 0.25;
constexpr double kMaxAudioHoldSeconds = 4.0;
// Used in place of a host rate of 0, so the hold time is never computed by dividing by zero.
constexpr std::uint32_t kFallbackHoldRate = 48000;

// Clamps a signed 64-bit shared counter to 0 before it goes into an unsigned telemetry field.
std::uint64_t nonNegative(std::int64_t value) noexcept {
    return value < 0 ? 0u : static_cast<std::uint64_t>(value);
}

}  // namespace

// Creates the named, page-file backed block, or opens it if it already exists. An existing block
// keeps its contents only when its magic and version match. On any failure both members stay
// empty, so publishUiTelemetry does nothing.
void SharedAudioProducer::openUiTelemetry() noexcept {
    corvel::win::UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                         static_cast<DWORD>(ca::kUiTelemetryBytes),
                                                         ca::kUiTelemetryName));
    if (!mapping) {
        return;  // the producer works without telemetry
    }
    // This must be read straight after CreateFileMappingW, before MapViewOfFile can change the
    // last error.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    corvel::win::MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kUiTelemetryBytes));
    if (!view) {
        return;
    }
    auto* block = view.as<ca::UiTelemetry>();
    // A block that is new, or that holds a different magic or version, is zeroed and stamped
    // before anyone writes to it.
    if (!existed || block->magic != ca::kMagic || block->version != ca::kVersion) {
        std::memset(static_cast<void*>(block), 0, sizeof(ca::UiTelemetry));
        block->magic = ca::kMagic;
        block->version = ca::kVersion;
    }
    // The members are assigned only after mapping succeeds, so either both are set or neither is.
    uiTelemetryMapping = std::move(mapping);
    uiTelemetry = std::move(view);
}

// Clears the two status flags before unmapping, so a reader that keeps the block sees the
// transport as down. The peaks and counters keep their last values.
void SharedAudioProducer::closeUiTelemetry() noexcept {
    if (auto* block = uiTelemetry.as<ca::UiTelemetry>()) {
        block->transportReady = 0;
        block->receiverConnected = 0;
        uiTelemetry.reset();
    }
    uiTelemetryMapping.reset();
}

void SharedAudioProducer::publishUiTelemetry(ca::SharedAudioHeader* header, std::int32_t errorCode) noexcept {
    if (auto* block = uiTelemetry.as<ca::UiTelemetry>()) {
        // GetTickCount64 gives milliseconds; the activity logic works in seconds.
        publishUiTelemetryTo(*block, header, errorCode, static_cast<double>(GetTickCount64()) * 0.001);
    }
}

// The current time comes in as a parameter, so the hold decision depends only on the value passed
// in.
void SharedAudioProducer::publishUiTelemetryTo(ca::UiTelemetry& block, ca::SharedAudioHeader* header,
                                               std::int32_t errorCode, double nowSeconds) noexcept {
    const std::uint32_t hostRate = hostSampleRate;
    const std::uint32_t blockFrames = hostBlockFrames;
    block.sourceSampleRate = hostRate;
    block.hostBlockFrames = blockFrames;
    block.bufferMode = bufferMode;
    block.targetQueueFrames = targetQueueFrames(sampleRate);
    block.sendChunkFrames = sendChunkFramesForMode();
    const std::uint32_t ready = transportReady.load() ? 1 : 0;
    const std::uint32_t connected = receiverConnected.load() ? 1 : 0;
    block.transportReady = ready;
    block.receiverConnected = connected;

    // Input peaks count only while blocks keep arriving.
    const std::uint32_t counter = blockCounter.load();
    // The time is recorded only when the block counter has moved since the last pass. Until the
    // first change, valid stays false and the peaks read 0.
    if (counter != activity.lastBlockCounter) {
        activity.lastChangeSeconds = nowSeconds;
        activity.lastBlockCounter = counter;
        activity.valid = true;
    }
    const double holdRate = hostRate != 0 ? hostRate : kFallbackHoldRate;
    const double hold =
        std::clamp(static_cast<double>(blockFrames) * 2.0 / holdRate, kMinAudioHoldSeconds, kMaxAudioHoldSeconds);
    // Requiring now >= last change also rejects a clock that has gone backwards. Example: a hold
    // of 0.25 s, last change at 10.0 and now 10.3 means not alive, so both peaks are 0.
    const bool audioAlive = activity.valid && nowSeconds >= activity.lastChangeSeconds &&
                            nowSeconds - activity.lastChangeSeconds < hold;
    const std::uint32_t peakL = audioAlive && ready ? inputPeakLPermille.load() : 0;
    const std::uint32_t peakR = audioAlive && ready ? inputPeakRPermille.load() : 0;
    block.inputPeakLPermille = peakL;
    block.inputPeakRPermille = peakR;
    // Output peaks mirror the input peaks, but only while a receiver is connected.
    block.outputPeakLPermille = connected ? peakL : 0;
    block.outputPeakRPermille = connected ? peakR : 0;

    // Stored once, already as the larger count, so a reader never sees it step back.
    std::uint64_t drops = localDrops.load();
    block.lastTransportError = errorCode;
    // Without the shared header, the consumer counters keep the values written on an earlier pass.
    if (header == nullptr) {
        block.producerDrops = drops;
        block.queuedFrames = 0;
        return;
    }
    const std::int64_t queued =
        ca::queuedFramesBetween(ca::loadShared64(&header->writeFrame), ca::loadShared64(&header->readFrame));
    // The value is capped at the shared capacity so it fits the 32-bit field.
    block.queuedFrames = static_cast<std::uint32_t>(std::min<std::int64_t>(queued, ca::kSharedCapacityFrames));
    block.consumerSkips = nonNegative(ca::loadShared64(&header->consumerSkips));
    block.consumerUnderruns = nonNegative(ca::loadShared64(&header->consumerUnderruns));
    block.consumerReadCalls = nonNegative(ca::loadShared64(&header->consumerReadCalls));
    drops = std::max(drops, nonNegative(ca::loadShared64(&header->producerDrops)));
    block.producerDrops = drops;
}

}  // namespace CorvelRimo
