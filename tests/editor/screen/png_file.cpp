/*
 * Writes an Image to disk as a PNG. Its pixel vector is wrapped in a WIC bitmap as it lies in
 * memory, and that bitmap goes to the toolkit's PNG writer.
 */
#include "png_file.h"

#include "vstgui/win32/bitmap_surface.h"
#include "vstgui/win32/com_ptr.h"
#include "vstgui/win32/d2d_factories.h"

namespace corvel::test {

bool savePng(const Image& image, const std::filesystem::path& path) {
    IWICImagingFactory* wic = VSTGUI::win32::wicFactory();
    const auto width = static_cast<UINT>(image.width);
    const auto height = static_cast<UINT>(image.height);
    // The vector must hold exactly width × height words, so the buffer size passed to WIC matches
    // the bitmap.
    if (!wic || width == 0 || height == 0 || image.pixels.size() != static_cast<size_t>(width) * height) {
        return false;
    }
    // Opaque pixels: premultiplied or not, the bytes are the same.
    VSTGUI::win32::ComPtr<IWICBitmap> bitmap;
    // On this little-endian platform each 0xAARRGGBB word lies in memory as B, G, R, A, which is
    // the 32bppPBGRA layout. The stride is 4 bytes a pixel.
    if (FAILED(wic->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppPBGRA, width * 4,
                                           static_cast<UINT>(image.pixels.size() * 4),
                                           reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(image.pixels.data())),
                                           bitmap.put()))) {
        return false;
    }
    return VSTGUI::win32::savePng(bitmap.get(), path.wstring());
}

}  // namespace corvel::test
