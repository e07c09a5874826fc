/*
 * Compares two images block by block. blockMean averages each block's colour channels in both
 * images, and compareBlocks counts the blocks whose largest channel difference is above the
 * tolerance. Averaging lets small scattered pixel differences cancel out, while a shifted or
 * missing area still moves the means.
 */
#include "image_compare.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace corvel::test {

namespace {

// Averages the red, green and blue bytes over the half-open rectangle [left,right) × [top,bottom).
// The caller keeps the rectangle non-empty, so count is never zero.
std::array<double, 3> blockMean(const Image& image, int left, int top, int right, int bottom) {
    std::array<double, 3> sum{};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = image.at(x, y);
            sum[0] += (p >> 16) & 0xFF;
            sum[1] += (p >> 8) & 0xFF;
            sum[2] += p & 0xFF;
        }
    }
    const double count = static_cast<double>(right - left) * (bottom - top);
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

}  // namespace

ImageDifference compareBlocks(const Image& a, const Image& b, int block, int tolerance) {
    ImageDifference result;
    // Mismatched or empty images, or a non-positive block size, count as one block differing by
    // the full 255, which makes differingShare() 1.
    if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0 || block <= 0) {
        result.blocks = 1;
        result.differingBlocks = 1;
        result.largestDifference = 255;
        return result;
    }
    for (int top = 0; top < a.height; top += block) {
        for (int left = 0; left < a.width; left += block) {
            const int right = std::min(left + block, a.width);
            const int bottom = std::min(top + block, a.height);
            const auto ma = blockMean(a, left, top, right, bottom);
            const auto mb = blockMean(b, left, top, right, bottom);
            int largest = 0;
            for (size_t c = 0; c < 3; ++c) {
                // Rounds to the nearest whole value. Means of 100.4 and 100.0 give 0, while 100.6
                // and 100.0 give 1.
                largest = std::max(largest, static_cast<int>(std::abs(ma[c] - mb[c]) + 0.5));
            }
            ++result.blocks;
            result.differingBlocks += largest > tolerance;
            result.largestDifference = std::max(result.largestDifference, largest);
        }
    }
    return result;
}

}  // namespace corvel::test
