#include "sdk/module_entry.h"

void* moduleHandle = nullptr;

namespace {
// Hosts pair their InitDll and ExitDll calls; only the outermost pair does the work.
int moduleCounter = 0;
}  // namespace

extern "C" {

bool InitDll() {
    if (++moduleCounter == 1) {
        return InitModule();
    }
    return true;
}

bool ExitDll() {
    if (moduleCounter == 0) {
        return false;  // an ExitDll without its InitDll
    }
    if (--moduleCounter == 0) {
        return DeinitModule();
    }
    return true;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
    }
    return TRUE;
}

}  // extern "C"
