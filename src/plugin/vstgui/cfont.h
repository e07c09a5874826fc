// Font description: face, size in pixels and style bits.
#pragma once

#include "cbaseobject.h"

#include <string>

namespace VSTGUI {

enum CTxtFace : int32_t {
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
};

class CFontDesc : public CBaseObject {
public:
    CFontDesc(UTF8StringPtr name, CCoord size, int32_t style = kNormalFace)
        : name_(name ? name : ""), size_(size), style_(style) {}

    const std::string& getName() const { return name_; }
    CCoord getSize() const { return size_; }
    int32_t getStyle() const { return style_; }

private:
    std::string name_;
    CCoord size_;
    int32_t style_;
};

using CFontRef = CFontDesc*;

// The standard font: "Arial", 12 pixels. Lives for the whole module.
extern const CFontRef kSystemFont;

}  // namespace VSTGUI
