// Start and end of the toolkit inside a module, and the module's bundle resources.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace VSTGUI {

// instance: the module that holds the editor (its file locates the bundle).
void init(HINSTANCE instance);
void exit();
HINSTANCE getInstance();

// Contents/Resources of the bundle, beside the folder that holds the module file.
std::wstring resourceFolder();
// The bytes of a resource file by name, or nothing when it cannot be read.
std::optional<std::string> loadResource(const char* fileName);

// Window class of the frame windows (registered by init).
const wchar_t* frameWindowClassName();
bool registerFrameWindowClass(HINSTANCE instance);
void unregisterFrameWindowClass(HINSTANCE instance);

}  // namespace VSTGUI
