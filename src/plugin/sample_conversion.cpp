#include "sample_conversion.h"

#include <cmath>

namespace CorvelRimo {
namespace {

constexpr double kPcm32FullScale = 2147483647.0;

std::int32_t toPcm32(double x) {
    double y = x;
    if (std::isnan(x) || x < -1.0) {
        y = -1.0;
    } else if (x > 1.0) {
        y = 1.0;
    }
    return static_cast<std::int32_t>(std::llrint(y * kPcm32FullScale));
}

}  // namespace

void convertFloatToPcm32(const float* source, std::int32_t* destination, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        destination[i] = toPcm32(static_cast<double>(source[i]));
    }
}

void convertDoubleToPcm32(const double* source, std::int32_t* destination, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) {
        destination[i] = toPcm32(source[i]);
    }
}

}  // namespace CorvelRimo
