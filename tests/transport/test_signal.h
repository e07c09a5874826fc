// A deterministic test signal for the transport's cross-process tests: both samples of
// a frame are functions of the frame's running index, so a reader checks every frame
// bit-exactly and recovers its index (and therefore order and gaps) from the frame alone.
#pragma once

#include <cstdint>

namespace corvel::test {

// Left carries the low 32 bits of the index.
constexpr std::int32_t signalLeft(std::uint64_t frameIndex) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(frameIndex));
}

// Right is a scrambled copy of the same bits (never equal to left, never zero for index 0),
// so swapped, shifted or zeroed frames fail the check.
constexpr std::int32_t signalRight(std::uint64_t frameIndex) noexcept {
    const std::uint32_t low = static_cast<std::uint32_t>(frameIndex);
    return static_cast<std::int32_t>((low * 2654435761u) ^ 0xA5C3965Au);
}

// The low 32 bits of the index of a frame, taken from its left sample.
constexpr std::uint32_t signalIndexOf(std::int32_t left) noexcept {
    return static_cast<std::uint32_t>(left);
}

constexpr bool signalFrameValid(std::int32_t left, std::int32_t right) noexcept {
    return signalRight(signalIndexOf(left)) == right;
}

// Writes count interleaved stereo frames starting at frame firstIndex.
inline void fillSignal(std::int32_t* interleaved, std::uint64_t firstIndex, std::uint32_t count) noexcept {
    for (std::uint32_t i = 0; i < count; ++i) {
        interleaved[2 * i] = signalLeft(firstIndex + i);
        interleaved[2 * i + 1] = signalRight(firstIndex + i);
    }
}

}  // namespace corvel::test
