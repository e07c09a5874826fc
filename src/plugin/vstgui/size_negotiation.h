// The rules by which an editor answers the host about sizes: the limits, the zoom that
// keeps the aspect ratio, whole pixels. Functions of their inputs; the editors apply them.
#pragma once

#include "crect.h"

#include "pluginterfaces/gui/iplugview.h"

#include <optional>

namespace VSTGUI {

// Smallest and largest editor size at content scale 1.
struct SizeLimits {
    CPoint minimum;
    CPoint maximum;
};

// A window size (pixels) kept within the limits at the content scale factor.
CPoint clampToLimits(const CPoint& windowSize, const SizeLimits& limits, double contentScale);

// The largest zoom at which the reference size times the content scale factor fits into
// the window size, at least minZoom and within the limits (when given); fallback when
// there is no reference size or the window size gives no finite zoom.
double fittingZoom(const CPoint& windowSize, const CPoint& referenceSize, double contentScale,
                   const std::optional<SizeLimits>& limits, double minZoom, double fallback);

// Whole pixels rounded down; a hair below a whole number (1889.9999...) is that number.
Steinberg::ViewRect wholePixelsRoundedDown(const CPoint& size);

// Whole pixels rounded to the nearest, keeping the rectangle's top left corner.
void resizeRounded(Steinberg::ViewRect& rect, const CPoint& size);

bool sameCoord(double a, double b);

}  // namespace VSTGUI
