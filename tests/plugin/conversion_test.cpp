// PCM32 conversion: the scalar rule, the AVX2 rule and where they differ.
#include "cpu_features.h"
#include "sample_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace CorvelRimo;

namespace {

// Float specials for the AVX2 tests; the scalar tests build their own from double.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The scalar rule: NaN becomes -1, values are clamped to [-1, 1], scaled by 2147483647 and rounded
// half to even. For example, 0.5 gives 1073741823.5, which rounds to the even 1073741824, and
// 0.001 gives 2147483.647, hence 2147484.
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
    // Each case goes through both the double and the float entry point with a count of 1.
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

TEST(Conversion, BlocksConvertAsSingleSamplesDo) {
    // Every position of a block, the four-wide part and the tail alike, follows the rule.
    std::vector<double> in = {1.0, -1.0, 0.5, -0.5, 1.5, -7.0, 0.0, 0.001, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // A fixed seed gives the same 1000 extra samples on every run. The ±1.2 range also exercises
    // clamping.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> sample(-1.2, 1.2);
    for (int i = 0; i < 1000; ++i) {
        in.push_back(sample(random));
    }
    // Float copies are checked only against single-sample float conversion, because narrowing
    // changes the input that the rule sees.
    std::vector<float> inFloat(in.begin(), in.end());
    std::vector<std::int32_t> fromDoubles(in.size()), fromFloats(in.size());
    // 1011 samples make 252 groups of four plus a tail of three.
    convertDoubleToPcm32(in.data(), fromDoubles.data(), in.size());
    convertFloatToPcm32(inFloat.data(), fromFloats.data(), inFloat.size());
    for (size_t i = 0; i < in.size(); ++i) {
        std::int32_t one = 0;
        convertDoubleToPcm32(&in[i], &one, 1);
        ASSERT_EQ(fromDoubles[i], one) << i;
        const double y = std::isnan(in[i]) ? -1.0 : std::clamp(in[i], -1.0, 1.0);
        // llrint rounds in the current rounding mode, which is half to even by default.
        ASSERT_EQ(one, static_cast<std::int32_t>(std::llrint(y * 2147483647.0))) << i;
        convertFloatToPcm32(&inFloat[i], &one, 1);
        ASSERT_EQ(fromFloats[i], one) << i;
    }
}

TEST(Conversion, CountZeroWritesNothing) {
    const float in = 1.0f;
    std::int32_t out = 42;
    convertFloatToPcm32(&in, &out, 0);
    // A null input is accepted when the count is zero.
    convertDoubleToPcm32(nullptr, &out, 0);
    EXPECT_EQ(out, 42);
}

class Avx2Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped rather than failed, so the suite still passes on processors without
        // AVX2.
        if (!cpuHasAvx2()) {
            GTEST_SKIP() << "no AVX2 on this processor";
        }
    }
};

// Twelve samples: the first eight go through the eight-wide vector part and the last four through
// the scalar tail. 2147483520 is the largest float below 2^31 and is the top the vector part
// reaches; the tail gives the scalar 2147483647.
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
    // Nine samples: eight in the vector part and the final NaN in the scalar tail. In the vector
    // part, NaN, -1, -7 and -inf all give -2147483648, and 1.5 and inf give 2147483520. The tail
    // NaN gives the scalar -2147483647.
    const std::vector<float> in = {-1.0f, kNaNf, 1.5f, -7.0f, kInf, -kInf, 0.0f, 0.25f, kNaNf};
    std::vector<std::int32_t> out(in.size());
    convertFloatToPcm32Avx2(in.data(), out.data(), in.size());
    const std::vector<std::int32_t> expected = {-2147483648, -2147483648, 2147483520, -2147483648, 2147483520,
                                                -2147483648, 0,           536870912,  -2147483647};
    EXPECT_EQ(out, expected);
}

