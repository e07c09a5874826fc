/*
 * Pure size arithmetic for the editor: clamping a window to scaled limits, choosing a zoom that
 * keeps the reference aspect ratio, and turning fractional sizes into whole pixels.
 */
#include "size_negotiation.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

bool sameCoord(double a, double b) { return std::fabs(a - b) < 1e-9; }

CPoint clampToLimits(const CPoint& windowSize, const SizeLimits& limits, double contentScale) {
    const double k = contentScale;
    // The limits are multiplied by the content scale: limits 400x300 to 800x600 at scale 2 turn a
    // 1000x500 window into 1000x600.
    return {std::clamp(windowSize.x, limits.minimum.x * k, limits.maximum.x * k),
            std::clamp(windowSize.y, limits.minimum.y * k, limits.maximum.y * k)};
}

double fittingZoom(const CPoint& windowSize, const CPoint& referenceSize, double contentScale,
                   const std::optional<SizeLimits>& limits, double minZoom, double fallback) {
    const CPoint& ref = referenceSize;
    if (!(ref.x > 0) || !(ref.y > 0)) {
        return fallback;
    }
    // The smaller ratio keeps the aspect ratio: window 1200x600, reference 400x300, scale 1.5
    // gives min(2, 1.333) = 1.333.
    double zoom = std::min(windowSize.x / (ref.x * contentScale), windowSize.y / (ref.y * contentScale));
    if (!std::isfinite(zoom)) {
        zoom = fallback;
    }
    double lowest = minZoom;
    double highest = 1e9;
    // Limits with a maximum of zero or less in either axis are ignored.
    if (limits && limits->maximum.x > 0 && limits->maximum.y > 0) {
        lowest = std::max({lowest, limits->minimum.x / ref.x, limits->minimum.y / ref.y});
        highest = std::min(limits->maximum.x / ref.x, limits->maximum.y / ref.y);
    }
    // When the limits cross, the upper bound is raised to the lower one, so the lower bound wins.
    return std::clamp(zoom, lowest, std::max(lowest, highest));
}

Steinberg::ViewRect wholePixelsRoundedDown(const CPoint& size) {
    constexpr double kPixelTolerance = 1e-6;
    // The tolerance makes 1889.9999999 become 1890, while 1889.5 still becomes 1889.
    return Steinberg::ViewRect(0, 0, static_cast<Steinberg::int32>(std::floor(size.x + kPixelTolerance)),
                               static_cast<Steinberg::int32>(std::floor(size.y + kPixelTolerance)));
}

void resizeRounded(Steinberg::ViewRect& rect, const CPoint& size) {
    rect.right = rect.left + static_cast<Steinberg::int32>(std::lround(size.x));
    rect.bottom = rect.top + static_cast<Steinberg::int32>(std::lround(size.y));
}

}  // namespace VSTGUI
