// CDrawContext on a Direct2D render target (window or bitmap), text through DirectWrite.
// One context serves one paint pass between BeginDraw and EndDraw.
#pragma once

#include "../cdrawcontext.h"
#include "com_ptr.h"

#include <d2d1.h>
#include <dwrite.h>

#include <string>
#include <vector>

namespace VSTGUI::win32 {

// DirectWrite text formats by face, size and style; a window keeps one across its paints.
class TextFormatCache {
public:
    IDWriteTextFormat* get(const CFontDesc& font);

private:
    struct Entry {
        std::string name;
        double size;
        int32_t style;
        ComPtr<IDWriteTextFormat> format;
    };
    std::vector<Entry> entries_;
};

class D2DDrawContext : public CDrawContext {
public:
    // zoom scales every coordinate from frame units to render-target pixels. Without a
    // cache the context keeps its text formats for its own lifetime.
    D2DDrawContext(ID2D1RenderTarget* target, double zoom, TextFormatCache* formats = nullptr);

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
    ID2D1RenderTarget* target_;
    double zoom_;
    ComPtr<ID2D1SolidColorBrush> brush_;
    TextFormatCache ownFormats_;
    TextFormatCache* formats_;
    std::wstring textBuffer_;
};

}  // namespace VSTGUI::win32
