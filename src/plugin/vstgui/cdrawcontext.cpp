/*
 * Holds the draw context's font: it starts on the shared system font, and setFont either shares
 * the given font or creates a new description when a size or style is overridden.
 */
#include "cdrawcontext.h"

namespace VSTGUI {

namespace {
// Its initial count of 1 is never forgotten, so it is never deleted.
CFontDesc gSystemFont("Arial", 12);
}

// Never released: gSystemFont keeps its own first reference.
const CFontRef kSystemFont = &gSystemFont;

CDrawContext::CDrawContext() : font_(kSystemFont, false) {}

void CDrawContext::setFont(const CFontRef font, const CCoord& size, const int32_t& style) {
    if (!font) {
        return;
    }
    // With both defaults, the given font is shared and an extra reference is taken.
    if (size == 0 && style == -1) {
        font_ = SharedPointer<CFontDesc>(font, false);
        return;
    }
    // The SharedPointer adopts the new description's initial reference.
    font_ = SharedPointer<CFontDesc>(
        new CFontDesc(font->getName().c_str(), size == 0 ? font->getSize() : size,
                      style == -1 ? font->getStyle() : style));
}

void CDrawContext::setOffset(const CPoint& offset) {
    offset_ = offset;
    offsetChanged();
}

}  // namespace VSTGUI
