// The dashboard as a user sees it: the editor of the built plug-in bundle, opened through the VST3
// test host in a real window, sized the way hosts size it, read back from the display and
// compared with the off-screen render of the dashboard at the same size.
//   dashboard_screen <output folder>
// dashboard_screen_check.sh runs it and takes the screenshots: for every case the program
// prints "capture <window title>" once the window is painted and waits for the answer
// "<left> <top> <width> <height> <xwd file>": where that window lies on the display and a
// dump of the whole display. Both pictures are saved as PNG files in the output folder.
// Exit code 0 when every case matched.
#include "built_paths.h"
#include "controller_fixture.h"
#include "editor_factory.h"
#include "image_compare.h"
#include "message_pump.h"
#include "png_file.h"
#include "recording_plug_frame.h"
#include "vst3_host.h"
#include "vstgui/vstgui_init.h"
#include "vstgui/win32/bitmap_surface.h"
#include "xwd_image.h"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

// The host window: a borderless window at a fixed place, so its client area is the window.
constexpr int kHostLeft = 16;
constexpr int kHostTop = 16;
constexpr int kHostWidth = 1500;
constexpr int kHostHeight = 800;
// A paint takes up to about a second under wine's software Vulkan on a loaded machine.
constexpr auto kSettleTime = std::chrono::milliseconds(3000);
// 8 x 8 pixel blocks whose channel means differ by more than 24 of 255 count as differing;
// at most 2 % of them may. Antialiasing, text rasterisation and the turning logo stay far
// below that; a cut-out, a black strip or an unscaled dashboard lie far above it.
constexpr int kBlockPixels = 8;
constexpr int kBlockTolerance = 24;
constexpr double kMaxDifferingShare = 0.02;

// One way a host sizes the editor: a rectangle, checked with checkSizeConstraint first or
// handed to onSize as it is (hosts that restore a saved window size do that).
struct HostResize {
    int width;
    int height;
    bool checked;
};

struct Case {
    const char* name;
    std::vector<HostResize> resizes;  // after the editor opened at its design size
    int width;
    int height;
};

const Case kCases[] = {
    {"design_1260x760", {}, 1260, 760},
    {"checked_630x380", {{630, 380, true}}, 630, 380},
    {"host_set_1260x380", {{1260, 380, false}}, 1260, 380},
    {"host_set_1400x760", {{1400, 760, false}}, 1400, 760},
    {"zoomed_then_host_set_1400x760", {{630, 380, true}, {1400, 760, false}}, 1400, 760},
};

std::vector<char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dashboard with the controller's default settings and no producer, drawn off screen
// at the window's size, as opaque pixels over the window's black.
std::optional<corvel::test::Image> offscreenRender(int width, int height) {
    corvel::test::ControllerFixture fixture;
    corvel::test::ViewRef<VSTGUI::CView> view(
        CorvelRimo::createDashboardView(CorvelRimo::kDashboardViewName, fixture.controller()));
    view->setViewSize(VSTGUI::CRect(0, 0, width, height), false);
    VSTGUI::win32::BitmapSurface surface(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!surface.valid() || !surface.paint([&](VSTGUI::CDrawContext& context) { view->draw(&context); })) {
        return std::nullopt;
    }
    corvel::test::Image image{width, height, surface.pixels()};
    for (std::uint32_t& p : image.pixels) {
        p |= 0xFF000000u;  // premultiplied colour over black
    }
    return image;
}

