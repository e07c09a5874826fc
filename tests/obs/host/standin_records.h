// What the stand-in obs.dll recorded, copied out for assertions.
#pragma once

#include "obs_standin.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvel::obstest {

struct RecordedPacket {
    obs_source_t* source = nullptr;
    std::uint32_t frames = 0;
    speaker_layout speakers = SPEAKERS_UNKNOWN;
    audio_format format = AUDIO_FORMAT_UNKNOWN;
    std::uint32_t sampleRate = 0;
    std::uint64_t timestampNs = 0;
    std::uint64_t receivedNs = 0;
    std::uint32_t planes = 0;
    DWORD threadId = 0;  // of the caller of obs_source_output_audio
    std::vector<std::int32_t> samples;  // interleaved PCM32
};

struct LogRecord {
    int level = 0;
    std::string text;
};

// Packets of one source (or of all sources for nullptr), in arrival order.
std::vector<RecordedPacket> recordedPackets(obs_source_t* source = nullptr);
std::uint64_t recordedFrames(obs_source_t* source = nullptr);
std::vector<LogRecord> recordedLog();
// How many log lines equal the text exactly.
std::size_t logCount(const std::string& text);

// Polls every 5 ms until the condition holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace corvel::obstest
