/*
 * Builds an element list, with subpathOpen_ telling whether a begin has been emitted without a
 * close. addLine and addBezierCurve open a subpath by themselves when none is open. Arcs have
 * their sweep normalised to the requested direction and are split into pieces of at most 90
 * degrees. Each piece is a cubic whose controls lie on the tangents, scaled by the two radii. The
 * shape helpers close any open subpath first, so each shape starts on its own.
 */
#include "cgraphicspath.h"

#include <cmath>
#include <numbers>

namespace VSTGUI {

namespace {

constexpr double kMaxSegmentDegrees = 90.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

CPoint pointOnEllipse(const CPoint& centre, double rx, double ry, double angleRad) {
    return {centre.x + rx * std::cos(angleRad), centre.y + ry * std::sin(angleRad)};
}

}  // namespace

void CGraphicsPath::beginSubpath(const CPoint& start) {
    elements_.push_back({Element::kBeginSubpath, {start, {}, {}}});
    subpathOpen_ = true;
}

// Joins an open subpath to the point with a line; otherwise starts a new subpath there.
void CGraphicsPath::ensureSubpath(const CPoint& start) {
    if (subpathOpen_) {
        addLine(start);
    } else {
        beginSubpath(start);
    }
}

void CGraphicsPath::addLine(const CPoint& to) {
    if (!subpathOpen_) {
        // With no open subpath, the point only becomes the start, and no line element is added.
        beginSubpath(to);
        return;
    }
    elements_.push_back({Element::kLine, {to, {}, {}}});
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end) {
    if (!subpathOpen_) {
        // With no open subpath, the curve starts at its first control point.
        beginSubpath(control1);
    }
    elements_.push_back({Element::kBezier, {control1, control2, end}});
}

void CGraphicsPath::closeSubpath() {
    if (subpathOpen_) {
        elements_.push_back({Element::kCloseSubpath, {}});
        subpathOpen_ = false;
    }
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise) {
    double sweep = endAngle - startAngle;
    if (clockwise) {
        // Clockwise sweeps are made non-negative and counterclockwise sweeps non-positive.
        // Examples: clockwise from 270 to 0 gives -270 + 360 = 90, and counterclockwise from 0 to
        // 90 gives 90 - 360 = -270. Equal angles give 0 either way.
        while (sweep < 0) {
            sweep += 360.0;
        }
    } else {
        while (sweep > 0) {
            sweep -= 360.0;
        }
    }
    const CPoint centre = rect.getCenter();
    const double rx = rect.getWidth() / 2;
    const double ry = rect.getHeight() / 2;
    ensureSubpath(pointOnEllipse(centre, rx, ry, radians(startAngle)));
    // A zero sweep adds only the start point.
    if (sweep == 0.0 || !std::isfinite(sweep)) {
        return;
    }
    // The small epsilon stops exact multiples from gaining a segment: 360 degrees gives 4 segments
    // and 100 degrees gives 2.
    const int segments = static_cast<int>(std::ceil(std::fabs(sweep) / kMaxSegmentDegrees - 1e-9));
    const double step = radians(sweep / segments);
    // Control distance of a cubic that follows a circular arc of the given angle.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    // For 90-degree steps, k = 4/3 * tan(22.5 degrees), which is about 0.5523.
    double a0 = radians(startAngle);
    for (int i = 0; i < segments; ++i) {
        const double a1 = a0 + step;
        const CPoint p0 = pointOnEllipse(centre, rx, ry, a0);
        const CPoint p3 = pointOnEllipse(centre, rx, ry, a1);
        // c1 moves forward along the ellipse's tangent at a0, and c2 moves back along the tangent
        // at a1, each scaled per axis by its radius.
        const CPoint c1{p0.x - k * rx * std::sin(a0), p0.y + k * ry * std::cos(a0)};
        const CPoint c2{p3.x + k * rx * std::sin(a1), p3.y - k * ry * std::cos(a1)};
        elements_.push_back({Element::kBezier, {c1, c2, p3}});
        a0 = a1;
    }
}

void CGraphicsPath::addEllipse(const CRect& rect) {
    closeSubpath();
    // A full clockwise 360 becomes four Bézier quarters, then the subpath is closed.
    addArc(rect, 0, 360, true);
    closeSubpath();
}

void CGraphicsPath::addRect(const CRect& rect) {
    closeSubpath();
    beginSubpath({rect.left, rect.top});
    addLine({rect.right, rect.top});
    addLine({rect.right, rect.bottom});
    addLine({rect.left, rect.bottom});
    closeSubpath();
}

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius) {
    // The radius is limited to half the shorter side: a 100x40 rectangle with radius 30 uses 20.
    radius = std::min({radius, rect.getWidth() / 2, rect.getHeight() / 2});
    if (!(radius > 0)) {
        addRect(rect);
        return;
    }
    closeSubpath();
    const double d = radius * 2;
    // Starts just right of the top-left corner. Each addArc first draws a line to its own start
    // point, which forms the straight edges.
    beginSubpath({rect.left + radius, rect.top});
    addArc({rect.right - d, rect.top, rect.right, rect.top + d}, 270, 360, true);
    addArc({rect.right - d, rect.bottom - d, rect.right, rect.bottom}, 0, 90, true);
    addArc({rect.left, rect.bottom - d, rect.left + d, rect.bottom}, 90, 180, true);
    addArc({rect.left, rect.top, rect.left + d, rect.top + d}, 180, 270, true);
    closeSubpath();
}

}  // namespace VSTGUI
