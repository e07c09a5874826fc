#pragma once

// What the plug-in promises to any VST3 host, written down independently of its sources.

#include <array>
#include <cstdint>
#include <vector>

namespace corvel::juce_peer {

inline constexpr const char* kBundleName = "CorvelDAWBridge.vst3";
inline constexpr const char* kModuleFolder = "x86_64-win";
inline constexpr const char* kPluginName = "Corvel DAW Bridge";
inline constexpr const char* kVendor = "Corvel";
inline constexpr const char* kVersion = "0.13.2";
inline constexpr const char* kSubCategories = "Fx|OnlyRT";
inline constexpr const char* kInputBusName = "Main In";
inline constexpr const char* kOutputBusName = "Main Out";

// The processor's class id as four 32-bit words and as its 16 bytes in COM order.
inline constexpr std::array<std::uint32_t, 4> kProcessorClassIdWords{
    0x67D4B1E2u, 0xF42A4B19u, 0xB8A12ED1u, 0x31C09A73u};
inline constexpr std::array<std::uint8_t, 16> kProcessorClassIdBytes{
    0xE2, 0xB1, 0xD4, 0x67, 0x2A, 0xF4, 0x19, 0x4B, 0xB8, 0xA1, 0x2E, 0xD1, 0x31, 0xC0, 0x9A, 0x73};

inline constexpr double kSampleRateHz = 48000.0;
inline constexpr int kBlockFrames = 512;

struct ExpectedParameter
{
    std::uint32_t id;
    const char* title;
    const char* units;
    int stepCount; // 0: continuous
    double defaultNormalized;
    std::vector<const char*> entries; // list parameters only
};

inline const std::vector<ExpectedParameter>& expectedParameters()
{
    static const std::vector<ExpectedParameter> parameters{
        {100, "Buffer Mode", "", 4, 0.0, {"Auto", "Ultra Low", "Balanced", "Safe", "Custom"}},
        {101, "Internal Queue Size", "frames", 0, 0.047619047619047616, {}},
        {102, "Tap Buffer Frames", "frames", 0, 0.015873015873015872, {}},
        {103, "WDM Send Chunk", "frames", 0, 0.0967741935483871, {}},
        {104, "Jitter Protection", "ms", 0, 0.13333333333333333, {}},
        {105, "Sample Rate Mode", "", 1, 0.0, {"Auto", "Manual"}},
        {106, "Manual Source Rate", "", 6, 0.16666666666666666,
         {"44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz", "176.4 kHz", "192 kHz", "384 kHz"}},
    };
    return parameters;
}

// The seven settings in state-record order: buffer mode, queue frames, tap buffer frames,
// send chunk frames, jitter protection ms, sample rate mode, manual source rate.
using Settings = std::array<std::uint32_t, 7>;
inline constexpr Settings kDefaultSettings{0, 256, 128, 128, 4, 0, 48000};

inline constexpr std::size_t kStateRecordBytes = 36;

// The state record: "CRVT", version 1, the seven settings, all little-endian u32.
inline std::vector<std::uint8_t> stateRecord(const Settings& settings,
                                             std::uint32_t magic = 0x54565243u,
                                             std::uint32_t version = 1)
{
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    put(magic);
    put(version);
    for (auto v : settings)
        put(v);
    return bytes;
}

} // namespace corvel::juce_peer
