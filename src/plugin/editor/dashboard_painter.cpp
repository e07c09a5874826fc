/*
 * DashboardPainter draws the dashboard onto one CDrawContext from coordinates given in design
 * units. viewRect and the scale factors turn those units into view pixels. Line widths, radii and
 * font sizes use the smaller of the x and y factors. The simple primitives (line, rounded
 * rectangle, text) are combined into panels, buttons, value boxes, meter groups, status rows and
 * the logo mark. The context's fill colour, frame colour and line width are shared state, so every
 * primitive sets what it needs before it draws. The meter group reads the four meter states the
 * painter holds by reference, so that array must outlive the painter.
 */
#include "dashboard_painter.h"

#include "dashboard_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace VSTGUI;

namespace CorvelRimo {

namespace {

// A text box is the font size plus this amount tall, so 9-unit text gets a 14-unit box.
constexpr double kTextBoxExtra = 5.0;
// The 29 segments share the 48 dB range, so each segment covers about 1.66 dB.
constexpr int kMeterSegments = 29;
// meterFraction maps -48 dB to 0 and 0 dB to 1.
constexpr double kMeterRangeDb = 48.0;
// Segment i of a meter row spans x + 31 + 8 i to x + 37 + 8 i in design units.
constexpr double kMeterSegmentsLeft = 31.0;
// With a pitch of 8 and a width of 6, segments sit 2 units apart. The last segment, i = 28, ends
// at x + 261.
constexpr double kMeterSegmentPitch = 8.0;
constexpr double kMeterSegmentWidth = 6.0;
// Each scale label gets a 30-unit box centred on its place on the scale.
constexpr double kMeterScaleLabelWidth = 30.0;
// The arc's bounding box is 51 units square around the knob centre.
constexpr double kKnobArcRadius = 25.5;
// Every arc starts at this fixed angle, and the caller gives only the end angle.
constexpr double kKnobArcStartDegrees = 135.0;

// Any value other than centre or right falls back to left alignment.
CHoriTxtAlign toVstgui(TextAlign align) {
    switch (align) {
    case TextAlign::kCentre: return kCenterText;
    case TextAlign::kRight: return kRightText;
    default: return kLeftText;
    }
}

// Position of a dB value on the 48 dB meter scale, 0..1 (0 when not finite).
double meterFraction(double db) {
    // NaN and both infinities read as the bottom of the scale, the same as silence.
    if (!std::isfinite(db)) {
        return 0.0;
    }
    // For example, -12 dB gives -0.25 + 1 = 0.75, +6 dB gives 1.125 and is clamped to 1, and -60
    // dB is clamped to 0.
    return std::clamp(db / kMeterRangeDb + 1.0, 0.0, 1.0);
}

// How many segments a level lights, as a fraction: segment i is lit while i < this.
double litSegments(double db) { return kMeterSegments * meterFraction(db); }

// The design x at which a (fractional) segment count starts: a level's place on the
// scale, where its lit segments end.
double segmentScaleX(double groupX, double segments) {
    // For example, -12 dB lights 29 × 0.75 = 21.75 segments, which places it at groupX + 31 + 174
    // = groupX + 205.
    return groupX + kMeterSegmentsLeft + kMeterSegmentPitch * segments;
}

}  // namespace

// The uniform factor is the smaller scale, so circles stay round and text still fits when the
// view's aspect differs from the design. The meter array is kept as a reference, not copied.
DashboardPainter::DashboardPainter(CDrawContext& context, double scaleX, double scaleY,
                                   const std::array<LevelMeterState, 4>& meters, double animationPhase)
    : context_(context), sx_(scaleX), sy_(scaleY), u_(std::min(scaleX, scaleY)), meters_(meters),
      animationPhase_(animationPhase) {}

CRect DashboardPainter::viewRect(double x, double y, double w, double h) const {
    // Each edge is scaled on its own axis. For example, x = 100 and w = 50 with sx = 0.5 give a
    // left of 50 and a right of 75.
    return CRect(x * sx_, y * sy_, (x + w) * sx_, (y + h) * sy_);
}

void DashboardPainter::paintLine(CDrawContext& context, double x1, double y1, double x2, double y2,
                                 const CColor& color, double lineWidth, double scaleX, double scaleY) {
    // The colour and width stay set on the shared context for whatever is drawn next.
    context.setFrameColor(color);
    context.setLineWidth(lineWidth);
    context.drawLine(CPoint(x1 * scaleX, y1 * scaleY), CPoint(x2 * scaleX, y2 * scaleY));
}

void DashboardPainter::line(double x1, double y1, double x2, double y2, const CColor& color,
                            double designWidth) const {
    // The design width is scaled by the uniform factor, so 0.7 at a factor of 2 draws 1.4 pixels.
    paintLine(context_, x1, y1, x2, y2, color, designWidth * u_, sx_, sy_);
}

void DashboardPainter::paintRoundedRect(double x, double y, double w, double h, const CColor& fill,
                                        const CColor& stroke, double radius) const {
    const CRect r = viewRect(x, y, w, h);
    // When no graphics path is available, the fallback below draws a plain rectangle without
    // rounded corners.
    CGraphicsPath* path = context_.createGraphicsPath();
    context_.setFillColor(fill);
    context_.setFrameColor(stroke);
    context_.setLineWidth(u_);
    if (path) {
        path->addRoundRect(r, radius * u_);
        // The fill is drawn first so the stroke lies on top of it. forget then releases the path.
        context_.drawGraphicsPath(path, CDrawContext::kPathFilled);
        context_.drawGraphicsPath(path, CDrawContext::kPathStroked);
        path->forget();
    } else {
        context_.drawRect(r, kDrawFilledAndStroked);
    }
}

void DashboardPainter::paintText(double x, double y, double w, const std::string& text, double size,
                                 const CColor& color, TextAlign align) const {
    // The box height is the design font size plus 5, scaled on y like every other box.
    const CRect box = viewRect(x, y, w, size + kTextBoxExtra);
    // The font size is scaled by the uniform factor, not by the y factor.
    context_.setFont(kSystemFont, size * u_);
    context_.setFontColor(color);
    context_.drawString(text.c_str(), box, toVstgui(align));
}

void DashboardPainter::paintPanel(double x, double y, double w, double h, const char* title,
                                  const char* caption) const {
    // A panel is built from a rounded body, an accent bar on its left edge, a title, a caption, a
    // marker 45 units from the right edge and a divider 47 units down.
    paintRoundedRect(x, y, w, h, kColorPanel, kColorBorder, 6);
    line(x, y + 13, x, y + 37, kColorAccent, 2);
    paintText(x + 14, y + 10, w - 60, title, 15, kColorText, TextAlign::kLeft);
    paintText(x + 14, y + 33, w - 30, caption, 9, kColorTextSecondary, TextAlign::kLeft);
    paintText(x + w - 45, y + 12, 34, "////", 13, kColorAccent, TextAlign::kLeft);
    line(x + 14, y + 47, x + w - 14, y + 47, kColorBorder, 0.7);
}

void DashboardPainter::paintButton(const DesignBox& rect, const char* label, bool selected) const {
    // Selection changes the fill, the border and the label colour together.
    paintRoundedRect(rect.x, rect.y, rect.w, rect.h, selected ? kColorButtonSelected : kColorButton,
                     selected ? kColorAccent : kColorBorder, 3);
    paintText(rect.x, rect.y + 6, rect.w, label, 9, selected ? kColorAccent : kColorText, TextAlign::kCentre);
}

void DashboardPainter::paintValueBox(double x, double y, double w, const char* label, const std::string& value) const {
    paintText(x, y, w, label, 10, kColorLabel, TextAlign::kLeft);
    // The value box sits 21 units below the top of its label and is 31 units tall.
    paintRoundedRect(x, y + 21, w, 31, kColorValueBox, kColorBorder, 3);
    paintText(x + 9, y + 29, w - 28, value, 11, kColorText, TextAlign::kLeft);
    // These two strokes form a V, 10 units wide and 5 deep, near the box's right edge.
    line(x + w - 17, y + 34, x + w - 12, y + 39, kColorAccent, 1);
    line(x + w - 12, y + 39, x + w - 7, y + 34, kColorAccent, 1);
}

void DashboardPainter::paintKnobArc(const KnobSpec& knob, double endAngle, const CColor& color) const {
    CGraphicsPath* path = context_.createGraphicsPath();
    // Unlike paintRoundedRect, this draws nothing when no path is available.
    if (!path) {
        return;
    }
    // The x and y factors are applied separately, so with unequal scales the arc is drawn on an
    // ellipse.
    const CRect circle((knob.x - kKnobArcRadius) * sx_, (knob.y - kKnobArcRadius) * sy_,
                       (knob.x + kKnobArcRadius) * sx_, (knob.y + kKnobArcRadius) * sy_);
    path->addArc(circle, kKnobArcStartDegrees, endAngle, true);
    context_.setFrameColor(color);
    context_.setLineWidth(3 * u_);
    context_.drawGraphicsPath(path, CDrawContext::kPathStroked);
    path->forget();
}

void DashboardPainter::paintMeterGroup(double x, const char* title, int firstMeter, const CColor& color) const {
    // The group's rows use fixed design y values: the well runs from 405 to 506, the rows sit at
    // 421 and 455, the scale labels at 487 and the summary line at 517.
    paintText(x, 386, 210, title, 11, kColorText, TextAlign::kLeft);
    paintRoundedRect(x, 405, 369, 101, kColorWell, kColorBorder, 3);
    for (int c = 0; c < 2; ++c) {
        const double ry = 421 + 34 * c;
        // Both firstMeter and firstMeter + 1 index the four-entry array, so firstMeter must be 0,
        // 1 or 2.
        const LevelMeterState& m = meters_[static_cast<size_t>(firstMeter + c)];
        paintText(x + 10, ry, 14, c == 0 ? "L" : "R", 9, kColorLabel, TextAlign::kLeft);
        const double lit = litSegments(m.levelDb);
        for (int i = 0; i < kMeterSegments; ++i) {
            // A partly reached segment counts as lit. At -12 dB, lit is 21.75, so segments 0 to 21
            // are lit (22 in all).
            context_.setFillColor(i < lit ? color : kColorMeterOff);
            context_.drawRect(viewRect(segmentScaleX(x, i), ry, kMeterSegmentWidth, 14), kDrawFilled);
        }
        // There is no marker at or below -48 dB, or for NaN, because the comparison then fails.
        if (m.peakHoldDb > -kMeterRangeDb) {
            // At 0 dB the marker stands at the left edge of the last segment.
            const double hx = segmentScaleX(x, std::min(litSegments(m.peakHoldDb), kMeterSegments - 1.0));
            line(hx, ry - 1, hx, ry + 15, kColorText, 1);
        }
        // The numeric readout is right-aligned in an 82-unit box that starts 276 units in.
        paintText(x + 276, ry, 82, formatDb(m.levelDb), 9, kColorTextSecondary, TextAlign::kRight);
    }
    for (const MeterScaleLabel& label : kMeterScaleLabels) {
        // Labels are placed like levels: -48 sits at x + 31, -6 (25.375 segments) at x + 234, and
        // 0 at x + 263.
        const double centre = segmentScaleX(x, litSegments(label.db));
        paintText(centre - kMeterScaleLabelWidth / 2, 487, kMeterScaleLabelWidth, label.text, 8, kColorTextSecondary,
                  TextAlign::kCentre);
    }
    const LevelMeterState& left = meters_[static_cast<size_t>(firstMeter)];
    const LevelMeterState& right = meters_[static_cast<size_t>(firstMeter + 1)];
    paintText(x, 517, 265, "L " + formatDb(left.levelDb) + "  |  R " + formatDb(right.levelDb), 9,
              kColorTextSecondary, TextAlign::kLeft);
    // This takes the larger peak hold. A tie, or NaN on either side, picks the left value.
    const double peak = right.peakHoldDb > left.peakHoldDb ? right.peakHoldDb : left.peakHoldDb;
    paintText(x + 269, 517, 100, "PEAK " + formatDb(peak), 9, color, TextAlign::kRight);
}

void DashboardPainter::paintStatusRow(double y, const char* label, const char* value, bool good, bool neutral) const {
    // neutral takes priority over good.
    const CColor lamp = neutral ? kColorTextSecondary : (good ? kColorGood : kColorWarning);
    context_.setFillColor(lamp);
    // The lamp is a 7-unit dot at design x 859, 4 units below the top of the row.
    context_.drawEllipse(viewRect(859, y + 4, 7, 7), kDrawFilled);
    paintText(873, y, 210, label, 9, kColorText, TextAlign::kLeft);
    paintText(1090, y, 139, value, 10, lamp, TextAlign::kRight);
    // The row separator runs 21 units below the row top, from x 858 to x 1230.
    line(858, y + 21, 1230, y + 21, kColorBorder, 0.5);
}

void DashboardPainter::paintLogoMark(double x, double y, double w, double h, bool thinLines, bool animated) const {
    // When animated, p swings between 0.974 and 1.026. It scales the filled core and the inner
    // dot, whose top-left corners stay fixed, so they grow right and down.
    const double p = animated ? 1.0 + 0.026 * std::sin(1.35 * animationPhase_) : 1.0;
    context_.setFrameColor(kColorLogoStroke);
    context_.setLineWidth((thinLines ? 1.5 : 2.0) * u_);
    context_.setFillColor(kColorLogoFill);
    context_.drawEllipse(viewRect(x + 0.18 * w, y + 0.16 * h, 0.46 * w * p, 0.60 * h * p), kDrawFilledAndStroked);
    // These two outline ellipses keep a fixed size whatever the phase.
    context_.drawEllipse(viewRect(x + 0.06 * w, y + 0.05 * h, 0.62 * w, 0.82 * h), kDrawStroked);
    context_.drawEllipse(viewRect(x + 0.02 * w, y + 0.32 * h, 0.84 * w, 0.24 * h), kDrawStroked);
    // The inner dot is filled in the stroke colour.
    context_.setFillColor(kColorLogoStroke);
    context_.drawEllipse(viewRect(x + 0.31 * w, y + 0.29 * h, 0.16 * w * p, 0.22 * h * p), kDrawFilled);
    // The static mark ends here. Only the animated form gets the orbiting dots.
    if (!animated) {
        return;
    }
    const double cx = x + 0.40 * w;
    const double cy = y + 0.46 * h;
    const double a = animationPhase_;
    // The first dot travels an ellipse with radii 0.43 w and 0.17 h. At phase 0 it sits at cx +
    // 0.43 w, cy.
    const double px1 = cx + 0.43 * w * std::cos(a);
    const double py1 = cy + 0.17 * h * std::sin(a);
    context_.setFillColor(kColorLogoDot);
    context_.drawEllipse(viewRect(px1 - 3, py1 - 3, 6, 6), kDrawFilled);
    // The second dot runs half a turn behind on a different ellipse, and it is smaller and dimmer.
    const double px2 = cx + 0.34 * w * std::cos(a + std::numbers::pi);
    const double py2 = cy + 0.24 * h * std::sin(a + std::numbers::pi);
    context_.setFillColor(kColorLogoDotDim);
    context_.drawEllipse(viewRect(px2 - 2.2, py2 - 2.2, 4.4, 4.4), kDrawFilled);
}

void DashboardPainter::fillEllipse(double x, double y, double w, double h, const CColor& color) const {
    // The fill colour stays set on the context after this call.
    context_.setFillColor(color);
    context_.drawEllipse(viewRect(x, y, w, h), kDrawFilled);
}

}  // namespace CorvelRimo