// Shows the editor for one case and returns the window's part of the display.
std::optional<corvel::test::Image> showAndCapture(corvel::vst3host::PluginInstance& plugin, const Case& k,
                                                  const std::filesystem::path& folder) {
    const std::wstring title = L"Corvel dashboard on screen " + std::wstring(k.name, k.name + std::strlen(k.name));
    HWND host = CreateWindowExW(0, L"STATIC", title.c_str(), WS_POPUP | WS_VISIBLE, kHostLeft, kHostTop, kHostWidth,
                                kHostHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!host) {
        std::printf("%s: no host window\n", k.name);
        return std::nullopt;
    }
    corvel::test::RecordingPlugFrame plugFrame;
    IPlugView* view = plugin.controller()->createView(Vst::ViewType::kEditor);
    std::optional<corvel::test::Image> shot;
    if (view && view->setFrame(&plugFrame) == kResultTrue && view->attached(host, kPlatformTypeHWND) == kResultOk) {
        for (const HostResize& resize : k.resizes) {
            ViewRect r(0, 0, resize.width, resize.height);
            if (resize.checked) {
                view->checkSizeConstraint(&r);
            }
            view->onSize(&r);
        }
        corvel::test::pumpMessagesFor(kSettleTime);
        std::printf("capture %s\n", std::string(title.begin(), title.end()).c_str());
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        std::istringstream fields(answer);
        int left = 0, top = 0, width = 0, height = 0;
        std::string xwdFile;
        std::string error;
        if (!(fields >> left >> top >> width >> height >> xwdFile)) {
            std::printf("%s: no screenshot (\"%s\")\n", k.name, answer.c_str());
        } else if (width != kHostWidth || height != kHostHeight) {
            std::printf("%s: the window is %dx%d on the display, not %dx%d\n", k.name, width, height, kHostWidth,
                        kHostHeight);
        } else if (auto display = corvel::test::readXwd(readFile(corvel::test::windowsPath(xwdFile)), error)) {
            shot = corvel::test::crop(*display, left, top, k.width, k.height);
            if (!shot) {
                std::printf("%s: the window lies outside the display\n", k.name);
            }
        } else {
            std::printf("%s: %s: %s\n", k.name, xwdFile.c_str(), error.c_str());
        }
        view->removed();
    } else {
        std::printf("%s: the editor did not open\n", k.name);
    }
    if (view) {
        view->setFrame(nullptr);
        view->release();
    }
    DestroyWindow(host);
    corvel::test::pumpMessagesFor(std::chrono::milliseconds(100));
    if (shot && !corvel::test::savePng(*shot, folder / (std::string(k.name) + "_screen.png"))) {
        std::printf("%s: saving the screenshot failed\n", k.name);
    }
    return shot;
}

bool check(corvel::vst3host::PluginInstance& plugin, const Case& k, const std::filesystem::path& folder) {
    const auto screen = showAndCapture(plugin, k, folder);
    const auto render = offscreenRender(k.width, k.height);
    if (!render) {
        std::printf("%s: no off-screen render\n", k.name);
        return false;
    }
    corvel::test::savePng(*render, folder / (std::string(k.name) + "_offscreen.png"));
    if (!screen) {
        return false;
    }
    const auto difference = corvel::test::compareBlocks(*screen, *render, kBlockPixels, kBlockTolerance);
    const bool matches = difference.differingShare() <= kMaxDifferingShare;
    std::printf("%s: %s, %d of %d blocks differ (%.2f %%, at most %.2f %% allowed), largest block difference %d\n",
                k.name, matches ? "matches" : "DIFFERS", difference.differingBlocks, difference.blocks,
                100.0 * difference.differingShare(), 100.0 * kMaxDifferingShare, difference.largestDifference);
    return matches;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dashboard_screen <output folder>\n");
        return 2;
    }
    std::filesystem::path folder(argv[1]);
    folder.make_preferred();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    VSTGUI::init(GetModuleHandleW(nullptr));
    bool ok = true;
    try {
        corvel::vst3host::PluginModule module(corvel::vst3host::moduleInBundle(corvel::test::pluginBundle()));
        corvel::vst3host::PluginInstance plugin(module);
        for (const Case& k : kCases) {
            ok = check(plugin, k, folder) && ok;
        }
    } catch (const std::exception& e) {
        std::printf("dashboard_screen: %s\n", e.what());
        ok = false;
    }
    std::fflush(stdout);
    VSTGUI::exit();
    return ok ? 0 : 1;
}
