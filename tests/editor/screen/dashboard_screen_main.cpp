// The dashboard as a user sees it: the editor of the built plug-in bundle, opened through the VST3
// test host in a real window, sized the way hosts size it, read back from the display and
// compared with the off-screen render of the dashboard at the same size.
//   dashboard_screen <output folder>
// dashboard_screen_check.sh runs it and takes the screenshots it asks for once the window is
// painted (screenshot_request.h). Both pictures are saved as PNG files in the output folder.
// Exit code 0 when every case matched.
#include "built_paths.h"
#include "controller_fixture.h"
#include "editor_factory.h"
#include "hosted_editor.h"
#include "image_compare.h"
#include "png_file.h"
#include "screenshot_request.h"
#include "vst3_host.h"
#include "vstgui/vstgui_init.h"
#include "vstgui/win32/bitmap_surface.h"
#include "xwd_image.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using corvel::test::HostSizing;
using corvel::test::Image;

namespace {

// The host window: borderless at a fixed place, so its client area is the window.
constexpr int kHostLeft = 16;
constexpr int kHostTop = 16;
constexpr int kHostWidth = 1500;
constexpr int kHostHeight = 800;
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
    HostSizing sizing;
};

struct Case {
    const char* name;
    std::vector<HostResize> resizes;  // after the editor opened at its design size
    int width;
    int height;
};

const Case kCases[] = {
    {"design_1260x760", {}, 1260, 760},
    {"checked_630x380", {{630, 380, HostSizing::kChecked}}, 630, 380},
    {"host_set_1260x380", {{1260, 380, HostSizing::kAsIs}}, 1260, 380},
    {"host_set_1400x760", {{1400, 760, HostSizing::kAsIs}}, 1400, 760},
    {"zoomed_then_host_set_1400x760", {{630, 380, HostSizing::kChecked}, {1400, 760, HostSizing::kAsIs}}, 1400, 760},
};

std::string windowTitle(const Case& k) { return std::string("Corvel dashboard on screen ") + k.name; }

std::vector<char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The case's editor area, cut out of the display dump at the host window's place.
std::optional<Image> editorArea(const Case& k, const corvel::test::Screenshot& shot) {
    if (shot.width != kHostWidth || shot.height != kHostHeight) {
        std::printf("%s: the window is %dx%d on the display, not %dx%d\n", k.name, shot.width, shot.height,
                    kHostWidth, kHostHeight);
        return std::nullopt;
    }
    std::string error;
    const auto display = corvel::test::readXwd(readFile(corvel::test::windowsPath(shot.xwdFile)), error);
    if (!display) {
        std::printf("%s: %s: %s\n", k.name, shot.xwdFile.c_str(), error.c_str());
        return std::nullopt;
    }
    auto area = corvel::test::crop(*display, shot.left, shot.top, k.width, k.height);
    if (!area) {
        std::printf("%s: the window lies outside the display\n", k.name);
    }
    return area;
}

std::optional<Image> captureEditor(const Case& k) {
    const std::string answer = corvel::test::requestScreenshot(windowTitle(k));
    const auto shot = corvel::test::parseScreenshotAnswer(answer);
    if (!shot) {
        std::printf("%s: no screenshot (\"%s\")\n", k.name, answer.c_str());
        return std::nullopt;
    }
    return editorArea(k, *shot);
}

// Opens the editor in its host window, sizes it as the case's host does, and takes the
// editor's part of the display once everything is painted.
std::optional<Image> showAndCapture(corvel::vst3host::PluginInstance& plugin, const Case& k) {
    const std::string title = windowTitle(k);
    try {
        corvel::test::HostedEditor editor(
            plugin, {std::wstring(title.begin(), title.end()), kHostLeft, kHostTop, kHostWidth, kHostHeight});
        for (const HostResize& resize : k.resizes) {
            if (!editor.resize(resize.width, resize.height, resize.sizing)) {
                std::printf("%s: the editor took another size than %dx%d\n", k.name, resize.width, resize.height);
            }
        }
        if (!editor.waitUntilPainted()) {
            std::printf("%s: the editor did not finish painting within %lld s\n", k.name,
                        static_cast<long long>(corvel::test::HostedEditor::kPaintTimeLimit.count()));
            return std::nullopt;
        }
        return captureEditor(k);
    } catch (const corvel::vst3host::HostError& e) {
        std::printf("%s: %s\n", k.name, e.what());
        return std::nullopt;
    }
}

// The dashboard with the controller's default settings and no producer, drawn off screen
// at the window's size, as opaque pixels over the window's black.
std::optional<Image> offscreenRender(int width, int height) {
    corvel::test::ControllerFixture fixture;
    corvel::test::ViewRef<VSTGUI::CView> view(
        CorvelRimo::createDashboardView(CorvelRimo::kDashboardViewName, fixture.controller()));
    view->setViewSize(VSTGUI::CRect(0, 0, width, height), false);
    VSTGUI::win32::BitmapSurface surface(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!surface.valid() || !surface.paint([&](VSTGUI::CDrawContext& context) { view->draw(&context); })) {
        return std::nullopt;
    }
    Image image{width, height, surface.pixels()};
    for (std::uint32_t& p : image.pixels) {
        p |= 0xFF000000u;  // premultiplied colour over black
    }
    return image;
}

void save(const Case& k, const Image& image, const char* kind, const std::filesystem::path& folder) {
    if (!corvel::test::savePng(image, folder / (std::string(k.name) + "_" + kind + ".png"))) {
        std::printf("%s: saving the %s picture failed\n", k.name, kind);
    }
}

bool matches(const Case& k, const Image& screen, const Image& render) {
    const auto difference = corvel::test::compareBlocks(screen, render, kBlockPixels, kBlockTolerance);
    const bool same = difference.differingShare() <= kMaxDifferingShare;
    std::printf("%s: %s, %d of %d blocks differ (%.2f %%, at most %.2f %% allowed), largest block difference %d\n",
                k.name, same ? "matches" : "DIFFERS", difference.differingBlocks, difference.blocks,
                100.0 * difference.differingShare(), 100.0 * kMaxDifferingShare, difference.largestDifference);
    return same;
}

bool check(corvel::vst3host::PluginInstance& plugin, const Case& k, const std::filesystem::path& folder) {
    const auto screen = showAndCapture(plugin, k);
    if (screen) {
        save(k, *screen, "screen", folder);
    }
    const auto render = offscreenRender(k.width, k.height);
    if (!render) {
        std::printf("%s: no off-screen render\n", k.name);
        return false;
    }
    save(k, *render, "offscreen", folder);
    return screen && matches(k, *screen, *render);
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
