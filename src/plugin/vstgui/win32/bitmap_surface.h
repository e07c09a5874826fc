// An off-screen Direct2D target on a WIC bitmap: paints without a window and saves
// the picture as PNG.
#pragma once

#include "../cdrawcontext.h"
#include "com_ptr.h"
#include "d2d_resource_cache.h"

#include <d2d1.h>
#include <wincodec.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VSTGUI::win32 {

class BitmapSurface {
public:
    BitmapSurface(uint32_t width, uint32_t height);

    bool valid() const { return static_cast<bool>(target_); }
    // One paint pass into the bitmap (cleared to transparent first).
    bool paint(const std::function<void(CDrawContext&)>& painter, double zoom = 1.0);
    bool savePng(const std::wstring& path) const;
    // The pixels row by row, premultiplied BGRA in one 32-bit value each (empty on failure).
    std::vector<uint32_t> pixels() const;

private:
    ComPtr<IWICBitmap> bitmap_;
    ComPtr<ID2D1RenderTarget> target_;
    DrawResourceCache resources_;
};

// Encodes a WIC bitmap (premultiplied BGRA) as a PNG file.
bool savePng(IWICBitmapSource* source, const std::wstring& path);

}  // namespace VSTGUI::win32
