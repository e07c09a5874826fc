// CDrawContext on a Direct2D render target (window or bitmap), text through DirectWrite.
// One context serves one paint pass between BeginDraw and EndDraw.
#pragma once

#include "../cdrawcontext.h"
#include "com_ptr.h"
#include "d2d_resource_cache.h"

#include <d2d1.h>
#include <dwrite.h>

#include <string>
#include <vector>

namespace VSTGUI::win32 {

class D2DDrawContext : public CDrawContext {
public:
    // zoom scales every coordinate from frame units to render-target pixels. Without a
    // cache the context keeps its text formats, layouts and geometries for its own lifetime.
    D2DDrawContext(ID2D1RenderTarget* target, double zoom, DrawResourceCache* resources = nullptr);
    // Draws what is still held back (see flushFills).
    ~D2DDrawContext() override;

    void drawLine(const CPoint& start, const CPoint& end) override;
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign = kCenterText,
                    bool antialias = true) override;
    void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled) override;

protected:
    void offsetChanged() override;

private:
    ID2D1SolidColorBrush* brush(const CColor& color);
    void applyAntialiasing();
    void setAntialiasing(D2D1_ANTIALIAS_MODE mode);
    void setTextAntialiasing(bool antialias);
    // Runs of filled rectangles in one colour (meter segments) are held back and filled as
    // one geometry: each fill call costs a buffer upload and a draw on some back ends.
    void flushFills();
    ID2D1RenderTarget* target_;
    double zoom_;
    ComPtr<ID2D1SolidColorBrush> brush_;
    DrawResourceCache ownResources_;
    DrawResourceCache* resources_;
    // What the target was last set to in this pass (-1: not yet).
    int antialiasMode_ = -1;
    int textAntialiasMode_ = -1;
    std::wstring textBuffer_;
    std::vector<D2D1_RECT_F> pendingFills_;
    CColor pendingFillColor_;
    D2D1_ANTIALIAS_MODE pendingAntialias_ = D2D1_ANTIALIAS_MODE_PER_PRIMITIVE;
    std::vector<CGraphicsPath::Element> fillFigures_;
};

}  // namespace VSTGUI::win32
