// The process-wide Direct2D, DirectWrite and WIC factories of the toolkit, created on
// first use on the UI thread and released by VSTGUI::exit().
#pragma once

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

namespace VSTGUI::win32 {

ID2D1Factory* d2dFactory();
IDWriteFactory* dwriteFactory();
IWICImagingFactory* wicFactory();
void releaseFactories();

}  // namespace VSTGUI::win32
