/*
 * Folds each packet into one running report. Timestamps are checked once per packet and signal
 * indices once per frame, and the expected next index carries over from packet to packet.
 */
#include "stream_check.h"

#include "test_signal.h"

namespace corvel::obstest {

void StreamCheck::add(const std::int32_t* interleaved, std::uint32_t frames, std::uint32_t sampleRate,
                      std::uint64_t timestampNs) {
    if (report_.packets == 0 || timestampNs != nextTimestampNs_) {
        ++report_.rebases;
    }
    ++report_.packets;
    // The expected next timestamp lies one packet duration on: 480 frames at 48000 Hz add
    // 10,000,000 ns, and a zero rate adds nothing.
    nextTimestampNs_ = timestampNs + (sampleRate != 0 ? std::uint64_t{frames} * 1000000000ull / sampleRate : 0);

    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::int32_t left = interleaved[2 * i];
        const std::int32_t right = interleaved[2 * i + 1];
        ++report_.frames;
        if (!test::signalFrameValid(left, right)) {
            ++report_.badFrames;
            // A bad frame leaves nextIndex_ alone, so the next valid frame, one index further on,
            // counts as a gap.
            continue;
        }
        const std::uint32_t index = test::signalIndexOf(left);
        if (haveIndex_ && index != nextIndex_) {
            ++report_.gaps;
        }
        if (report_.firstIndex < 0) {
            report_.firstIndex = index;
        }
        report_.lastIndex = index;
        haveIndex_ = true;
        nextIndex_ = index + 1;
    }
}

}  // namespace corvel::obstest
