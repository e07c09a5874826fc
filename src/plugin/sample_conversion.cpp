#include "sample_conversion.h"

#include <algorithm>

#include <emmintrin.h>

namespace CorvelRimo {
namespace {

constexpr double kPcm32FullScale = 2147483647.0;

// Clamped to -1..1 and scaled, two at a time in double precision; maxpd returns its second
// operand when the first is NaN, so NaN clamps to -1.0.
__m128d clampAndScale(__m128d x) {
    return _mm_mul_pd(_mm_min_pd(_mm_max_pd(x, _mm_set1_pd(-1.0)), _mm_set1_pd(1.0)), _mm_set1_pd(kPcm32FullScale));
}

// cvtpd2dq rounds by the current mode (nearest, ties to even) as llrint does, without a
// library call; the products always lie within the int32 range.
void storeFourPcm32(__m128d low, __m128d high, std::int32_t* destination) {
    const __m128i pcm = _mm_unpacklo_epi64(_mm_cvtpd_epi32(clampAndScale(low)), _mm_cvtpd_epi32(clampAndScale(high)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), pcm);
}

std::int32_t toPcm32(double x) { return _mm_cvtsi128_si32(_mm_cvtpd_epi32(clampAndScale(_mm_set_sd(x)))); }

// Exact for -2147483648, whose magnitude 2^31 still fits unsigned 32 bits.
std::uint32_t magnitude(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? 0u - bits : bits;
}

}  // namespace

void convertFloatToPcm32(const float* source, std::int32_t* destination, std::uint64_t count) {
    std::uint64_t i = 0;
    for (; count - i >= 4; i += 4) {
        const __m128 samples = _mm_loadu_ps(source + i);
        storeFourPcm32(_mm_cvtps_pd(samples), _mm_cvtps_pd(_mm_movehl_ps(samples, samples)), destination + i);
    }
    for (; i < count; ++i) {
        destination[i] = toPcm32(static_cast<double>(source[i]));
    }
}

void convertDoubleToPcm32(const double* source, std::int32_t* destination, std::uint64_t count) {
    std::uint64_t i = 0;
    for (; count - i >= 4; i += 4) {
        storeFourPcm32(_mm_loadu_pd(source + i), _mm_loadu_pd(source + i + 2), destination + i);
    }
    for (; i < count; ++i) {
        destination[i] = toPcm32(source[i]);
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

}  // namespace CorvelRimo
