// The dashboard's data apart from any window: the telemetry snapshot, the level-meter
// ballistics, the Custom-mode knobs and the text formatters.
#pragma once

#include "protocol.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace CorvelRimo {

// One copy of the producer's telemetry block; all zero when there is none.
struct UiTelemetrySnapshot {
    std::uint32_t sourceSampleRate = 0;
    std::uint32_t hostBlockFrames = 0;
    std::uint32_t bufferMode = 0;
    std::uint32_t targetQueueFrames = 0;
    std::uint32_t sendChunkFrames = 0;
    bool transportReady = false;
    bool receiverConnected = false;
    std::uint32_t queuedFrames = 0;
    std::uint32_t inputPeakLPermille = 0;
    std::uint32_t inputPeakRPermille = 0;
    std::uint32_t outputPeakLPermille = 0;
    std::uint32_t outputPeakRPermille = 0;
    std::uint64_t producerDrops = 0;
    std::uint64_t consumerSkips = 0;
    std::uint64_t consumerUnderruns = 0;
    std::uint64_t consumerReadCalls = 0;
    std::int32_t lastTransportError = 0;
};

// Copies a block with one plain load per field; a missing block or one of another
// magic or version gives the zero snapshot.
UiTelemetrySnapshot snapshotOf(const corvel::audio::UiTelemetry* block);

inline constexpr double kMeterFloorDb = -60.0;
inline constexpr double kMeterCeilingDb = 0.0;
inline constexpr double kMeterFallDbPerSecond = 36.0;
inline constexpr double kPeakHoldSeconds = 0.7;
inline constexpr double kPeakFallDbPerSecond = 24.0;
inline constexpr double kMaxBallisticsStepSeconds = 10.0;

struct LevelMeterState {
    double levelDb = kMeterFloorDb;
    double peakHoldDb = kMeterFloorDb;
    double holdSecondsLeft = 0.0;
};

// dB of a per-mille peak, within -60..0 (0 and NaN give -60).
double meterTargetDb(std::uint32_t permille);
// One ballistics step of dt seconds towards a per-mille peak.
void stepMeter(LevelMeterState& meter, std::uint32_t permille, double dtSeconds);

struct KnobSpec {
    std::uint32_t paramId;
    double x;
    double y;
    const char* label;
    std::uint32_t minValue;
    std::uint32_t maxValue;
    const char* unit;
};

inline constexpr std::array<KnobSpec, 4> kCustomKnobs = {{
    {101, 900, 256, "Internal Queue Size", 64, 4096, "frames"},
    {102, 995, 256, "Tap Buffer Frames", 64, 4096, "frames"},
    {103, 1090, 256, "Shared Memory Chunk", 32, 1024, "frames"},
    {104, 1185, 256, "Jitter Protection", 0, 30, "ms"},
}};

std::string formatHz(std::uint32_t value);
std::string formatCount(std::uint64_t value);
const char* bufferModeName(std::uint32_t mode);
const char* sourceDeviceName();
std::string formatDb(double db);

// A normalized value as the view sends it: above 1 gives 1, negative or NaN gives 0.
double clampEditValue(double value);

}  // namespace CorvelRimo
