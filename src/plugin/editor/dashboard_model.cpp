/*
 * Holds the dashboard logic that needs no window: a checked copy of the telemetry block, per-mille
 * peaks in decibels, meter ballistics built on them, and the formatters and value clamp the view
 * uses. Only stepMeter changes anything, and only the meter passed to it.
 */
#include "dashboard_model.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace CorvelRimo {

UiTelemetrySnapshot snapshotOf(const corvel::audio::UiTelemetry* block) {
    UiTelemetrySnapshot s;
    // A missing block, or a magic or version mismatch, returns the zero snapshot, so a foreign
    // layout reads as no producer.
    if (!block || block->magic != corvel::audio::kMagic || block->version != corvel::audio::kVersion) {
        return s;
    }
    s.sourceSampleRate = block->sourceSampleRate;
    s.hostBlockFrames = block->hostBlockFrames;
    s.bufferMode = block->bufferMode;
    s.targetQueueFrames = block->targetQueueFrames;
    s.sendChunkFrames = block->sendChunkFrames;
    s.transportReady = block->transportReady != 0;
    s.receiverConnected = block->receiverConnected != 0;
    s.queuedFrames = block->queuedFrames;
    s.inputPeakLPermille = block->inputPeakLPermille;
    s.inputPeakRPermille = block->inputPeakRPermille;
    s.outputPeakLPermille = block->outputPeakLPermille;
    s.outputPeakRPermille = block->outputPeakRPermille;
    s.producerDrops = block->producerDrops;
    s.consumerSkips = block->consumerSkips;
    s.consumerUnderruns = block->consumerUnderruns;
    s.consumerReadCalls = block->consumerReadCalls;
    s.lastTransportError = block->lastTransportError;
    return s;
}

double meterTargetDb(std::uint32_t permille) {
    if (permille == 0) {
        return kMeterFloorDb;
    }
    // Traced: 500 gives 20·log10 0.5 ≈ -6.0 dB, 1 gives exactly -60, and 2000 gives +6.0, which is
    // clamped to 0.
    const double db = 20.0 * std::log10(permille / 1000.0);
    if (std::isnan(db)) {
        return kMeterFloorDb;
    }
    return std::clamp(db, kMeterFloorDb, kMeterCeilingDb);
}

void stepMeter(LevelMeterState& meter, std::uint32_t permille, double dtSeconds) {
    const double target = meterTargetDb(permille);
    // Rises at once and falls at 36 dB/s, never below the target. From -6 with dt 0.033 and a
    // silent input, it drops to about -7.19.
    if (target >= meter.levelDb) {
        meter.levelDb = target;
    } else {
        meter.levelDb = std::max(meter.levelDb - kMeterFallDbPerSecond * dtSeconds, target);
    }
    // A signal above the floor that meets the peak resets the 0.7 s hold. Otherwise only the part
    // of dt past the hold falls, at 24 dB/s, never below the level. Traced: 0.02 s left and dt
    // 0.033 lowers the peak by 0.312 dB.
    if (target >= meter.peakHoldDb && target > kMeterFloorDb) {
        meter.peakHoldDb = target;
        meter.holdSecondsLeft = kPeakHoldSeconds;
    } else {
        const double over = std::max(dtSeconds - meter.holdSecondsLeft, 0.0);
        meter.holdSecondsLeft = std::max(meter.holdSecondsLeft - dtSeconds, 0.0);
        meter.peakHoldDb = std::max(meter.peakHoldDb - kPeakFallDbPerSecond * over, meter.levelDb);
    }
}

std::string formatHz(std::uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%u Hz", static_cast<unsigned>(value));
    return buffer;
}

std::string formatCount(std::uint64_t value) {
    char buffer[64];
    // PRIu64 prints all 64 bits whatever width unsigned long has on the platform.
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
    return buffer;
}

// Mode 0 and any value above 4 both give Auto.
const char* bufferModeName(std::uint32_t mode) {
    switch (mode) {
    case 1: return "Ultra Low";
    case 2: return "Balanced";
    case 3: return "Safe";
    case 4: return "Custom";
    default: return "Auto";
    }
}

const char* sourceDeviceName() { return "DAW Output"; }

std::string formatDb(double db) {
    // At or below the floor, and for NaN, the reading is -inf.
    if (std::isnan(db) || db <= kMeterFloorDb) {
        return "-inf dB";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f dB", db);
    return buffer;
}

double clampEditValue(double value) {
    if (value > 1.0) {
        return 1.0;
    }
    if (value >= 0.0) {
        return value;
    }
    return 0.0;
}

}  // namespace CorvelRimo
