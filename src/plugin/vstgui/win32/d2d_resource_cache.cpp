/*
 * Caches DirectWrite text formats and layouts and Direct2D path geometries from one paint pass to
 * the next, so repeated frames do not rebuild them. Each draw context calls beginPass when it
 * starts. Layouts and geometries record the pass of their last use, and beginPass drops those the
 * pass just ended did not use. Formats are kept in a list that is scanned in order and cleared,
 * with every layout, when it reaches kMaxCachedFormats. Pointers handed out stay owned by the
 * cache and are valid until their entry is dropped.
 */
#include "d2d_resource_cache.h"

#include "d2d_factories.h"

#include <windows.h>

#include <cstring>
#include <functional>

namespace VSTGUI::win32 {

namespace {

// Formats are few (one per font size in use); many sizes mean the window was resized often.
constexpr size_t kMaxCachedFormats = 64;

D2D1_POINT_2F pt(const CPoint& p) { return {static_cast<FLOAT>(p.x), static_cast<FLOAT>(p.y)}; }

// Mixes value into seed so that both the values and their order change the result.
void hashCombine(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Removes each entry whose last use is older than pass; at pass 5 an entry last used in 4 goes and
// one used in 5 stays.
template <typename Map>
void dropUnusedSince(Map& map, uint64_t pass) {
    for (auto it = map.begin(); it != map.end();) {
        // erase returns the following iterator, so no entry is skipped.
        it = it->second.lastPass < pass ? map.erase(it) : std::next(it);
    }
}

ComPtr<ID2D1PathGeometry> buildGeometry(const std::vector<CGraphicsPath::Element>& elements, D2D1_FILL_MODE fillMode) {
    ID2D1Factory* factory = d2dFactory();
    ComPtr<ID2D1PathGeometry> geometry;
    if (!factory || FAILED(factory->CreatePathGeometry(geometry.put()))) {
        return {};
    }
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(geometry->Open(sink.put()))) {
        return {};
    }
    sink->SetFillMode(fillMode);
    // A new subpath ends an open figure, and a figure still open at the end is ended open. So each
    // BeginFigure gets its EndFigure.
    bool figureOpen = false;
    for (const CGraphicsPath::Element& e : elements) {
        switch (e.kind) {
        case CGraphicsPath::Element::kBeginSubpath:
            if (figureOpen) {
                sink->EndFigure(D2D1_FIGURE_END_OPEN);
            }
            // Figures begin filled, so one geometry serves both filling and stroking.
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
    // Close reports errors in the figures; on failure no geometry is returned and nothing is
    // cached.
    if (FAILED(sink->Close())) {
        return {};
    }
    return geometry;
}

}  // namespace

size_t DrawResourceCache::LayoutKeyHash::operator()(const LayoutKey& key) const {
    // The format is hashed by pointer, so the same text with a newly made format gets a new entry.
    size_t seed = std::hash<std::wstring>{}(key.text);
    hashCombine(seed, std::hash<const void*>{}(key.format));
    hashCombine(seed, std::hash<float>{}(key.width));
    hashCombine(seed, std::hash<float>{}(key.height));
    hashCombine(seed, static_cast<size_t>(key.alignment));
    return seed;
}

bool DrawResourceCache::GeometryKey::operator==(const GeometryKey& other) const {
    // Kind and all three point slots are compared, including unused ones, the same fields the hash
    // reads.
    if (fillMode != other.fillMode || elements.size() != other.elements.size()) {
        return false;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const CGraphicsPath::Element& a = elements[i];
        const CGraphicsPath::Element& b = other.elements[i];
        if (a.kind != b.kind || !(a.points[0] == b.points[0]) || !(a.points[1] == b.points[1]) ||
            !(a.points[2] == b.points[2])) {
            return false;
        }
    }
    return true;
}

size_t DrawResourceCache::GeometryKeyHash::operator()(const GeometryKey& key) const {
    // Exact coordinates feed the hash, so the same shape at another position or size gets its own
    // entry.
    size_t seed = static_cast<size_t>(key.fillMode);
    for (const CGraphicsPath::Element& e : key.elements) {
        hashCombine(seed, static_cast<size_t>(e.kind));
        for (const CPoint& p : e.points) {
            hashCombine(seed, std::hash<double>{}(p.x));
            hashCombine(seed, std::hash<double>{}(p.y));
        }
    }
    return seed;
}

void DrawResourceCache::beginPass() {
    // The first pass has nothing to drop. Later, with pass_ at 3, entries whose last use is below
    // 3 are removed and pass_ becomes 4.
    if (pass_ > 0) {
        dropUnusedSince(layouts_, pass_);
        dropUnusedSince(geometries_, pass_);
    }
    ++pass_;
}

IDWriteTextFormat* DrawResourceCache::textFormat(const CFontDesc& font) {
    // Linear scan; a format matches on size, style and name together.
    for (const FormatEntry& cached : formats_) {
        if (cached.size == font.getSize() && cached.style == font.getStyle() && cached.name == font.getName()) {
            return cached.format.get();
        }
    }
    IDWriteFactory* factory = dwriteFactory();
    // A size of zero or less, or NaN, gives no format.
    if (!factory || !(font.getSize() > 0)) {
        return nullptr;
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, font.getName().c_str(), -1, nullptr, 0);
    std::wstring family;
    // An empty or unconvertible name leaves the family name empty.
    if (length > 1) {
        family.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, font.getName().c_str(), -1, family.data(), length);
        family.resize(static_cast<size_t>(length - 1));
    }
    // Sizes change with every window size: start afresh rather than grow without end. The
    // layouts refer to their formats, so they go too.
    if (formats_.size() >= kMaxCachedFormats) {
        layouts_.clear();
        formats_.clear();
    }
    FormatEntry cached{font.getName(), font.getSize(), font.getStyle(), {}};
    // Only the bold and italic bits shape the format, though the whole style value keys the entry.
    const bool bold = (font.getStyle() & kBoldFace) != 0;
    const bool italic = (font.getStyle() & kItalicFace) != 0;
    if (FAILED(factory->CreateTextFormat(family.c_str(), nullptr,
                                         bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
                                         italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, static_cast<FLOAT>(font.getSize()), L"en-us",
                                         cached.format.put()))) {
        return nullptr;
    }
    // No wrapping and centred paragraphs keep a string on one line, centred in the box height.
    cached.format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    cached.format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    formats_.push_back(std::move(cached));
    return formats_.back().format.get();
}

IDWriteTextLayout* DrawResourceCache::textLayout(const std::wstring& text, IDWriteTextFormat* format, float width,
                                                 float height, DWRITE_TEXT_ALIGNMENT alignment) {
    IDWriteFactory* factory = dwriteFactory();
    if (!factory || !format) {
        return nullptr;
    }
    LayoutKey key{text, format, width, height, alignment};
    if (auto it = layouts_.find(key); it != layouts_.end()) {
        // A hit marks the entry as used in this pass, so the next beginPass keeps it.
        it->second.lastPass = pass_;
        return it->second.resource.get();
    }
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()), format, width, height,
                                         layout.put()))) {
        return nullptr;
    }
    layout->SetTextAlignment(alignment);
    // The raw pointer is taken before the owner moves into the map; the map keeps the reference.
    IDWriteTextLayout* result = layout.get();
    layouts_.emplace(std::move(key), Cached<IDWriteTextLayout>{std::move(layout), pass_});
    return result;
}

ID2D1PathGeometry* DrawResourceCache::pathGeometry(const std::vector<CGraphicsPath::Element>& elements,
                                                   D2D1_FILL_MODE fillMode) {
    GeometryKey key{elements, fillMode};
    if (auto it = geometries_.find(key); it != geometries_.end()) {
        // Marking the use keeps the geometry alive through the next beginPass.
        it->second.lastPass = pass_;
        return it->second.resource.get();
    }
    ComPtr<ID2D1PathGeometry> geometry = buildGeometry(elements, fillMode);
    if (!geometry) {
        return nullptr;
    }
    ID2D1PathGeometry* result = geometry.get();
    geometries_.emplace(std::move(key), Cached<ID2D1PathGeometry>{std::move(geometry), pass_});
    return result;
}

}  // namespace VSTGUI::win32
