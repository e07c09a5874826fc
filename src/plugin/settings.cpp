/*
 * Moves TransportSettings between a saved binary record and the normalized 0..1 values of the host
 * parameters. readStateRecord accepts a record only when the whole record is read and its magic
 * and version match, then replaces each out-of-range field with its default on its own;
 * writeStateRecord writes the settings unchecked. applyNormalized clamps a value to 0..1, with NaN
 * taken as 0, and turns it into an index, a 32-frame multiple or a millisecond count, and
 * normalizedFor maps a stored value back.
 */
#include "settings.h"

#include <algorithm>
#include <cmath>

namespace CorvelRimo {
namespace {

constexpr double kQueueStep = 0.000248015873015873;      // 1 / 4032
constexpr double kSendChunkStep = 0.0010080645161290322;  // 1 / 992
constexpr double kJitterStep = 0.03333333333333333;       // 1 / 30
// Index i of kManualSourceRates maps to i times this, the inverse of the times-6 index in
// manualRateFromNormalized.
constexpr double kRateIndexStep = 0.16666666666666666;    // 1 / 6

// Nearest integer, ties to even (the default rounding mode).
std::int64_t roundEven(double value) { return std::llrint(value); }

// Both bounds inclusive.
bool inRange(std::uint32_t value, std::uint32_t lo, std::uint32_t hi) { return value >= lo && value <= hi; }

double framesToNormalized(std::uint32_t frames, std::uint32_t lo, std::uint32_t hi, double step) {
    // Clamped before subtracting lo, so a value below lo gives 0 instead of wrapping the unsigned
    // difference.
    return static_cast<double>(std::clamp(frames, lo, hi) - lo) * step;
}

}  // namespace

// On any failure out is left untouched and false is returned.
bool readStateRecord(Steinberg::IBStream* stream, TransportSettings& out) {
    if (stream == nullptr) {
        return false;
    }
    StateRecord record;
    Steinberg::int32 bytesRead = 0;
    if (stream->read(&record, kStateRecordBytes, &bytesRead) != Steinberg::kResultOk ||
        bytesRead != kStateRecordBytes || record.magic != kStateMagic || record.version != kStateVersion) {
        return false;
    }
    // Each field is corrected by itself, so one bad field keeps the others as saved.
    const TransportSettings defaults;
    TransportSettings settings = record.settings;
    if (settings.bufferMode > static_cast<std::uint32_t>(BufferMode::kCustom)) {
        settings.bufferMode = defaults.bufferMode;
    }
    if (!inRange(settings.queueFrames, kMinQueueFrames, kMaxQueueFrames)) {
        settings.queueFrames = defaults.queueFrames;
    }
    // Saved values reach 4096 through the parameter, so they load back up to 4096.
    if (!inRange(settings.tapBufferFrames, kMinQueueFrames, kMaxQueueFrames)) {
        settings.tapBufferFrames = defaults.tapBufferFrames;
    }
    if (!inRange(settings.sendChunkFrames, kMinSendChunkFrames, kMaxSendChunkFrames)) {
        settings.sendChunkFrames = defaults.sendChunkFrames;
    }
    if (settings.jitterProtectionMs > kMaxJitterProtectionMs) {
        settings.jitterProtectionMs = defaults.jitterProtectionMs;
    }
    if (settings.sampleRateMode != static_cast<std::uint32_t>(SampleRateMode::kManual)) {
        // Any value other than kManual, garbage included, becomes kAuto.
        settings.sampleRateMode = static_cast<std::uint32_t>(SampleRateMode::kAuto);
    }
    if (!corvel::audio::isSupportedSourceRate(settings.manualSourceRate)) {
        settings.manualSourceRate = defaults.manualSourceRate;
    }
    out = settings;
    return true;
}

Steinberg::tresult writeStateRecord(Steinberg::IBStream* stream, const TransportSettings& settings) {
    if (stream == nullptr) {
        return Steinberg::kResultFalse;
    }
    StateRecord record;
    // Saved as given; the checks run only when the record is read back.
    record.settings = settings;
    Steinberg::int32 written = 0;
    // A partial write is reported as failure.
    if (stream->write(&record, kStateRecordBytes, &written) != Steinberg::kResultOk || written != kStateRecordBytes) {
        return Steinberg::kResultFalse;
    }
    return Steinberg::kResultOk;
}

double clampNormalized(double value) {
    // Written as !(value >= 0.0) so that NaN, for which every comparison is false, also gives 0.0.
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

std::uint32_t bufferModeIndex(double normalized) {
    // Nearest of five modes: 0.3 gives 1.2, rounded to 1; 0.375 gives 1.5, a tie that goes to the
    // even 2.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(roundEven(clampNormalized(normalized) * 4.0), 4));
}

std::uint32_t manualRateFromNormalized(double normalized) {
    // Index 0..6: 0.5 gives 3, and 0.25 gives 1.5, a tie rounded to 2.
    const auto index = std::min<std::int64_t>(roundEven(clampNormalized(normalized) * 6.0), 6);
    return kManualSourceRates[static_cast<std::size_t>(index)];
}

std::uint32_t framesFromNormalized(double normalized, std::uint32_t lo, std::uint32_t hi) {
    // Maps to lo..hi, then x * 0.03125 (x / 32) rounded and times 32 snaps to the nearest multiple
    // of 32; the clamp catches a snap outside the range. For example with lo = 100 and hi = 1000,
    // 0.0 gives x = 100, 3.125 rounds to 3, and 96 clamps back up to 100.
    const double x = static_cast<double>(hi - lo) * clampNormalized(normalized) + static_cast<double>(lo);
    const auto frames = static_cast<std::uint32_t>(roundEven(x * 0.03125) * 32);
    return std::clamp(frames, lo, hi);
}

std::uint32_t jitterFromNormalized(double normalized) {
    // Whole milliseconds 0..30: 0.5 gives 15.
    return static_cast<std::uint32_t>(roundEven(clampNormalized(normalized) * 30.0));
}

std::uint32_t sampleRateModeFromNormalized(double normalized) {
    // Exactly 0.5 already selects kManual.
    return static_cast<std::uint32_t>(clampNormalized(normalized) >= 0.5 ? SampleRateMode::kManual
                                                                        : SampleRateMode::kAuto);
}

double nearestSourceRateNormalized(std::uint32_t rate) {
    std::size_t chosen = 0;
    std::uint32_t best = 0;
    for (std::size_t i = 0; i < kManualSourceRates.size(); ++i) {
        const std::uint32_t candidate = kManualSourceRates[i];
        // Absolute difference taken as the larger minus the smaller, so the unsigned subtraction
        // never wraps.
        const std::uint32_t distance = rate > candidate ? rate - candidate : candidate - rate;
        if (i == 0 || distance < best) {  // ties keep the lower rate
            chosen = i;
            best = distance;
        }
    }
    return static_cast<double>(chosen) * kRateIndexStep;  // index 6 gives exactly 1.0
}

bool applyNormalized(TransportSettings& settings, Steinberg::Vst::ParamID id, double normalized) {
    const double v = clampNormalized(normalized);
    switch (id) {
        case kParamBufferMode: settings.bufferMode = bufferModeIndex(v); return true;
        case kParamQueueSize: settings.queueFrames = framesFromNormalized(v, kMinQueueFrames, kMaxQueueFrames); return true;
        case kParamTapBufferFrames:
            settings.tapBufferFrames = framesFromNormalized(v, kMinQueueFrames, kMaxQueueFrames);
            return true;
        case kParamSendChunk:
            settings.sendChunkFrames = framesFromNormalized(v, kMinSendChunkFrames, kMaxSendChunkFrames);
            return true;
        case kParamJitterProtection: settings.jitterProtectionMs = jitterFromNormalized(v); return true;
        case kParamSampleRateMode: settings.sampleRateMode = sampleRateModeFromNormalized(v); return true;
        case kParamManualSourceRate: settings.manualSourceRate = manualRateFromNormalized(v); return true;
        // Unknown ids return false and leave settings untouched.
        default: return false;
    }
}

double normalizedFor(const TransportSettings& settings, Steinberg::Vst::ParamID id) {
    switch (id) {
        // Inverse of bufferModeIndex: mode 2 gives 0.5.
        case kParamBufferMode: return static_cast<double>(settings.bufferMode) * 0.25;
        case kParamQueueSize: return framesToNormalized(settings.queueFrames, kMinQueueFrames, kMaxQueueFrames, kQueueStep);
        case kParamTapBufferFrames:
            return framesToNormalized(settings.tapBufferFrames, kMinQueueFrames, kMaxQueueFrames, kQueueStep);
        case kParamSendChunk:
            return framesToNormalized(settings.sendChunkFrames, kMinSendChunkFrames, kMaxSendChunkFrames, kSendChunkStep);
        case kParamJitterProtection:
            // Capped at kMaxJitterProtectionMs before scaling by the 1/30 step.
            return static_cast<double>(std::min(settings.jitterProtectionMs, kMaxJitterProtectionMs)) * kJitterStep;
        case kParamSampleRateMode:
            return settings.sampleRateMode == static_cast<std::uint32_t>(SampleRateMode::kManual) ? 1.0 : 0.0;
        case kParamManualSourceRate: return nearestSourceRateNormalized(settings.manualSourceRate);
        // Unknown ids give 0.0.
        default: return 0.0;
    }
}

}  // namespace CorvelRimo
