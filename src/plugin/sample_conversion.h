// Conversion of host samples to the transport's signed 32-bit PCM, clamped to -1..1.
// The scalar forms scale by 2147483647 in double precision (NaN gives -2147483647); the
// AVX2 form scales by 2^31 in single precision eight samples at a time (+1.0 gives
// 2147483520, -1.0 and NaN give -2147483648) and converts the rest with the scalar rule.
#pragma once

#include <cstdint>

namespace CorvelRimo {

void convertFloatToPcm32(const float* source, std::int32_t* destination, std::uint64_t count);
void convertDoubleToPcm32(const double* source, std::int32_t* destination, std::uint64_t count);
// Only when cpuHasAvx2() is true.
void convertFloatToPcm32Avx2(const float* source, std::int32_t* destination, std::uint64_t count);

// Largest sample magnitudes seen so far; |-2147483648| is 2147483648, which fits.
struct Pcm32Peaks {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// Writes count frames of left and right interleaved (left first) and raises the peaks to
// the magnitude of every sample. The AVX2 form gives the same result, only when
// cpuHasAvx2() is true.
void interleavePcm32(const std::int32_t* left, const std::int32_t* right, std::int32_t* interleaved,
                     std::uint64_t count, Pcm32Peaks& peaks);
void interleavePcm32Avx2(const std::int32_t* left, const std::int32_t* right, std::int32_t* interleaved,
                         std::uint64_t count, Pcm32Peaks& peaks);

// convertFloatToPcm32Avx2 of both channels, then interleavePcm32, in one pass over the
// samples: the same values and peaks. Only when cpuHasAvx2() is true.
void convertInterleaveFloatToPcm32Avx2(const float* left, const float* right, std::int32_t* interleaved,
                                       std::uint64_t count, Pcm32Peaks& peaks);

}  // namespace CorvelRimo
