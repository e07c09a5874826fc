// Renders the dashboard through the real Direct2D and DirectWrite code into PNG files, for
// a few telemetry scenarios and sizes, so a person can look at it:
//   dashboard_render <output folder>
// Exit code 0 when every picture was painted, holds drawn pixels and was saved.
#include "controller_fixture.h"
#include "vstgui/vstgui_init.h"
#include "vstgui/win32/bitmap_surface.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace CorvelRimo;

namespace {

// One picture to paint: a name used for the PNG file and the messages, the pixel size the view
// gets, and a step that fills the telemetry block and sets controller parameters before the view
// is built.
struct Scenario {
    const char* name;
    int width;
    int height;
    std::function<void(corvel::audio::UiTelemetry&, Steinberg::Vst::EditController&)> setUp;
};

// A connected, running stream: 472 frames queued against a 480-frame target, with output peaks
// equal to input peaks on each channel.
void streaming(corvel::audio::UiTelemetry& t, Steinberg::Vst::EditController&) {
    t.sourceSampleRate = 48000;
    t.hostBlockFrames = 512;
    t.targetQueueFrames = 480;
    t.sendChunkFrames = 128;
    t.transportReady = 1;
    t.receiverConnected = 1;
    t.queuedFrames = 472;
    t.inputPeakLPermille = 720;
    t.inputPeakRPermille = 410;
    t.outputPeakLPermille = 720;
    t.outputPeakRPermille = 410;
    t.consumerReadCalls = 123456;
}

// Builds on the streaming state, then drops the receiver, drives the left input near full scale,
// adds drop, skip, underrun and error counts, and moves several parameters, so the dashboard's
// trouble states get drawn.
void customTrouble(corvel::audio::UiTelemetry& t, Steinberg::Vst::EditController& c) {
    streaming(t, c);
    t.receiverConnected = 0;
    t.inputPeakLPermille = 995;
    t.producerDrops = 3;
    t.consumerSkips = 1;
    t.consumerUnderruns = 7;
    t.lastTransportError = 5;
    // Values are normalized to 0..1; the controller turns them into its own parameter values.
    c.setParamNormalized(kParamBufferMode, 1.0);
    c.setParamNormalized(kParamQueueSize, 0.3);
    c.setParamNormalized(kParamTapBufferFrames, 0.55);
    c.setParamNormalized(kParamSendChunk, 0.8);
    c.setParamNormalized(kParamJitterProtection, 0.4);
    c.setParamNormalized(kParamSampleRateMode, 1.0);
    c.setParamNormalized(kParamManualSourceRate, 0.5);
}

// Sizes cover the design size 1260x760, half and double of it, and a squashed height, so scaling
// on each axis can be seen.
const Scenario kScenarios[] = {
    {"waiting_1260x760", 1260, 760, [](auto&, auto&) {}},
    {"streaming_1260x760", 1260, 760, streaming},
    {"custom_trouble_1260x760", 1260, 760, customTrouble},
    {"streaming_630x380", 630, 380, streaming},
    {"custom_trouble_2520x1520", 2520, 1520, customTrouble},
    {"streaming_1260x380", 1260, 380, streaming},
    {"quennel_business_skin_reference", 1586, 992, streaming},
};

// Used only in the printed report: 0 when the file cannot be opened or its size is not positive.
size_t fileSize(const std::filesystem::path& png) {
    std::FILE* f = _wfopen(png.c_str(), L"rb");
    if (!f) {
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

bool render(const Scenario& scenario, const std::filesystem::path& folder) {
    corvel::test::ControllerFixture fixture;
    corvel::audio::UiTelemetry block;
    // Telemetry and parameters are set before the view is made, so the view starts from them.
    scenario.setUp(block, *fixture.controller());
    corvel::test::ViewRef<CorvelMainView> view(new CorvelMainView(fixture.controller()));
    view->useTelemetryBlock(&block);
    // Let the meters rise and the logo turn a little.
    for (std::uint64_t t = 1000; t <= 2500; t += 33) {
        // 46 ticks at 1000, 1033, … 2485 pass through the view's idle path.
        view->idleAt(t);
    }
    view->setViewSize(VSTGUI::CRect(0, 0, scenario.width, scenario.height), false);

    // Same pixel size as the view, so one view unit is one pixel.
    VSTGUI::win32::BitmapSurface surface(static_cast<uint32_t>(scenario.width), static_cast<uint32_t>(scenario.height));
    if (!surface.valid()) {
        std::fprintf(stderr, "%s: no Direct2D bitmap target\n", scenario.name);
        return false;
    }
    if (!surface.paint([&](VSTGUI::CDrawContext& context) { view->draw(&context); })) {
        std::fprintf(stderr, "%s: painting failed\n", scenario.name);
        return false;
    }
    const std::filesystem::path file = folder / (std::string(scenario.name) + ".png");
    if (!surface.savePng(file.wstring())) {
        std::fprintf(stderr, "%s: saving %ls failed\n", scenario.name, file.c_str());
        return false;
    }
    // The outer frame covers the picture, and the primary text colour appears (text needs
    // a font: without one DirectWrite draws nothing).
    const std::vector<uint32_t> pixels = surface.pixels();
    // Alpha is the top byte of each BGRA word; text pixels must match the colour exactly.
    size_t opaque = 0;
    size_t text = 0;
    constexpr uint32_t kTextBgra = 0xFFEDF3F5u;  // red 237, green 243, blue 245
    for (uint32_t p : pixels) {
        opaque += (p >> 24) == 0xFF;
        text += p == kTextBgra;
    }
    std::printf("%ls: %zu bytes, %zu of %zu pixels opaque, %zu in the text colour\n", file.c_str(), fileSize(file),
                opaque, pixels.size(), text);
    // With 1260x760 (957600 pixels), at least 861840 must be opaque.
    if (pixels.empty() || opaque < pixels.size() * 9 / 10 || text == 0) {
        std::fprintf(stderr, "%s: the picture is not the whole dashboard\n", scenario.name);
        return false;
    }
    return true;
}

}  // namespace

// The wide entry point takes the folder path as UTF-16. It returns 2 on bad usage and 1 when the
// folder cannot be made or any picture fails.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dashboard_render <output folder>\n");
        return 2;
    }
    std::filesystem::path folder(argv[1]);
    folder.make_preferred();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %ls: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    // The toolkit must be set up before any view exists and shut down after the last one is gone.
    VSTGUI::init(GetModuleHandleW(nullptr));
    bool ok = true;
    for (const Scenario& scenario : kScenarios) {
        // render comes first, so every scenario still runs after an earlier failure.
        ok = render(scenario, folder) && ok;
    }
    VSTGUI::exit();
    return ok ? 0 : 1;
}
