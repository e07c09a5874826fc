// The dashboard's drawing primitives. Every position and size is in design units of the
// 1260 x 760 design space; the painter scales positions by the x and y factors and line
// widths, radii and font sizes by the smaller of the two.
#pragma once

#include "dashboard_model.h"
#include "vstgui/cdrawcontext.h"

#include <array>
#include <string>

namespace CorvelRimo {

enum class TextAlign { kLeft = 0, kCentre = 1, kRight = 2 };

struct DesignBox {
    double x, y, w, h;
};

class DashboardPainter {
public:
    DashboardPainter(VSTGUI::CDrawContext& context, double scaleX, double scaleY,
                     const std::array<LevelMeterState, 4>& meters, double animationPhase);

    double uniformScale() const { return u_; }
    VSTGUI::CDrawContext& context() const { return context_; }
    // A design box in view pixels.
    VSTGUI::CRect viewRect(double x, double y, double w, double h) const;

    // lineWidth is in view pixels already.
    static void paintLine(VSTGUI::CDrawContext& context, double x1, double y1, double x2, double y2,
                          const VSTGUI::CColor& color, double lineWidth, double scaleX, double scaleY);
    void line(double x1, double y1, double x2, double y2, const VSTGUI::CColor& color, double designWidth) const;

    void paintRoundedRect(double x, double y, double w, double h, const VSTGUI::CColor& fill,
                          const VSTGUI::CColor& stroke, double radius) const;
    void paintText(double x, double y, double w, const std::string& text, double size, const VSTGUI::CColor& color,
                   TextAlign align) const;
    void paintPanel(double x, double y, double w, double h, const char* title, const char* caption) const;
    void paintButton(const DesignBox& rect, const char* label, bool selected) const;
    void paintValueBox(double x, double y, double w, const char* label, const std::string& value) const;
    void paintKnobArc(const KnobSpec& knob, double endAngle, const VSTGUI::CColor& color) const;
    void paintMeterGroup(double x, const char* title, int firstMeter, const VSTGUI::CColor& color) const;
    void paintStatusRow(double y, const char* label, const char* value, bool good, bool neutral) const;
    void paintLogoMark(double x, double y, double w, double h, bool thinLines, bool animated) const;
    // A filled ellipse in a design box, straight on the context.
    void fillEllipse(double x, double y, double w, double h, const VSTGUI::CColor& color) const;

private:
    VSTGUI::CDrawContext& context_;
    double sx_;
    double sy_;
    double u_;
    const std::array<LevelMeterState, 4>& meters_;
    double animationPhase_;
};

struct MeterScaleLabel {
    double db;
    const char* text;
};

// The labels under the meter segments, each centred at its value on the segment scale.
inline constexpr std::array<MeterScaleLabel, 5> kMeterScaleLabels = {{
    {-48.0, "-48"},
    {-24.0, "-24"},
    {-12.0, "-12"},
    {-6.0, "-6"},
    {0.0, "0"},
}};

}  // namespace CorvelRimo
