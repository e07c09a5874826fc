// The drawing interface of a view: state (colours, line width, font, draw mode, origin)
// plus the primitives a back end implements. Coordinates are view coordinates; the
// context adds its origin (the drawn view's offset inside the frame).
#pragma once

#include "ccolor.h"
#include "cfont.h"
#include "cgraphicspath.h"
#include "crect.h"

namespace VSTGUI {

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };
enum CDrawModeFlags : uint32_t { kAliasing = 0, kAntiAliasing = 1 };

class CDrawMode {
public:
    constexpr CDrawMode(uint32_t mode = kAliasing) : mode_(mode) {}
    constexpr uint32_t modeIgnoringIntegralMode() const { return mode_; }
    constexpr bool operator==(const CDrawMode&) const = default;

private:
    uint32_t mode_;
};

class CDrawContext : public CBaseObject {
public:
    enum PathDrawMode { kPathFilled, kPathFilledEvenOdd, kPathStroked };

    CDrawContext();

    void setDrawMode(CDrawMode mode) { drawMode_ = mode; }
    CDrawMode getDrawMode() const { return drawMode_; }
    void setFrameColor(const CColor& color) { frameColor_ = color; }
    const CColor& getFrameColor() const { return frameColor_; }
    void setFillColor(const CColor& color) { fillColor_ = color; }
    const CColor& getFillColor() const { return fillColor_; }
    void setLineWidth(CCoord width) { lineWidth_ = width; }
    CCoord getLineWidth() const { return lineWidth_; }
    void setFontColor(const CColor& color) { fontColor_ = color; }
    const CColor& getFontColor() const { return fontColor_; }

    // size 0 keeps the font's own size, style -1 keeps its style.
    void setFont(const CFontRef font, const CCoord& size = 0, const int32_t& style = -1);
    CFontRef getFont() const { return font_.get(); }

    // Where view coordinate (0, 0) lies in the context.
    void setOffset(const CPoint& offset);
    const CPoint& getOffset() const { return offset_; }

    virtual void drawLine(const CPoint& start, const CPoint& end) = 0;
    virtual void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
    virtual void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
    virtual void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                            bool antialias = true) = 0;

    // The caller owns the returned path (forget() it); null when the back end has none.
    virtual CGraphicsPath* createGraphicsPath() { return new CGraphicsPath; }
    virtual void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled) = 0;

protected:
    virtual void offsetChanged() {}

private:
    CDrawMode drawMode_;
    CColor frameColor_ = kBlackCColor;
    CColor fillColor_ = kWhiteCColor;
    CColor fontColor_ = kBlackCColor;
    CCoord lineWidth_ = 1;
    SharedPointer<CFontDesc> font_;
    CPoint offset_;
};

}  // namespace VSTGUI
