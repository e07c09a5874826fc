// The module entry of a VST3 plug-in on Windows: DllMain keeps the module handle, the first
// InitDll runs the module's initialisation and the matching last ExitDll its termination.
// The plug-in defines InitModule and DeinitModule.
#pragma once

#include <windows.h>

extern void* moduleHandle;

bool InitModule();
bool DeinitModule();

extern "C" {
__declspec(dllexport) bool InitDll();
__declspec(dllexport) bool ExitDll();
}
