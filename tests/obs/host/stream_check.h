// Follows a stream of packets carrying the transport's test signal: bit-exactness, order,
// gaps, and where the timestamps start a new base instead of continuing.
#pragma once

#include <cstdint>

namespace corvel::obstest {

struct StreamReport {
    std::uint64_t packets = 0;
    std::uint64_t frames = 0;
    std::uint64_t badFrames = 0;   // not the test signal
    std::uint64_t gaps = 0;        // breaks in the index sequence
    std::uint64_t rebases = 0;     // packets whose timestamp does not continue the previous one (the first included)
    std::int64_t firstIndex = -1;  // low 32 bits of the signal's frame index
    std::int64_t lastIndex = -1;
};

class StreamCheck {
public:
    void add(const std::int32_t* interleaved, std::uint32_t frames, std::uint32_t sampleRate, std::uint64_t timestampNs);
    const StreamReport& report() const { return report_; }

private:
    StreamReport report_;
    bool haveIndex_ = false;
    std::uint32_t nextIndex_ = 0;
    std::uint64_t nextTimestampNs_ = 0;
};

}  // namespace corvel::obstest
