// The editor as a host sees it: the built bundle loaded through the VST3 test host, the
// editor created by the controller, attached to a real window (under Xvfb), resized by
// the host and by its own requests, redrawn on idle, driven by window mouse messages,
// and closed. Also the dashboard reading the producer's real telemetry section.
#include "built_paths.h"
#include "controller_fixture.h"
#include "recording_plug_frame.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "win_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Steinberg;
using corvel::vst3host::PluginInstance;
using corvel::vst3host::PluginModule;
using corvel::test::RecordingPlugFrame;

namespace {

SIZE clientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.right, r.bottom};
}

// Handles what is queued, for at most a while: idle timers keep queueing repaints.
void pumpMessages() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class EditorWindow : public ::testing::Test {
protected:
    PluginModule module{corvel::vst3host::moduleInBundle(corvel::test::pluginBundle())};
    PluginInstance instance{module};
    RecordingPlugFrame plugFrame;
    HWND parent = nullptr;
    IPlugView* view = nullptr;

    void SetUp() override {
        parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 2700, 1700, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        view = instance.controller()->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&plugFrame);
    }
    void TearDown() override {
        if (view) {
            view->setFrame(nullptr);
            view->release();
        }
        pumpMessages();
        DestroyWindow(parent);
    }
    HWND editorWindow() const { return FindWindowExW(parent, nullptr, L"CorvelDashboardFrame", nullptr); }
    void expectWindowSize(LONG width, LONG height) {
        const SIZE s = clientSize(editorWindow());
        EXPECT_EQ(s.cx, width);
        EXPECT_EQ(s.cy, height);
    }
};

TEST_F(EditorWindow, OpensAtDesignSizeAndResizesWithinItsLimits) {
    EXPECT_EQ(instance.controller()->createView("Editor"), nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1260);
    EXPECT_EQ(size.getHeight(), 760);

    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    ASSERT_NE(editorWindow(), nullptr);
    ASSERT_EQ(plugFrame.requests.size(), 1u);
    EXPECT_EQ(plugFrame.requests[0].getWidth(), 1260);
    EXPECT_EQ(plugFrame.requests[0].getHeight(), 760);
    expectWindowSize(1260, 760);

    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultOk);
    ASSERT_EQ(plugFrame.requests.size(), 2u);
    EXPECT_EQ(plugFrame.requests[1].getWidth(), 1890);
    EXPECT_EQ(plugFrame.requests[1].getHeight(), 1140);
    expectWindowSize(1890, 1140);
    scaling->setContentScaleFactor(1.0f);
    expectWindowSize(1260, 760);

    struct Case {
        int32 askW, askH, gotW, gotH;
    };
    const Case cases[] = {{3000, 3000, 2520, 1520}, {100, 100, 630, 380}, {1400, 760, 1260, 760}, {945, 570, 945, 570}};
    for (const Case& k : cases) {
        ViewRect r(0, 0, k.askW, k.askH);
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.getWidth(), k.gotW) << k.askW << "x" << k.askH;
        EXPECT_EQ(r.getHeight(), k.gotH) << k.askW << "x" << k.askH;
        EXPECT_EQ(view->onSize(&r), kResultOk);
        expectWindowSize(k.gotW, k.gotH);
    }
    // At zoom 2 a change of the content scale asks for twice the design size.
    ViewRect large(0, 0, 2520, 1520);
    view->checkSizeConstraint(&large);
    view->onSize(&large);
    EXPECT_EQ(scaling->setContentScaleFactor(1.0f), kResultOk);
    EXPECT_EQ(plugFrame.requests.back().getWidth(), 2520);
    EXPECT_EQ(plugFrame.requests.back().getHeight(), 1520);
    expectWindowSize(2520, 1520);

    // A size the host did not check is taken as it is (the dashboard follows it:
    // EditorTemplate.EveryHostSizeReachesTheDashboard, and on screen dashboard_on_screen).
    ViewRect tiny(0, 0, 5, 5);
    EXPECT_EQ(view->onSize(&tiny), kResultOk);
    expectWindowSize(5, 5);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    pumpMessages();

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(editorWindow(), nullptr);
}

