// Reads the X window dump that `xwd` writes (a ZPixmap of a true-colour display) and cuts
// rectangles out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvel::test {

// Opaque pixels, row by row, as 0xAARRGGBB (the BGRA byte order of a Direct2D bitmap).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The dump's picture, or nothing (with the reason in error) for a file that is not a
// 24-bit true- or direct-colour ZPixmap dump.
std::optional<Image> readXwd(const std::vector<char>& bytes, std::string& error);

// The part of an image inside the rectangle; nothing when it does not lie wholly inside.
std::optional<Image> crop(const Image& image, int left, int top, int width, int height);

}  // namespace corvel::test
