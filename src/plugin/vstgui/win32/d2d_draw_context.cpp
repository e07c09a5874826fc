/*
 * Carries out the toolkit's drawing calls on a Direct2D render target. Coordinates stay in frame
 * units, and offsetChanged sets a transform that adds the context offset and scales by the zoom.
 * Filled rectangles are queued in pendingFills_ and drawn by flushFills. Each other draw call,
 * each offset change and the destructor run flushFills first, so the painting order is kept.
 * Antialias modes reach the target only when they change. Text formats, layouts and geometries
 * come from a DrawResourceCache, the caller's or the context's own.
 */
#include "d2d_draw_context.h"

#include <windows.h>

namespace VSTGUI::win32 {

namespace {

D2D1_POINT_2F pt(const CPoint& p) { return {static_cast<FLOAT>(p.x), static_cast<FLOAT>(p.y)}; }

D2D1_RECT_F rc(const CRect& r) {
    return {static_cast<FLOAT>(r.left), static_cast<FLOAT>(r.top), static_cast<FLOAT>(r.right),
            static_cast<FLOAT>(r.bottom)};
}

D2D1_COLOR_F toD2D(const CColor& c) {
    // Channels of 0..255 become floats of 0..1; e.g. alpha 255 gives 1.0 and 51 gives 0.2.
    return {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

D2D1_ELLIPSE ellipseIn(const CRect& r) {
    const CPoint c = r.getCenter();
    // Centre and half sizes: the rect 10,20,50,40 gives centre (30,30) and radii 20 and 10.
    return {pt(c), static_cast<FLOAT>(r.getWidth() / 2), static_cast<FLOAT>(r.getHeight() / 2)};
}

std::wstring& widen(UTF8StringPtr text, std::wstring& out) {
    out.clear();
    // The first call asks for the length including the terminator, e.g. 4 for "abc". A result of 1
    // (empty text) or 0 (error) leaves out empty, and the last resize drops the terminator.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length > 1) {
        out.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
        out.resize(static_cast<size_t>(length - 1));
    }
    return out;
}

D2D1_ANTIALIAS_MODE antialiasModeOf(CDrawMode mode) {
    // Only the plain antialiasing mode turns on per-primitive antialiasing, whatever the integral
    // flag says.
    return mode.modeIgnoringIntegralMode() == kAntiAliasing ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE
                                                            : D2D1_ANTIALIAS_MODE_ALIASED;
}

}  // namespace

D2DDrawContext::D2DDrawContext(ID2D1RenderTarget* target, double zoom, DrawResourceCache* resources)
    : target_(target), zoom_(zoom), resources_(resources ? resources : &ownResources_) {
    // Starting the pass first lets the cache drop entries the previous pass did not use before
    // this pass looks anything up.
    resources_->beginPass();
    // One brush is recoloured for each call. If it cannot be made, every draw call returns at
    // once.
    target_->CreateSolidColorBrush(toD2D(kBlackCColor), brush_.put());
    offsetChanged();
}

D2DDrawContext::~D2DDrawContext() { flushFills(); }

void D2DDrawContext::offsetChanged() {
    // Queued rectangles are in the old offset's coordinates, so they must be drawn before the
    // transform changes.
    flushFills();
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

void D2DDrawContext::applyAntialiasing() { setAntialiasing(antialiasModeOf(getDrawMode())); }

void D2DDrawContext::setAntialiasing(D2D1_ANTIALIAS_MODE mode) {
    // The starting value -1 matches no mode, so the first call in a pass always sets the target.
    if (antialiasMode_ != static_cast<int>(mode)) {
        target_->SetAntialiasMode(mode);
        antialiasMode_ = static_cast<int>(mode);
    }
}

void D2DDrawContext::setTextAntialiasing(bool antialias) {
    const D2D1_TEXT_ANTIALIAS_MODE mode =
        antialias ? D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE : D2D1_TEXT_ANTIALIAS_MODE_ALIASED;
    if (textAntialiasMode_ != static_cast<int>(mode)) {
        target_->SetTextAntialiasMode(mode);
        textAntialiasMode_ = static_cast<int>(mode);
    }
}

void D2DDrawContext::flushFills() {
    if (pendingFills_.empty()) {
        return;
    }
    setAntialiasing(pendingAntialias_);
    // A lone rectangle is filled directly, with no geometry to build.
    if (pendingFills_.size() == 1) {
        target_->FillRectangle(pendingFills_.front(), brush(pendingFillColor_));
    } else {
        // Several rectangles become closed subpaths of one path filled with winding, so overlaps
        // stay filled. The geometry is cached by its elements, so the same segments next frame
        // reuse it.
        fillFigures_.clear();
        const auto point = [](FLOAT x, FLOAT y) { return CPoint(x, y); };
        for (const D2D1_RECT_F& r : pendingFills_) {
            fillFigures_.push_back({CGraphicsPath::Element::kBeginSubpath, {point(r.left, r.top), {}, {}}});
            fillFigures_.push_back({CGraphicsPath::Element::kLine, {point(r.right, r.top), {}, {}}});
            fillFigures_.push_back({CGraphicsPath::Element::kLine, {point(r.right, r.bottom), {}, {}}});
            fillFigures_.push_back({CGraphicsPath::Element::kLine, {point(r.left, r.bottom), {}, {}}});
            fillFigures_.push_back({CGraphicsPath::Element::kCloseSubpath, {}});
        }
        if (ID2D1PathGeometry* geometry = resources_->pathGeometry(fillFigures_, D2D1_FILL_MODE_WINDING)) {
            target_->FillGeometry(geometry, brush(pendingFillColor_));
        }
    }
    // The queue empties even when the geometry could not be built, so those rectangles are
    // dropped.
    pendingFills_.clear();
}

void D2DDrawContext::drawLine(const CPoint& start, const CPoint& end) {
    if (!brush_) {
        return;
    }
    flushFills();
    applyAntialiasing();
    target_->DrawLine(pt(start), pt(end), brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
}

void D2DDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
    if (!brush_) {
        return;
    }
    const D2D1_ANTIALIAS_MODE antialias = antialiasModeOf(getDrawMode());
    // A new call ends the run when it is not a plain fill, or when its colour or antialias mode
    // differs from the queued ones.
    if (!pendingFills_.empty() &&
        (drawStyle != kDrawFilled || !(getFillColor() == pendingFillColor_) || antialias != pendingAntialias_)) {
        flushFills();
    }
    if (drawStyle == kDrawFilled) {
        // The fill is only recorded here and is drawn at the next flush.
        pendingFills_.push_back(rc(rect));
        pendingFillColor_ = getFillColor();
        pendingAntialias_ = antialias;
        return;
    }
    applyAntialiasing();
    // Stroked draws only the outline; filled-and-stroked fills first and then outlines in the
    // frame colour.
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
    flushFills();
    applyAntialiasing();
    const D2D1_ELLIPSE e = ellipseIn(rect);
    if (drawStyle != kDrawStroked) {
        target_->FillEllipse(e, brush(getFillColor()));
    }
    if (drawStyle != kDrawFilled) {
        target_->DrawEllipse(e, brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
    }
}

void D2DDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign, bool antialias) {
    if (!string || !brush_ || !getFont()) {
        return;
    }
    widen(string, textBuffer_);
    // Empty text or a failed conversion draws nothing.
    if (textBuffer_.empty()) {
        return;
    }
    flushFills();
    // What DrawText does, with the layout kept for the next pass.
    const D2D1_RECT_F box = rc(rect);
    // The layout's box is the rect's size and its origin is given to DrawTextLayout. Left maps to
    // leading, right to trailing, and any other value to centre; vertical centring comes from the
    // cached format.
    IDWriteTextLayout* layout = resources_->textLayout(
        textBuffer_, resources_->textFormat(*getFont()), box.right - box.left, box.bottom - box.top,
        hAlign == kLeftText    ? DWRITE_TEXT_ALIGNMENT_LEADING
        : hAlign == kRightText ? DWRITE_TEXT_ALIGNMENT_TRAILING
                               : DWRITE_TEXT_ALIGNMENT_CENTER);
    if (!layout) {
        return;
    }
    setTextAntialiasing(antialias);
    target_->DrawTextLayout({box.left, box.top}, layout, brush(getFontColor()), D2D1_DRAW_TEXT_OPTIONS_NONE);
}

void D2DDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode) {
    if (!path || path->isEmpty() || !brush_) {
        return;
    }
    flushFills();
    // Even-odd mode builds an alternate-fill geometry and each other mode builds a winding one.
    // The same cached geometry serves filling and stroking.
    ID2D1PathGeometry* geometry = resources_->pathGeometry(
        path->getElements(), mode == kPathFilledEvenOdd ? D2D1_FILL_MODE_ALTERNATE : D2D1_FILL_MODE_WINDING);
    if (!geometry) {
        return;
    }
    applyAntialiasing();
    // Only kPathStroked draws an outline in the frame colour; each other mode fills with the fill
    // colour.
    if (mode == kPathStroked) {
        target_->DrawGeometry(geometry, brush(getFrameColor()), static_cast<FLOAT>(getLineWidth()));
    } else {
        target_->FillGeometry(geometry, brush(getFillColor()));
    }
}

}  // namespace VSTGUI::win32