TEST_F(Avx2Conversion, AgreesWithScalarBelowHalfScale) {
    std::mt19937 random(7);
    // Inputs stay within ±0.4999, away from the full-scale values where the two paths differ. 4099
    // samples leave a tail of three after 512 groups of eight.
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

TEST_F(Avx2Conversion, OnePassFormGivesWhatConvertingAndInterleavingGive) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-1.2f, 1.2f);
    const float specials[] = {1.0f, -1.0f, kNaNf, kInf, -kInf, 1.5f, -7.0f, 0.0f, 0.5f, -0.5f, 1e-9f};
    // Every count mod 8, pieces of the block writer's size among them.
    for (std::uint64_t count : {0u, 1u, 7u, 8u, 9u, 15u, 276u, 512u, 517u}) {
        std::vector<float> left(count), right(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Specials land at different positions and offsets on the two channels, so one index
            // rarely pairs the same special on both sides.
            left[i] = i % 5 == 0 ? specials[i % std::size(specials)] : sample(random);
            right[i] = i % 7 == 3 ? specials[(i + 4) % std::size(specials)] : sample(random);
        }
        std::vector<std::int32_t> convertedL(count), convertedR(count), expected(2 * count), onePass(2 * count);
        convertFloatToPcm32Avx2(left.data(), convertedL.data(), count);
        convertFloatToPcm32Avx2(right.data(), convertedR.data(), count);
        // Both forms start from the same nonzero peaks, so equal results show the one-pass form
        // treats the incoming peaks just as interleavePcm32 does.
        Pcm32Peaks expectedPeaks{3, 4};  // peaks carried in from an earlier piece
        interleavePcm32(convertedL.data(), convertedR.data(), expected.data(), count, expectedPeaks);
        Pcm32Peaks peaks{3, 4};
        convertInterleaveFloatToPcm32Avx2(left.data(), right.data(), onePass.data(), count, peaks);
        EXPECT_EQ(onePass, expected) << count;
        EXPECT_EQ(peaks.left, expectedPeaks.left) << count;
        EXPECT_EQ(peaks.right, expectedPeaks.right) << count;
    }
}

}  // namespace

namespace {

// Peaks are unsigned magnitudes, so the most negative right sample gives 2147483648, which int32
// cannot hold. The output alternates left and right samples.
TEST(Interleave, InterleavesAndTakesPeaksIncludingTheMostNegativeSample) {
    const std::vector<std::int32_t> left = {5, -7, 2147483647, 0, -3};
    const std::vector<std::int32_t> right = {-2147483647 - 1, 1, 2, 3, 4};
    std::vector<std::int32_t> out(10);
    Pcm32Peaks peaks;
    interleavePcm32(left.data(), right.data(), out.data(), left.size(), peaks);
    EXPECT_EQ(out, (std::vector<std::int32_t>{5, -2147483647 - 1, -7, 1, 2147483647, 2, 0, 3, -3, 4}));
    EXPECT_EQ(peaks.left, 2147483647u);
    EXPECT_EQ(peaks.right, 2147483648u);
}

TEST_F(Avx2Conversion, InterleaveMatchesTheScalarForm) {
    std::mt19937 random(11);
    std::vector<std::int32_t> left(517), right(517);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<std::int32_t>(random());
        // Right samples are divided by three, so once INT32_MIN is forced at index 300 the right
        // peak has to be 2147483648. 517 frames leave a tail after the vector part.
        right[i] = static_cast<std::int32_t>(random()) / 3;
    }
    right[300] = -2147483647 - 1;
    std::vector<std::int32_t> vector(2 * left.size()), scalar(2 * left.size());
    Pcm32Peaks vectorPeaks, scalarPeaks;
    interleavePcm32Avx2(left.data(), right.data(), vector.data(), left.size(), vectorPeaks);
    interleavePcm32(left.data(), right.data(), scalar.data(), left.size(), scalarPeaks);
    EXPECT_EQ(vector, scalar);
    EXPECT_EQ(vectorPeaks.left, scalarPeaks.left);
    EXPECT_EQ(vectorPeaks.right, 2147483648u);
}

}  // namespace
