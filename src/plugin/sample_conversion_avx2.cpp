// Built with AVX2 code generation (this file only); called only after cpuHasAvx2().
#include "sample_conversion.h"

#include <immintrin.h>

namespace CorvelRimo {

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

}  // namespace CorvelRimo
