// Device-independent Direct2D and DirectWrite resources that a window keeps across its
// paints: text formats, text layouts and path geometries. A dashboard pass draws the same
// texts and shapes every 33 ms, and building them anew each time costs more than drawing.
#pragma once

#include "../cfont.h"
#include "../cgraphicspath.h"
#include "com_ptr.h"

#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace VSTGUI::win32 {

class DrawResourceCache {
public:
    // Starts a paint pass: what the pass before the last one used and the last did not
    // is dropped, so the cache holds the working set of one pass.
    void beginPass();

    IDWriteTextFormat* textFormat(const CFontDesc& font);
    // A layout of text in a box of width x height with the alignment given (the format's
    // other properties as they were when it was made).
    IDWriteTextLayout* textLayout(const std::wstring& text, IDWriteTextFormat* format, float width, float height,
                                  DWRITE_TEXT_ALIGNMENT alignment);
    // The path as a closed Direct2D geometry.
    ID2D1PathGeometry* pathGeometry(const std::vector<CGraphicsPath::Element>& elements, D2D1_FILL_MODE fillMode);

private:
    struct FormatEntry {
        std::string name;
        double size;
        int32_t style;
        ComPtr<IDWriteTextFormat> format;
    };
    struct LayoutKey {
        std::wstring text;
        IDWriteTextFormat* format;
        float width;
        float height;
        DWRITE_TEXT_ALIGNMENT alignment;
        bool operator==(const LayoutKey&) const = default;
    };
    struct LayoutKeyHash {
        size_t operator()(const LayoutKey& key) const;
    };
    struct GeometryKey {
        std::vector<CGraphicsPath::Element> elements;
        D2D1_FILL_MODE fillMode;
        bool operator==(const GeometryKey& other) const;
    };
    struct GeometryKeyHash {
        size_t operator()(const GeometryKey& key) const;
    };
    template <typename T>
    struct Cached {
        ComPtr<T> resource;
        uint64_t lastPass;
    };

    std::vector<FormatEntry> formats_;
    std::unordered_map<LayoutKey, Cached<IDWriteTextLayout>, LayoutKeyHash> layouts_;
    std::unordered_map<GeometryKey, Cached<ID2D1PathGeometry>, GeometryKeyHash> geometries_;
    uint64_t pass_ = 0;
};

}  // namespace VSTGUI::win32
