/*
 * Keeps each factory in a global made on the first call and reused afterwards. When creation fails
 * the getter returns null, and the next call tries again. wicFactory also starts COM on the
 * calling thread, and releaseFactories releases all three and balances that start once.
 */
#include "d2d_factories.h"

#include "com_ptr.h"

namespace VSTGUI::win32 {

namespace {
ComPtr<ID2D1Factory> gD2D;
ComPtr<IDWriteFactory> gDWrite;
ComPtr<IWICImagingFactory> gWic;
bool gComInitialised = false;
}  // namespace

ID2D1Factory* d2dFactory() {
    if (!gD2D) {
        D2D1_FACTORY_OPTIONS options{};
        D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), &options,
                          reinterpret_cast<void**>(gD2D.put()));
    }
    return gD2D.get();
}

IDWriteFactory* dwriteFactory() {
    if (!gDWrite) {
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                            reinterpret_cast<IUnknown**>(gDWrite.put()));
    }
    return gDWrite.get();
}

IWICImagingFactory* wicFactory() {
    if (!gWic) {
        // S_FALSE and RPC_E_CHANGED_MODE both leave COM usable on this thread.
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_OK and S_FALSE each need a matching CoUninitialize, but RPC_E_CHANGED_MODE does not.
        // Once set, the flag stays true until release.
        gComInitialised = gComInitialised || hr == S_OK || hr == S_FALSE;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                         reinterpret_cast<void**>(gWic.put()));
    }
    return gWic.get();
}

void releaseFactories() {
    gWic.reset();
    gDWrite.reset();
    gD2D.reset();
    // The factories go before COM is uninitialised, and the flag is cleared so a second release
    // does not uninitialise again.
    if (gComInitialised) {
        gComInitialised = false;
        CoUninitialize();
    }
}

}  // namespace VSTGUI::win32
