// Built with AVX2 code generation (this file only); called only after cpuHasAvx2().
// It instantiates no shared inline template (std::max and the like): the linker keeps one
// copy of such a function for the whole module, and it could be this file's AVX2 one.
#include "sample_conversion.h"

#include <immintrin.h>

namespace CorvelRimo {
namespace {

std::uint32_t larger(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }

// Eight floats clamped to -1..1 and scaled by 2^31 in single precision.
struct FloatToPcm32x8 {
    // The largest float below 1.0 (0x3F7FFFFF): 1.0 x 2^31 would overflow the integer range.
    const __m256 upper = _mm256_castsi256_ps(_mm256_set1_epi32(0x3F7FFFFF));
    const __m256 lower = _mm256_set1_ps(-1.0f);
    const __m256 scale = _mm256_set1_ps(2147483648.0f);

    __m256i operator()(const float* source) const {
        const __m256 samples = _mm256_loadu_ps(source);
        // The sample is the second operand: a NaN passes both and converts to 0x80000000.
        const __m256 clamped = _mm256_max_ps(lower, _mm256_min_ps(upper, samples));
        return _mm256_cvtps_epi32(_mm256_mul_ps(clamped, scale));
    }
};

// Per-lane peaks of eight-frame groups. abs of -2^31 stays 0x80000000, which read as
// unsigned is its magnitude 2^31.
struct PeakLanes {
    __m256i left = _mm256_setzero_si256();
    __m256i right = _mm256_setzero_si256();

    void take(__m256i l, __m256i r) {
        left = _mm256_max_epu32(left, _mm256_abs_epi32(l));
        right = _mm256_max_epu32(right, _mm256_abs_epi32(r));
    }
    void addTo(Pcm32Peaks& peaks) const {
        alignas(32) std::uint32_t lanesL[8];
        alignas(32) std::uint32_t lanesR[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanesL), left);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanesR), right);
        for (int lane = 0; lane < 8; ++lane) {
            peaks.left = larger(peaks.left, lanesL[lane]);
            peaks.right = larger(peaks.right, lanesR[lane]);
        }
    }
};

// Eight frames of left and right as sixteen interleaved values.
void storeInterleaved(__m256i l, __m256i r, std::int32_t* interleaved) {
    const __m256i low = _mm256_unpacklo_epi32(l, r);   // frames 0, 1 | 4, 5
    const __m256i high = _mm256_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(interleaved), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(interleaved + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

}  // namespace

void convertFloatToPcm32Avx2(const float* source, std::int32_t* destination, std::uint64_t count) {
    const FloatToPcm32x8 convert;
    std::uint64_t i = 0;
    for (; count - i >= 8; i += 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), convert(source + i));
    }
    convertFloatToPcm32(source + i, destination + i, count - i);
}

void interleavePcm32Avx2(const std::int32_t* left, const std::int32_t* right, std::int32_t* interleaved,
                         std::uint64_t count, Pcm32Peaks& peaks) {
    PeakLanes lanes;
    std::uint64_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        lanes.take(l, r);
        storeInterleaved(l, r, interleaved + 2 * i);
    }
    lanes.addTo(peaks);
    interleavePcm32(left + i, right + i, interleaved + 2 * i, count - i, peaks);
}

void convertInterleaveFloatToPcm32Avx2(const float* left, const float* right, std::int32_t* interleaved,
                                       std::uint64_t count, Pcm32Peaks& peaks) {
    const FloatToPcm32x8 convert;
    PeakLanes lanes;
    std::uint64_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256i l = convert(left + i);
        const __m256i r = convert(right + i);
        lanes.take(l, r);
        storeInterleaved(l, r, interleaved + 2 * i);
    }
    lanes.addTo(peaks);
    // The last count mod 8 frames by the scalar rule, as convertFloatToPcm32Avx2 does.
    std::int32_t tailL[8];
    std::int32_t tailR[8];
    const std::uint64_t rest = count - i;
    convertFloatToPcm32(left + i, tailL, rest);
    convertFloatToPcm32(right + i, tailR, rest);
    interleavePcm32(tailL, tailR, interleaved + 2 * i, rest, peaks);
}

}  // namespace CorvelRimo
