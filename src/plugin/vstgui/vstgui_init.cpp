/*
 * Keeps the module handle the toolkit was started with, and from it finds the bundle's resource
 * folder and reads files there. init registers the frame window class and exit unregisters it and
 * releases the drawing factories. A second init before exit is ignored, and exit without init does
 * nothing.
 */
#include "vstgui_init.h"

#include "win32/d2d_factories.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace VSTGUI {

namespace {
HINSTANCE gInstance = nullptr;
}

const wchar_t* frameWindowClassName() { return L"CorvelDashboardFrame"; }

void init(HINSTANCE instance) {
    if (gInstance) {
        return;
    }
    gInstance = instance;
    registerFrameWindowClass(instance);
}

void exit() {
    if (!gInstance) {
        return;
    }
    unregisterFrameWindowClass(gInstance);
    win32::releaseFactories();
    gInstance = nullptr;
}

HINSTANCE getInstance() { return gInstance; }

std::wstring resourceFolder() {
    if (!gInstance) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    // On a cut-short path GetModuleFileNameW returns the whole buffer size, so the buffer doubles
    // until the length fits below it; e.g. a 300-character path first fills 260, then fits in 520.
    for (;;) {
        const DWORD length = GetModuleFileNameW(gInstance, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // <bundle>/Contents/x86_64-win/<module> -> <bundle>/Contents/Resources
    for (int i = 0; i < 2; ++i) {
        const size_t slash = path.find_last_of(L"\\/");
        // A path with fewer than two separators has no bundle layout and gives an empty folder.
        if (slash == std::wstring::npos) {
            return {};
        }
        path.resize(slash);
    }
    return path + L"\\Resources";
}

std::optional<std::string> loadResource(const char* fileName) {
    const std::wstring folder = resourceFolder();
    if (folder.empty() || !fileName || !*fileName) {
        return std::nullopt;
    }
    std::wstring name;
    // Each byte becomes one wide character unchanged; it is not decoded as UTF-8.
    for (const char* c = fileName; *c; ++c) {
        name.push_back(static_cast<unsigned char>(*c));
    }
    std::ifstream in(std::filesystem::path(folder + L"\\" + name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only a read error on the file counts as failure; an empty file gives an empty string.
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

}  // namespace VSTGUI
