// Compares a screenshot with a render of the same picture, forgiving what differs between
// two rasterisations (antialiased edges, text) but not a picture that is cut, shifted,
// stretched differently or missing.
#pragma once

#include "xwd_image.h"

namespace corvel::test {

struct ImageDifference {
    int blocks = 0;
    int differingBlocks = 0;
    // Largest difference of a channel's block mean, 0..255.
    int largestDifference = 0;
    double differingShare() const { return blocks > 0 ? static_cast<double>(differingBlocks) / blocks : 1.0; }
};

// Both images cut into squares of block x block pixels (the last row and column of blocks
// may be smaller); a block differs when the mean of a colour channel differs by more than
// tolerance. Images of different sizes differ in every block.
ImageDifference compareBlocks(const Image& a, const Image& b, int block, int tolerance);

}  // namespace corvel::test
