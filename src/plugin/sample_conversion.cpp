#include "sample_conversion.h"

#include <algorithm>

#include <emmintrin.h>

namespace CorvelRimo {
namespace {

constexpr double kPcm32FullScale = 2147483647.0;

// Exact for -2147483648, whose magnitude 2^31 still fits unsigned 32 bits.
std::uint32_t magnitude(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? 0u - bits : bits;
}

std::int32_t toPcm32(double x) {
    // maxsd returns its second operand when the first is NaN, so NaN clamps to -1.0.
    const __m128d clamped = _mm_min_sd(_mm_max_sd(_mm_set_sd(x), _mm_set_sd(-1.0)), _mm_set_sd(1.0));
    // cvtsd2si rounds by the current mode (nearest, ties to even) as llrint does, without
    // the library call; the product always lies within the int32 range.
    return static_cast<std::int32_t>(_mm_cvtsd_si64(_mm_mul_sd(clamped, _mm_set_sd(kPcm32FullScale))));
}

}  // namespace

void convertFloatToPcm32(const float* source, std::int32_t* destination, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        destination[i] = toPcm32(static_cast<double>(source[i]));
    }
}

void interleavePcm32(const std::int32_t* left, const std::int32_t* right, std::int32_t* interleaved,
                     std::uint64_t count, Pcm32Peaks& peaks) {
    std::uint32_t peakL = peaks.left;
    std::uint32_t peakR = peaks.right;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::int32_t l = left[i];
        const std::int32_t r = right[i];
        interleaved[2 * i] = l;
        interleaved[2 * i + 1] = r;
        peakL = std::max(peakL, magnitude(l));
        peakR = std::max(peakR, magnitude(r));
    }
    peaks.left = peakL;
    peaks.right = peakR;
}

void convertDoubleToPcm32(const double* source, std::int32_t* destination, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        destination[i] = toPcm32(source[i]);
    }
}

}  // namespace CorvelRimo
