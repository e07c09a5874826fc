// The plug-in's seven user settings and their three homes: the processor's copy, the
// controller's parameters (normalized 0..1) and the 36-byte state record a host saves.
#pragma once

#include "protocol.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <cstdint>

namespace CorvelRimo {

using corvel::audio::BufferMode;

enum class SampleRateMode : std::uint32_t {
    kAuto = 0,
    kManual = 1,
};

struct TransportSettings {
    std::uint32_t bufferMode = static_cast<std::uint32_t>(BufferMode::kAuto);
    std::uint32_t queueFrames = 256;
    std::uint32_t tapBufferFrames = 128;
    std::uint32_t sendChunkFrames = 128;
    std::uint32_t jitterProtectionMs = 4;
    std::uint32_t sampleRateMode = static_cast<std::uint32_t>(SampleRateMode::kAuto);
    std::uint32_t manualSourceRate = 48000;

    friend bool operator==(const TransportSettings&, const TransportSettings&) = default;
};

inline constexpr std::array<const char*, 5> kBufferModeNames = {"Auto", "Ultra Low", "Balanced", "Safe", "Custom"};
inline constexpr std::array<const char*, 2> kSampleRateModeNames = {"Auto", "Manual"};
inline constexpr std::array<std::uint32_t, 7> kManualSourceRates = {44100, 48000, 88200, 96000, 176400, 192000, 384000};
inline constexpr std::array<const char*, 7> kManualSourceRateNames = {"44.1 kHz", "48 kHz",  "88.2 kHz", "96 kHz",
                                                                      "176.4 kHz", "192 kHz", "384 kHz"};

inline constexpr Steinberg::Vst::ParamID kParamBufferMode = 100;
inline constexpr Steinberg::Vst::ParamID kParamQueueSize = 101;
inline constexpr Steinberg::Vst::ParamID kParamTapBufferFrames = 102;
inline constexpr Steinberg::Vst::ParamID kParamSendChunk = 103;
inline constexpr Steinberg::Vst::ParamID kParamJitterProtection = 104;
inline constexpr Steinberg::Vst::ParamID kParamSampleRateMode = 105;
inline constexpr Steinberg::Vst::ParamID kParamManualSourceRate = 106;
inline constexpr Steinberg::Vst::ParamID kFirstParamId = kParamBufferMode;
inline constexpr Steinberg::Vst::ParamID kLastParamId = kParamManualSourceRate;

// Setting bounds (frames, ms, Hz).
inline constexpr std::uint32_t kMinQueueFrames = 64;
inline constexpr std::uint32_t kMaxQueueFrames = 4096;
inline constexpr std::uint32_t kMinSendChunkFrames = 32;
inline constexpr std::uint32_t kMaxSendChunkFrames = 1024;
inline constexpr std::uint32_t kMaxJitterProtectionMs = 30;

// "CRVT" in stream order: 'C' first.
inline constexpr std::uint32_t kStateMagic = 0x54565243u;
inline constexpr std::uint32_t kStateVersion = 1;

struct StateRecord {
    std::uint32_t magic = kStateMagic;
    std::uint32_t version = kStateVersion;
    TransportSettings settings;
};
inline constexpr std::int32_t kStateRecordBytes = 36;
static_assert(sizeof(StateRecord) == kStateRecordBytes);

// Reads one record with a single read of 36 bytes. False (out untouched) for a missing
// stream, a failed or short read, a wrong magic or version; a field out of its range
// falls back to its default on its own.
bool readStateRecord(Steinberg::IBStream* stream, TransportSettings& out);
// Writes the settings as they stand in one write of 36 bytes; kResultOk only when all
// 36 bytes were written.
Steinberg::tresult writeStateRecord(Steinberg::IBStream* stream, const TransportSettings& settings);

// Normalized value clamped to 0..1, NaN counting as 0.
double clampNormalized(double value);

std::uint32_t bufferModeIndex(double normalized);
std::uint32_t manualRateFromNormalized(double normalized);
std::uint32_t framesFromNormalized(double normalized, std::uint32_t lo, std::uint32_t hi);
std::uint32_t jitterFromNormalized(double normalized);
std::uint32_t sampleRateModeFromNormalized(double normalized);
double nearestSourceRateNormalized(std::uint32_t rate);

// Stores the setting of one parameter id from its normalized value; false for an id
// outside 100..106.
bool applyNormalized(TransportSettings& settings, Steinberg::Vst::ParamID id, double normalized);
// The normalized value of one parameter id for the settings (0.0 for an unknown id).
double normalizedFor(const TransportSettings& settings, Steinberg::Vst::ParamID id);

}  // namespace CorvelRimo
