// Cost of the dashboard on the host's UI thread: one full paint at 1260 x 760 and at
// 2520 x 1520 (into an off-screen bitmap, into the window of the bundle's editor opened
// through the VST3 test host, and into a window through a bare frame's paint path), the
// layout alone on a recording context, one call of each drawing kind, and one idle pass.
//   dashboard_benchmark [iterations]     (under wine and Xvfb; dashboard_benchmark.sh
//                                          gives it a display and the renderer that shows it)
#include "built_paths.h"
#include "controller.h"
#include "corvel_main_view.h"
#include "hosted_editor.h"
#include "protocol.h"
#include "vst3_host.h"
#include "win_handle.h"
#include "vstgui/cframe.h"
#include "vstgui/vstgui_init.h"
#include "vstgui/win32/bitmap_surface.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <vector>

using namespace CorvelRimo;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the calls a pass makes, drawing nothing.
class CountingContext : public VSTGUI::CDrawContext {
public:
    size_t calls = 0;
    void drawLine(const VSTGUI::CPoint&, const VSTGUI::CPoint&) override { ++calls; }
    void drawRect(const VSTGUI::CRect&, const VSTGUI::CDrawStyle) override { ++calls; }
    void drawEllipse(const VSTGUI::CRect&, const VSTGUI::CDrawStyle) override { ++calls; }
    void drawString(VSTGUI::UTF8StringPtr, const VSTGUI::CRect&, const VSTGUI::CHoriTxtAlign, bool) override { ++calls; }
    void drawGraphicsPath(VSTGUI::CGraphicsPath*, PathDrawMode) override { ++calls; }
};

struct Figures {
    double meanUs;
    double medianUs;
    double maxUs;
    double cpuMeanUs;  // CPU time of the whole process (wine's rendering threads included)
};

double processCpuUs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto us = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10.0;
    };
    return us(kernel) + us(user);
}

Figures measure(int iterations, const std::function<void()>& body) {
    body();  // warm-up: factories, fonts, caches
    std::vector<double> us;
    us.reserve(static_cast<size_t>(iterations));
    const double cpuStart = processCpuUs();
    for (int i = 0; i < iterations; ++i) {
        const auto start = Clock::now();
        body();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const double cpuUs = (processCpuUs() - cpuStart) / iterations;
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) {
        sum += v;
    }
    return {sum / us.size(), us[us.size() / 2], us.back(), cpuUs};
}

