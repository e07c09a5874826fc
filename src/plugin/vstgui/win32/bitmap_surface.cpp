/*
 * Renders into memory. The constructor makes a premultiplied BGRA WIC bitmap and a Direct2D render
 * target on it. paint runs one draw pass through a D2DDrawContext, and savePng and pixels read the
 * result back. The resource cache is a member, so the text layouts and geometries of one paint are
 * reused by the next. When a factory is missing, a size is zero or creation fails, the target
 * stays empty, valid() is false and paint returns false.
 */
#include "bitmap_surface.h"

#include "d2d_draw_context.h"
#include "d2d_factories.h"

namespace VSTGUI::win32 {

BitmapSurface::BitmapSurface(uint32_t width, uint32_t height) {
    IWICImagingFactory* wic = wicFactory();
    ID2D1Factory* d2d = d2dFactory();
    if (!wic || !d2d || width == 0 || height == 0) {
        return;
    }
    if (FAILED(wic->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                                 bitmap_.put()))) {
        return;
    }
    D2D1_RENDER_TARGET_PROPERTIES props{};
    props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    props.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    // At 96 DPI one target unit is one bitmap pixel, so scaling comes only from the zoom given to
    // paint.
    props.dpiX = 96;
    props.dpiY = 96;
    d2d->CreateWicBitmapRenderTarget(bitmap_.get(), &props, target_.put());
}

bool BitmapSurface::paint(const std::function<void(CDrawContext&)>& painter, double zoom) {
    if (!target_) {
        return false;
    }
    target_->BeginDraw();
    // All-zero premultiplied colour leaves every pixel fully transparent before the painter runs.
    target_->Clear(D2D1_COLOR_F{0, 0, 0, 0});
    {
        D2DDrawContext context(target_.get(), zoom, &resources_);
        painter(context);
    }
    return SUCCEEDED(target_->EndDraw());
}

bool savePng(IWICBitmapSource* source, const std::wstring& path) {
    IWICImagingFactory* wic = wicFactory();
    if (!wic || !source) {
        return false;
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppPBGRA;
    // Each step runs only if the one before succeeded, and the first failure makes the result
    // false. The frame takes its size from the source.
    return SUCCEEDED(wic->CreateStream(stream.put())) &&
           SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) &&
           SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(source->GetSize(&width, &height)) && SUCCEEDED(frame->SetSize(width, height)) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) && SUCCEEDED(frame->WriteSource(source, nullptr)) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

bool BitmapSurface::savePng(const std::wstring& path) const { return win32::savePng(bitmap_.get(), path); }

}  // namespace VSTGUI::win32

namespace VSTGUI::win32 {

std::vector<uint32_t> BitmapSurface::pixels() const {
    UINT width = 0;
    UINT height = 0;
    if (!bitmap_ || FAILED(bitmap_->GetSize(&width, &height))) {
        return {};
    }
    // One uint32_t per pixel, counted in size_t; the row stride is width * 4 bytes, e.g. 100
    // pixels wide gives 400.
    std::vector<uint32_t> result(static_cast<size_t>(width) * height);
    const WICRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    if (FAILED(bitmap_->CopyPixels(&all, width * 4, static_cast<UINT>(result.size() * 4),
                                   reinterpret_cast<BYTE*>(result.data())))) {
        return {};
    }
    return result;
}

}  // namespace VSTGUI::win32
