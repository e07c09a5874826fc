// Built with AVX2 code generation (this file only); called only after cpuHasAvx2().
// It instantiates no shared inline template (std::max and the like): the linker keeps one
// copy of such a function for the whole module, and it could be this file's AVX2 one.
#include "sample_conversion.h"

#include <immintrin.h>

namespace CorvelRimo {
namespace {

std::uint32_t larger(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }

}  // namespace

void convertFloatToPcm32Avx2(const float* source, std::int32_t* destination, std::uint64_t count) {
    // The largest float below 1.0 (0x3F7FFFFF): 1.0 x 2^31 would overflow the integer range.
    const __m256 upper = _mm256_castsi256_ps(_mm256_set1_epi32(0x3F7FFFFF));
    const __m256 lower = _mm256_set1_ps(-1.0f);
    const __m256 scale = _mm256_set1_ps(2147483648.0f);
    std::uint64_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256 samples = _mm256_loadu_ps(source + i);
        // The sample is the second operand: a NaN passes both and converts to 0x80000000.
        const __m256 clamped = _mm256_max_ps(lower, _mm256_min_ps(upper, samples));
        const __m256i pcm = _mm256_cvtps_epi32(_mm256_mul_ps(clamped, scale));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), pcm);
    }
    convertFloatToPcm32(source + i, destination + i, count - i);
}

void interleavePcm32Avx2(const std::int32_t* left, const std::int32_t* right, std::int32_t* interleaved,
                         std::uint64_t count, Pcm32Peaks& peaks) {
    // abs of -2^31 stays 0x80000000, which read as unsigned is its magnitude 2^31.
    __m256i peakL = _mm256_setzero_si256();
    __m256i peakR = _mm256_setzero_si256();
    std::uint64_t i = 0;
    for (; count - i >= 8; i += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        peakL = _mm256_max_epu32(peakL, _mm256_abs_epi32(l));
        peakR = _mm256_max_epu32(peakR, _mm256_abs_epi32(r));
        const __m256i low = _mm256_unpacklo_epi32(l, r);   // frames 0, 1 | 4, 5
        const __m256i high = _mm256_unpackhi_epi32(l, r);  // frames 2, 3 | 6, 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(interleaved + 2 * i), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(interleaved + 2 * i + 8),
                            _mm256_permute2x128_si256(low, high, 0x31));
    }
    alignas(32) std::uint32_t lanesL[8];
    alignas(32) std::uint32_t lanesR[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanesL), peakL);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanesR), peakR);
    for (int lane = 0; lane < 8; ++lane) {
        peaks.left = larger(peaks.left, lanesL[lane]);
        peaks.right = larger(peaks.right, lanesR[lane]);
    }
    interleavePcm32(left + i, right + i, interleaved + 2 * i, count - i, peaks);
}

}  // namespace CorvelRimo