// One full repaint of a window, as the window's owner asks for it.
void paintNow(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void print(const char* what, const Figures& f, bool perRedraw) {
    std::printf("%-52s mean %9.1f us  median %9.1f us  max %9.1f us  cpu %9.1f us", what, f.meanUs, f.medianUs,
                f.maxUs, f.cpuMeanUs);
    if (perRedraw) {
        // Share of the UI thread at the editor's 30 redraws per second.
        std::printf("  (%.1f%% of the UI thread at 30/s)", f.meanUs * 30.0 / 1e6 * 100.0);
    }
    std::printf("\n");
}

// The bundle's editor as a DAW opens it, in a borderless host window at the display's top
// left corner as large as the largest editor measured.
struct BundleEditor {
    BundleEditor(int hostWidth, int hostHeight)
        : editor(plugin, {L"Corvel dashboard benchmark", 0, 0, hostWidth, hostHeight}) {}

    corvel::vst3host::PluginModule module{corvel::vst3host::moduleInBundle(corvel::test::pluginBundle())};
    corvel::vst3host::PluginInstance plugin{module};
    corvel::test::HostedEditor editor;
};

// Sized through the view's size rules and settled (the idle timer has opened the telemetry
// section and the window shows the new size) before the measured paints.
void measureHostedPaint(corvel::test::HostedEditor& editor, int width, int height, int iterations) {
    if (!editor.resize(width, height, corvel::test::HostSizing::kChecked)) {
        std::printf("editor through the test host: the view's size rules refuse %dx%d\n", width, height);
        return;
    }
    if (!editor.waitUntilPainted()) {
        std::printf("editor through the test host: no paint at %dx%d within %lld s\n", width, height,
                    static_cast<long long>(corvel::test::HostedEditor::kPaintTimeLimit.count()));
        return;
    }
    char label[96];
    std::snprintf(label, sizeof label, "paint %dx%d, editor window through the test host", width, height);
    print(label, measure(iterations, [&] { paintNow(editor.window()); }), true);
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    VSTGUI::init(GetModuleHandleW(nullptr));

    corvel::vst3host::TestHostApplication host;
    corvel::vst3host::ComponentHandler handler;
    auto* controller = static_cast<Controller*>(
        static_cast<Steinberg::Vst::IEditController*>(Controller::createInstance(nullptr)));
    controller->initialize(&host);
    controller->setComponentHandler(&handler);
    controller->setParamNormalized(kParamBufferMode, 1.0);

    // Published under the producer's name, so the bundle's editor draws what this view draws.
    corvel::win::UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                         corvel::audio::kUiTelemetryBytes,
                                                         corvel::audio::kUiTelemetryName));
    corvel::win::MappedView mapped(section ? MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr);
    if (!mapped) {
        std::printf("no telemetry section\n");
        return 1;
    }
    auto* block = new (mapped.get()) corvel::audio::UiTelemetry{};
    block->sourceSampleRate = 48000;
    block->transportReady = 1;
    block->receiverConnected = 1;
    block->targetQueueFrames = 480;
    block->inputPeakLPermille = 700;
    block->inputPeakRPermille = 500;
    block->outputPeakLPermille = 700;
    block->outputPeakRPermille = 500;

    auto* view = new CorvelMainView(controller);
    view->useTelemetryBlock(block);
    for (std::uint64_t t = 1000; t < 2000; t += 33) {
        view->idleAt(t);
    }

    std::printf("dashboard benchmark, %d iterations each\n", iterations);
    const struct {
        int width, height;
    } sizes[] = {{1260, 760}, {2520, 1520}};

    std::optional<BundleEditor> hosted;
    try {
        hosted.emplace(sizes[1].width, sizes[1].height);
        hosted->editor.controller()->setParamNormalized(kParamBufferMode, 1.0);
    } catch (const std::exception& e) {
        std::printf("editor through the test host: %s\n", e.what());
    }

    for (const auto& size : sizes) {
        char label[96];
        view->setViewSize(VSTGUI::CRect(0, 0, size.width, size.height), false);

        CountingContext counting;
        view->draw(&counting);
        std::snprintf(label, sizeof label, "layout only %dx%d (%zu draw calls)", size.width, size.height,
                      counting.calls);
        print(label, measure(iterations, [&] {
                  CountingContext c;
                  view->draw(&c);
              }),
              false);

        VSTGUI::win32::BitmapSurface surface(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
        if (surface.valid()) {
            std::snprintf(label, sizeof label, "paint %dx%d, off-screen bitmap", size.width, size.height);
            print(label, measure(iterations, [&] { surface.paint([&](VSTGUI::CDrawContext& c) { view->draw(&c); }); }),
                  true);
            std::snprintf(label, sizeof label, "  of which an empty pass (begin, clear, end)");
            print(label, measure(iterations, [&] { surface.paint([](VSTGUI::CDrawContext&) {}); }), false);
        }

        if (hosted) {
            measureHostedPaint(hosted->editor, size.width, size.height, iterations);
        }
    }
    hosted.reset();

    // One call of each kind, a hundred times in one pass: what a call costs on this back end.
    if (VSTGUI::win32::BitmapSurface surface(kEditorWidth, kEditorHeight); surface.valid()) {
        using VSTGUI::CDrawContext;
        using VSTGUI::CRect;
        constexpr int kCalls = 100;
        const auto kind = [&](const char* what, const std::function<void(CDrawContext&, int)>& call) {
            char label[96];
            std::snprintf(label, sizeof label, "  %d x %s", kCalls, what);
            print(label, measure(iterations, [&] {
                      surface.paint([&](CDrawContext& c) {
                          c.setDrawMode(VSTGUI::kAntiAliasing);
                          c.setFont(VSTGUI::kSystemFont, 10);
                          for (int i = 0; i < kCalls; ++i) {
                              call(c, i);
                          }
                      });
                  }),
                  false);
        };
        const auto roundRect = [](CDrawContext& c, int i, CDrawContext::PathDrawMode mode) {
            VSTGUI::CGraphicsPath* path = c.createGraphicsPath();
            path->addRoundRect(CRect(i, 10, i + 200, 60), 3);
            c.drawGraphicsPath(path, mode);
            path->forget();
        };
        kind("filled rect", [](CDrawContext& c, int i) { c.drawRect(CRect(i, 10, i + 6, 24), VSTGUI::kDrawFilled); });
        kind("filled ellipse",
             [](CDrawContext& c, int i) { c.drawEllipse(CRect(i, 10, i + 20, 30), VSTGUI::kDrawFilled); });
        kind("line", [](CDrawContext& c, int i) { c.drawLine(VSTGUI::CPoint(i, 10), VSTGUI::CPoint(i + 20, 30)); });
        kind("string", [](CDrawContext& c, int i) {
            c.drawString("Consumer Underruns", CRect(i, 10, i + 200, 30), VSTGUI::kLeftText);
        });
        kind("rounded rect path, filled", [&](CDrawContext& c, int i) { roundRect(c, i, CDrawContext::kPathFilled); });
        kind("rounded rect path, stroked", [&](CDrawContext& c, int i) { roundRect(c, i, CDrawContext::kPathStroked); });
    }

    // The real window path: the frame's WM_PAINT with a Direct2D window target.
    corvel::test::UniqueWindow parent(CreateWindowExW(0, L"STATIC", L"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                                      2600, 1600, nullptr, nullptr, GetModuleHandleW(nullptr),
                                                      nullptr));
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight));
    view->setViewSize(VSTGUI::CRect(0, 0, kEditorWidth, kEditorHeight), false);
    view->setAutosizeFlags(VSTGUI::kAutosizeAll);
    view->remember();
    frame->addView(view);
    if (parent && frame->open(parent.get())) {
        HWND window = FindWindowExW(parent.get(), nullptr, VSTGUI::frameWindowClassName(), nullptr);
        for (double zoom : {1.0, 2.0}) {
            frame->setZoom(zoom);
            char label[96];
            std::snprintf(label, sizeof label, "paint %.0fx%.0f, window (WM_PAINT)", kEditorWidth * zoom,
                          kEditorHeight * zoom);
            print(label, measure(iterations, [&] { paintNow(window); }), true);
        }
        frame->close();
    } else {
        std::printf("window paint: no window (run under Xvfb)\n");
        frame->close();
    }
    parent.reset();

    std::uint64_t now = 100000;
    print("idle pass (ballistics, animation, invalidate)", measure(iterations * 100, [&] {
              now += 33;
              view->idleAt(now);
          }),
          false);
    // Without a producer: the section gone, every idle call tries to open it.
    view->useTelemetryBlock(nullptr);
    mapped.reset();
    section.reset();
    auto* absent = new CorvelMainView(controller);
    print("idle call without telemetry section (open attempt)", measure(iterations * 100, [&] { absent->onIdle(); }),
          false);
    absent->forget();

    view->forget();
    controller->setComponentHandler(nullptr);
    controller->terminate();
    controller->release();
    VSTGUI::exit();
    return 0;
}
