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

}  // namespace CorvelRimo