TEST_F(EditorWindow, OpensAtTheHostsContentScale) {
    FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
    ASSERT_TRUE(scaling);
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultOk);
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    ASSERT_FALSE(plugFrame.requests.empty());
    EXPECT_EQ(plugFrame.requests.back().getWidth(), 1890);
    EXPECT_EQ(plugFrame.requests.back().getHeight(), 1140);
    expectWindowSize(1890, 1140);
    // A host that refuses leaves the window as it is.
    plugFrame.refuse = true;
    scaling->setContentScaleFactor(2.0f);
    EXPECT_EQ(plugFrame.requests.back().getWidth(), 2520);
    view->removed();
}

TEST_F(EditorWindow, IdleTimerInvalidatesTheWindow) {
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    HWND editor = editorWindow();
    ASSERT_NE(editor, nullptr);
    bool invalidated = false;
    // Generous: a paint under wine's software Direct2D on a loaded machine takes long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int timerTicks = 0;
    while (!invalidated && std::chrono::steady_clock::now() < deadline) {
        UpdateWindow(editor);  // paint now: nothing left invalid
        MSG msg;
        if (PeekMessageW(&msg, editor, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            ++timerTicks;
            DispatchMessageW(&msg);
            invalidated = GetUpdateRect(editor, nullptr, FALSE) != FALSE;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_TRUE(invalidated) << timerTicks << " idle ticks";
    view->removed();
}

TEST_F(EditorWindow, MouseMessagesEditParametersAndALostCaptureEndsTheDrag) {
    ASSERT_EQ(view->attached(parent, kPlatformTypeHWND), kResultOk);
    HWND editor = editorWindow();
    ASSERT_NE(editor, nullptr);
    auto& handler = instance.handler();
    handler.performed.clear();
    const int begins = handler.beginCount;
    const int ends = handler.endCount;

    // The "Custom" mode button.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1190, 158));
    SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(1190, 158));
    ASSERT_EQ(handler.performed.size(), 1u);
    EXPECT_EQ(handler.performed[0].id, 100u);
    EXPECT_EQ(handler.performed[0].value, 1.0);
    EXPECT_EQ(GetCapture(), nullptr);

    // A knob drag holds the capture; taking it away ends the edit.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(900, 256));
    EXPECT_EQ(GetCapture(), editor);
    SendMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 181));
    ASSERT_EQ(handler.performed.size(), 2u);
    EXPECT_EQ(handler.performed[1].id, 101u);
    EXPECT_EQ(handler.beginCount - begins, 2);
    EXPECT_EQ(handler.endCount - ends, 1);
    ReleaseCapture();
    EXPECT_EQ(handler.endCount - ends, 2);
    // The drag is over: further moves change nothing.
    SendMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(900, 100));
    EXPECT_EQ(handler.performed.size(), 2u);

    // Closing the editor during a drag ends it as well.
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(995, 256));
    EXPECT_EQ(handler.beginCount - begins, 3);
    view->removed();
    EXPECT_EQ(handler.endCount - ends, 3);
}

TEST(DashboardTelemetry, ReadsTheProducersSectionOnceItExists) {
    corvel::test::ControllerFixture fixture;
    corvel::test::ViewRef<CorvelRimo::CorvelMainView> view(new CorvelRimo::CorvelMainView(fixture.controller()));
    view->onIdle();
    EXPECT_FALSE(view->readTelemetrySnapshot().transportReady);

    corvel::win::UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                         corvel::audio::kUiTelemetryBytes,
                                                         corvel::audio::kUiTelemetryName));
    ASSERT_TRUE(section);
    corvel::win::MappedView mapped(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_TRUE(mapped);
    auto* block = new (mapped.get()) corvel::audio::UiTelemetry{};
    block->transportReady = 1;
    block->sourceSampleRate = 96000;
    block->inputPeakLPermille = 1000;

    view->onIdle();  // maps the section
    const auto snapshot = view->readTelemetrySnapshot();
    EXPECT_TRUE(snapshot.transportReady);
    EXPECT_EQ(snapshot.sourceSampleRate, 96000u);
    // The view keeps its own handle: the section outlives the producer's.
    mapped.reset();
    section.reset();
    EXPECT_EQ(view->readTelemetrySnapshot().sourceSampleRate, 96000u);
}

}  // namespace
