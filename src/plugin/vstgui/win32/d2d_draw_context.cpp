#include "d2d_draw_context.h"

#include "d2d_factories.h"

#include <windows.h>

namespace VSTGUI::win32 {

namespace {

constexpr size_t kMaxCachedFormats = 64;

D2D1_POINT_2F pt(const CPoint& p) { return {static_cast<FLOAT>(p.x), static_cast<FLOAT>(p.y)}; }

D2D1_RECT_F rc(const CRect& r) {
    return {static_cast<FLOAT>(r.left), static_cast<FLOAT>(r.top), static_cast<FLOAT>(r.right),
            static_cast<FLOAT>(r.bottom)};
}

D2D1_COLOR_F toD2D(const CColor& c) {
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

D2D1_ELLIPSE ellipseIn(const CRect& r) {
    const CPoint c = r.getCenter();
    return {pt(c), static_cast<FLOAT>(r.getWidth() / 2), static_cast<FLOAT>(r.getHeight() / 2)};
}

std::wstring& widen(UTF8StringPtr text, std::wstring& out) {
    out.clear();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length > 1) {
        out.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
        out.resize(static_cast<size_t>(length - 1));
    }
    return out;
}

}  // namespace

D2DDrawContext::D2DDrawContext(ID2D1RenderTarget* target, double zoom, TextFormatCache* formats)
    : target_(target), zoom_(zoom), formats_(formats ? formats : &ownFormats_) {
    target_->CreateSolidColorBrush(toD2D(kBlackCColor), brush_.put());
    offsetChanged();
}

void D2DDrawContext::offsetChanged() {
    const CPoint& o = getOffset();
    const D2D1_MATRIX_3X2_F m{static_cast<FLOAT>(zoom_), 0, 0, static_cast<FLOAT>(zoom_),
                              static_cast<FLOAT>(o.x * zoom_), static_cast<FLOAT>(o.y * zoom_)};
    target_->SetTransform(&m);
}

ID2D1SolidColorBrush* D2DDrawContext::brush(const CColor& color) {
    if (brush_) {
        brush_->SetColor(toD2D(color));
    }
    return brush_.get();
}

void D2DDrawContext::applyAntialiasing() {
    target_->SetAntialiasMode(getDrawMode().modeIgnoringIntegralMode() == kAntiAliasing
                                  ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE
                                  : D2D1_ANTIALIAS_MODE_ALIASED);
}

void D2DDrawContext::drawLine(const CPoint& start, const CPoint& end) {
    if (!brush_) {
        return;
    }
    applyAntialiasing();
    target_->DrawLine(pt(start), pt(end), brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
}

void D2DDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
    if (!brush_) {
        return;
    }
    applyAntialiasing();
    if (drawStyle != kDrawStroked) {
        target_->FillRectangle(rc(rect), brush(getFillColor()));
    }
    if (drawStyle != kDrawFilled) {
        target_->DrawRectangle(rc(rect), brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
    }
}

void D2DDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
    if (!brush_) {
        return;
    }
    applyAntialiasing();
    const D2D1_ELLIPSE e = ellipseIn(rect);
    if (drawStyle != kDrawStroked) {
        target_->FillEllipse(e, brush(getFillColor()));
    }
    if (drawStyle != kDrawFilled) {
        target_->DrawEllipse(e, brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
    }
}

IDWriteTextFormat* TextFormatCache::get(const CFontDesc& font) {
    for (const Entry& cached : entries_) {
        if (cached.size == font.getSize() && cached.style == font.getStyle() && cached.name == font.getName()) {
            return cached.format.get();
        }
    }
    IDWriteFactory* factory = dwriteFactory();
    if (!factory || !(font.getSize() > 0)) {
        return nullptr;
    }
    std::wstring family;
    widen(font.getName().c_str(), family);
    // Sizes change with every window size: start afresh rather than grow without end.
    if (entries_.size() >= kMaxCachedFormats) {
        entries_.clear();
    }
    Entry cached{font.getName(), font.getSize(), font.getStyle(), {}};
    const bool bold = (font.getStyle() & kBoldFace) != 0;
    const bool italic = (font.getStyle() & kItalicFace) != 0;
    if (FAILED(factory->CreateTextFormat(family.c_str(), nullptr,
                                         bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                                         italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, static_cast<FLOAT>(font.getSize()), L"en-us",
                                         cached.format.put()))) {
        return nullptr;
    }
    cached.format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    cached.format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    entries_.push_back(std::move(cached));
    return entries_.back().format.get();
}

void D2DDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign, bool antialias) {
    if (!string || !brush_ || !getFont()) {
        return;
    }
    IDWriteTextFormat* format = formats_->get(*getFont());
    if (!format) {
        return;
    }
    widen(string, textBuffer_);
    if (textBuffer_.empty()) {
        return;
    }
    format->SetTextAlignment(hAlign == kLeftText    ? DWRITE_TEXT_ALIGNMENT_LEADING
                             : hAlign == kRightText ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                    : DWRITE_TEXT_ALIGNMENT_CENTER);
    target_->SetTextAntialiasMode(antialias ? D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE : D2D1_TEXT_ANTIALIAS_MODE_ALIASED);
    target_->DrawText(textBuffer_.c_str(), static_cast<UINT32>(textBuffer_.size()), format, rc(rect),
                      brush(getFontColor()), D2D1_DRAW_TEXT_OPTIONS_NONE);
}

void D2DDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode) {
    ID2D1Factory* factory = d2dFactory();
    if (!path || path->isEmpty() || !factory || !brush_) {
        return;
    }
    ComPtr<ID2D1PathGeometry> geometry;
    if (FAILED(factory->CreatePathGeometry(geometry.put()))) {
        return;
    }
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(geometry->Open(sink.put()))) {
        return;
    }
    sink->SetFillMode(mode == kPathFilledEvenOdd ? D2D1_FILL_MODE_ALTERNATE : D2D1_FILL_MODE_WINDING);
    bool figureOpen = false;
    for (const CGraphicsPath::Element& e : path->getElements()) {
        switch (e.kind) {
        case CGraphicsPath::Element::kBeginSubpath:
            if (figureOpen) {
                sink->EndFigure(D2D1_FIGURE_END_OPEN);
            }
            sink->BeginFigure(pt(e.points[0]), D2D1_FIGURE_BEGIN_FILLED);
            figureOpen = true;
            break;
        case CGraphicsPath::Element::kLine:
            sink->AddLine(pt(e.points[0]));
            break;
        case CGraphicsPath::Element::kBezier: {
            const D2D1_BEZIER_SEGMENT segment{pt(e.points[0]), pt(e.points[1]), pt(e.points[2])};
            sink->AddBezier(&segment);
            break;
        }
        case CGraphicsPath::Element::kCloseSubpath:
            if (figureOpen) {
                sink->EndFigure(D2D1_FIGURE_END_CLOSED);
                figureOpen = false;
            }
            break;
        }
    }
    if (figureOpen) {
        sink->EndFigure(D2D1_FIGURE_END_OPEN);
    }
    if (FAILED(sink->Close())) {
        return;
    }
    applyAntialiasing();
    if (mode == kPathStroked) {
        target_->DrawGeometry(geometry.get(), brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
    } else {
        target_->FillGeometry(geometry.get(), brush(getFillColor()));
    }
}

}  // namespace VSTGUI::win32
