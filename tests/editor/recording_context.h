// A draw context that records every drawing call with the state it was drawn with, so a
// test can check what one paint pass of a view draws.
#pragma once

#include "vstgui/cdrawcontext.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace corvel::test {

struct DrawOp {
    enum Kind { kLine, kRect, kEllipse, kPath, kText };
    Kind kind;
    VSTGUI::CRect rect;  // rect, ellipse box, text box
    VSTGUI::CPoint from;
    VSTGUI::CPoint to;
    VSTGUI::CDrawStyle style = VSTGUI::kDrawStroked;
    VSTGUI::CDrawContext::PathDrawMode pathMode = VSTGUI::CDrawContext::kPathFilled;
    std::vector<VSTGUI::CGraphicsPath::Element> path;
    VSTGUI::CColor frameColor;
    VSTGUI::CColor fillColor;
    VSTGUI::CColor fontColor;
    double lineWidth = 0;
    double fontSize = 0;
    std::string fontName;
    std::string text;
    VSTGUI::CHoriTxtAlign align = VSTGUI::kLeftText;
    bool antiAliased = false;
};

class RecordingContext : public VSTGUI::CDrawContext {
public:
    bool pathsAvailable = true;
    std::vector<DrawOp> ops;

    RecordingContext() = default;
    // Moves the recording only; the drawing state starts fresh.
    RecordingContext(RecordingContext&& other) noexcept
        : pathsAvailable(other.pathsAvailable), ops(std::move(other.ops)) {}

    void drawLine(const VSTGUI::CPoint& start, const VSTGUI::CPoint& end) override {
        DrawOp op = base(DrawOp::kLine);
        op.from = start;
        op.to = end;
        ops.push_back(op);
    }
    void drawRect(const VSTGUI::CRect& rect, const VSTGUI::CDrawStyle style) override {
        DrawOp op = base(DrawOp::kRect);
        op.rect = rect;
        op.style = style;
        ops.push_back(op);
    }
    void drawEllipse(const VSTGUI::CRect& rect, const VSTGUI::CDrawStyle style) override {
        DrawOp op = base(DrawOp::kEllipse);
        op.rect = rect;
        op.style = style;
        ops.push_back(op);
    }
    void drawString(VSTGUI::UTF8StringPtr string, const VSTGUI::CRect& rect, const VSTGUI::CHoriTxtAlign align,
                    bool) override {
        DrawOp op = base(DrawOp::kText);
        op.rect = rect;
        op.text = string ? string : "";
        op.align = align;
        ops.push_back(op);
    }
    VSTGUI::CGraphicsPath* createGraphicsPath() override {
        return pathsAvailable ? VSTGUI::CDrawContext::createGraphicsPath() : nullptr;
    }
    void drawGraphicsPath(VSTGUI::CGraphicsPath* path, PathDrawMode mode) override {
        DrawOp op = base(DrawOp::kPath);
        op.pathMode = mode;
        op.path = path->getElements();
        ops.push_back(op);
    }

    // Every text op with exactly this text.
    std::vector<const DrawOp*> texts(const std::string& text) const {
        std::vector<const DrawOp*> found;
        for (const DrawOp& op : ops) {
            if (op.kind == DrawOp::kText && op.text == text) {
                found.push_back(&op);
            }
        }
        return found;
    }
    // The single text op with this text; null when there is none or more than one.
    const DrawOp* text(const std::string& text) const {
        const auto found = texts(text);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The text op whose box starts at this design position (at scale 1).
    const DrawOp* textAt(double x, double y) const {
        for (const DrawOp& op : ops) {
            if (op.kind == DrawOp::kText && std::abs(op.rect.left - x) < 1e-6 && std::abs(op.rect.top - y) < 1e-6) {
                return &op;
            }
        }
        return nullptr;
    }
    size_t count(DrawOp::Kind kind) const {
        size_t n = 0;
        for (const DrawOp& op : ops) {
            n += op.kind == kind ? 1 : 0;
        }
        return n;
    }

private:
    DrawOp base(DrawOp::Kind kind) const {
        DrawOp op{};
        op.kind = kind;
        op.frameColor = getFrameColor();
        op.fillColor = getFillColor();
        op.fontColor = getFontColor();
        op.lineWidth = getLineWidth();
        if (getFont()) {
            op.fontSize = getFont()->getSize();
            op.fontName = getFont()->getName();
        }
        op.antiAliased = getDrawMode().modeIgnoringIntegralMode() == VSTGUI::kAntiAliasing;
        return op;
    }
};

}  // namespace corvel::test
