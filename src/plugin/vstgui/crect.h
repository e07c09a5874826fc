// Points and rectangles in view coordinates (y grows downwards).
#pragma once

#include "cbaseobject.h"

#include <algorithm>

namespace VSTGUI {

// offset() changes the point in place and returns it for chaining.
struct CPoint {
    CCoord x = 0;
    CCoord y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(CCoord px, CCoord py) : x(px), y(py) {}

    CPoint& offset(CCoord dx, CCoord dy) {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr bool operator==(const CPoint&) const = default;
};

// Stored as four edges; width and height come from subtraction. Nothing normalises the edges, so
// right < left gives a negative width.
struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // The second point is a size, not a corner: origin (10, 20) and size (30, 40) give (10, 20,
    // 40, 60).
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    constexpr CPoint getTopLeft() const { return {left, top}; }
    constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }
    // Example: (10, 20, 40, 60) has its centre at (25, 40).
    constexpr CPoint getCenter() const { return {left + getWidth() / 2, top + getHeight() / 2}; }
    // Zero-width, zero-height and inverted rectangles all count as empty.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    // Keeps the left edge and moves the right edge; setHeight does the same with top and bottom.
    CRect& setWidth(CCoord w) {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h) {
        bottom = top + h;
        return *this;
    }
    CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Left and top edges belong to the rectangle, right and bottom do not.
    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool rectOverlap(const CRect& r) const {
        // Strict comparisons mean rectangles that only share an edge do not overlap: (0, 0, 10,
        // 10) and (10, 0, 20, 10) give false.
        return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
    }
    // Empty rectangles are not skipped: uniting with a default (0, 0, 0, 0) stretches the bounds
    // to include the origin.
    CRect& unite(const CRect& r) {
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    constexpr bool operator==(const CRect&) const = default;
};

}  // namespace VSTGUI
