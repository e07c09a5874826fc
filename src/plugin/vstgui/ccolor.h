// 8-bit RGBA colour.
#pragma once

#include <cstdint>

namespace VSTGUI {

// The default is opaque white; each channel is 0 to 255.
struct CColor {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;

    constexpr CColor() = default;
    constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
    constexpr bool operator==(const CColor&) const = default;
};

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
// Alpha 0, so it compares unequal to kWhiteCColor, because equality checks all four channels.
inline constexpr CColor kTransparentCColor{255, 255, 255, 0};

}  // namespace VSTGUI
