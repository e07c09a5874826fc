// PCM32 conversion: the scalar rule, the AVX2 rule and where they differ.
#include "cpu_features.h"
#include "sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace CorvelRimo;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Conversion, ScalarClampsScalesAndRoundsToEven) {
    struct Case {
        double in;
        std::int32_t out;
    };
    const Case cases[] = {
        {1.0, 2147483647},  {-1.0, -2147483647}, {0.5, 1073741824},  {-0.5, -1073741824},
        {1.5, 2147483647},  {-7.0, -2147483647}, {0.0, 0},           {0.001, 2147484},
        {std::numeric_limits<double>::quiet_NaN(), -2147483647},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {-std::numeric_limits<double>::infinity(), -2147483647},
    };
    for (const Case& c : cases) {
        std::int32_t fromDouble = 0;
        convertDoubleToPcm32(&c.in, &fromDouble, 1);
        EXPECT_EQ(fromDouble, c.out) << c.in;
        if (c.in != 0.001) {  // 0.001 is not a float
            const float f = static_cast<float>(c.in);
            std::int32_t fromFloat = 0;
            convertFloatToPcm32(&f, &fromFloat, 1);
            EXPECT_EQ(fromFloat, c.out) << c.in;
        }
    }
}

TEST(Conversion, CountZeroWritesNothing) {
    const float in = 1.0f;
    std::int32_t out = 42;
    convertFloatToPcm32(&in, &out, 0);
    convertDoubleToPcm32(nullptr, &out, 0);
    EXPECT_EQ(out, 42);
}

class Avx2Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cpuHasAvx2()) {
            GTEST_SKIP() << "no AVX2 on this processor";
        }
    }
};

TEST_F(Avx2Conversion, FullScaleDiffersBetweenVectorPartAndScalarTail) {
    const std::vector<float> in(12, 1.0f);
    std::vector<std::int32_t> out(12);
    convertFloatToPcm32Avx2(in.data(), out.data(), in.size());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i], 2147483520) << i;
    }
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(out[i], 2147483647) << i;
    }
}

TEST_F(Avx2Conversion, NegativeFullScaleNaNAndOverRangeInTheVectorPart) {
    const std::vector<float> in = {-1.0f, kNaNf, 1.5f, -7.0f, kInf, -kInf, 0.0f, 0.25f, kNaNf};
    std::vector<std::int32_t> out(in.size());
    convertFloatToPcm32Avx2(in.data(), out.data(), in.size());
    const std::vector<std::int32_t> expected = {-2147483648, -2147483648, 2147483520, -2147483648, 2147483520,
                                                -2147483648, 0,           536870912,  -2147483647};
    EXPECT_EQ(out, expected);
}

TEST_F(Avx2Conversion, AgreesWithScalarBelowHalfScale) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.4999f, 0.4999f);
    std::vector<float> in(4099);
    for (float& x : in) {
        x = sample(random);
    }
    std::vector<std::int32_t> vector(in.size()), scalar(in.size());
    convertFloatToPcm32Avx2(in.data(), vector.data(), in.size());
    convertFloatToPcm32(in.data(), scalar.data(), in.size());
    EXPECT_EQ(vector, scalar);
}

}  // namespace
