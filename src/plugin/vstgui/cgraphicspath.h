// A path of lines and cubic Bézier curves, kept as a list of elements that a drawing
// back end turns into its own geometry. Arcs and rounded corners are built from
// Béziers of at most 90 degrees each.
#pragma once

#include "crect.h"

#include <vector>

namespace VSTGUI {

class CGraphicsPath : public CBaseObject {
public:
    struct Element {
        enum Kind { kBeginSubpath, kLine, kBezier, kCloseSubpath };
        Kind kind;
        CPoint points[3];  // kBeginSubpath / kLine: points[0]; kBezier: control 1, control 2, end
    };

    void beginSubpath(const CPoint& start);
    void addLine(const CPoint& to);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    void closeSubpath();

    // Arc on the ellipse inscribed in rect, angles in degrees from the positive x axis;
    // clockwise (with y pointing down) runs from 0 over 90 to 180. Joins the current
    // subpath with a line, or starts one at the arc's start.
    void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
    void addEllipse(const CRect& rect);
    void addRect(const CRect& rect);
    void addRoundRect(const CRect& rect, CCoord radius);

    const std::vector<Element>& getElements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }

private:
    void ensureSubpath(const CPoint& start);

    std::vector<Element> elements_;
    bool subpathOpen_ = false;
};

}  // namespace VSTGUI
