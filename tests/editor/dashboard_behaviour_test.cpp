// The dashboard's behaviour without a window: meter ballistics, idle pacing, formatters,
// and the mouse (hit test, modifier rules, knob drags and their edit pairing) against the
// plug-in's real controller with a recording component handler.
#include "dashboard_fixture.h"
#include "editor_factory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace CorvelRimo;
using corvel::test::ControllerFixture;
using corvel::test::ViewRef;
using VSTGUI::CButtonState;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

TEST(MeterBallistics, TargetsFromPerMille) {
    EXPECT_DOUBLE_EQ(meterTargetDb(1000), 0.0);
    EXPECT_DOUBLE_EQ(meterTargetDb(1), -60.0);
    EXPECT_DOUBLE_EQ(meterTargetDb(0), -60.0);
    EXPECT_DOUBLE_EQ(meterTargetDb(5000), 0.0);
    // A per-mille peak p becomes 20·log10(p/1000), bounded to -60..0 dB. 500 gives -6.0206, 1
    // lands exactly on the -60 floor, and 5000 is capped at 0.
    EXPECT_NEAR(meterTargetDb(500), -6.0206, 1e-4);
}

TEST(MeterBallistics, FallsAt36DbPerSecondAndHoldsThePeak) {
    LevelMeterState m;
    stepMeter(m, 1000, 0.033);
    EXPECT_DOUBLE_EQ(m.levelDb, 0.0);
    EXPECT_DOUBLE_EQ(m.peakHoldDb, 0.0);
    EXPECT_DOUBLE_EQ(m.holdSecondsLeft, 0.7);
    // The level falls 0.5 s × 36 dB/s = 18 dB. The peak keeps its 0.7 s hold, of which 0.2 s
    // remains.
    stepMeter(m, 0, 0.5);
    EXPECT_DOUBLE_EQ(m.levelDb, -18.0);
    EXPECT_DOUBLE_EQ(m.peakHoldDb, 0.0);  // still held
    stepMeter(m, 0, 0.5);                 // 0.3 s past the hold
    EXPECT_DOUBLE_EQ(m.levelDb, -36.0);
    // The remaining 0.2 s of hold is used up first, so the peak falls for only 0.3 s at 24 dB/s,
    // which is 7.2 dB.
    EXPECT_NEAR(m.peakHoldDb, -7.2, 1e-12);
    EXPECT_DOUBLE_EQ(m.holdSecondsLeft, 0.0);
    stepMeter(m, 0, 1.0);  // the level reaches the floor after 60/36 s in all
    EXPECT_DOUBLE_EQ(m.levelDb, -60.0);
    // The peak falls 24 more dB to -31.2 while the level, which would be -72, stops at the -60
    // floor.
    EXPECT_DOUBLE_EQ(m.peakHoldDb, -31.2);
    stepMeter(m, 0, 5.0);
    EXPECT_DOUBLE_EQ(m.peakHoldDb, -60.0);  // never below the level
}

TEST(Formatters, ExactTexts) {
    EXPECT_EQ(formatHz(48000), "48000 Hz");
    // The largest 64-bit count is printed in full, with no grouping or shortening.
    EXPECT_EQ(formatCount(18446744073709551615ull), "18446744073709551615");
    EXPECT_STREQ(bufferModeName(3), "Safe");
    EXPECT_STREQ(bufferModeName(7), "Auto");
    EXPECT_STREQ(sourceDeviceName(), "DAW Output");
    EXPECT_EQ(formatDb(-60.0), "-inf dB");
    // NaN is shown as silence, just like the -60 floor.
    EXPECT_EQ(formatDb(std::nan("")), "-inf dB");
    // -59.96 lies above the floor, so it is printed as a number even though it rounds to -60.0.
    EXPECT_EQ(formatDb(-59.96), "-60.0 dB");
    EXPECT_EQ(formatDb(-12.04), "-12.0 dB");
}

class DashboardView : public corvel::test::DashboardFixture {
public:
    // Presses and moves are given in view coordinates and use the left button unless the caller
    // says otherwise.
    VSTGUI::CMouseEventResult down(double x, double y, int32_t buttons = VSTGUI::kLButton) {
        CPoint where(x, y);
        return view->onMouseDown(where, CButtonState(buttons));
    }
    VSTGUI::CMouseEventResult move(double x, double y, int32_t buttons = VSTGUI::kLButton) {
        CPoint where(x, y);
        return view->onMouseMoved(where, CButtonState(buttons));
    }
    // A normalized buffer mode of 1.0 is Custom, the only mode in which the knobs accept presses.
    void setCustom() { controller()->setParamNormalized(kParamBufferMode, 1.0); }
    // The begin and end counts add up over the whole fixture. Callers therefore pass the running
    // total of edits, not the edits of one step.
    void expectBalanced(int edits) {
        EXPECT_EQ(handler().beginCount, edits);
        EXPECT_EQ(handler().endCount, edits);
    }
};

// A new view has the 1260 × 760 design size, meters at the -60 floor, and no drag, which
// dragParamId reports as -1.
TEST_F(DashboardView, ConstructionWantsIdleAndMouse) {
    EXPECT_EQ(view->getViewSize(), CRect(0, 0, 1260, 760));
    EXPECT_TRUE(view->wantsIdle());
    EXPECT_TRUE(view->getMouseEnabled());
    EXPECT_EQ(view->dragParamId(), -1);
    for (const LevelMeterState& m : view->meters()) {
        EXPECT_EQ(m.levelDb, -60);
        EXPECT_EQ(m.peakHoldDb, -60);
    }
}

TEST_F(DashboardView, SnapshotRejectsForeignBlocks) {
    block.sourceSampleRate = 44100;
    block.transportReady = 7;
    block.producerDrops = 1ull << 40;
    block.lastTransportError = -5;
    auto s = view->readTelemetrySnapshot();
    EXPECT_EQ(s.sourceSampleRate, 44100u);
    EXPECT_TRUE(s.transportReady);
    EXPECT_EQ(s.producerDrops, 1ull << 40);
    EXPECT_EQ(s.lastTransportError, -5);
    // With a version of 3 the fields are no longer taken from the block, so the snapshot falls
    // back to its default rate of 0.
    block.version = 3;
    EXPECT_EQ(view->readTelemetrySnapshot().sourceSampleRate, 0u);
    block.version = corvel::audio::kVersion;
    // The version is restored so that only the zeroed magic makes the block unusable.
    block.magic = 0;
    EXPECT_FALSE(view->readTelemetrySnapshot().transportReady);
}

// Input meters (0, 1) follow the block only while transportReady is set. Output meters (2, 3) also
// need receiverConnected. A meter without a feed falls at 36 dB/s.
TEST_F(DashboardView, IdleIsPacedAndFeedsTheMetersByTheFlags) {
    block.inputPeakLPermille = 1000;
    block.inputPeakRPermille = 1000;
    block.outputPeakLPermille = 1000;
    block.outputPeakRPermille = 1000;
    view->idleAt(5000);  // first pass only remembers the time
    EXPECT_EQ(view->meters()[0].levelDb, -60);
    block.transportReady = 1;
    // 5032 is 32 ms after the remembered 5000, under the 33 ms pace, so nothing steps. At 5033 a
    // step runs.
    view->idleAt(5032);  // under 33 ms: nothing
    EXPECT_EQ(view->meters()[0].levelDb, -60);
    view->idleAt(5033);
    EXPECT_EQ(view->meters()[0].levelDb, 0);
    EXPECT_EQ(view->meters()[1].levelDb, 0);
    EXPECT_EQ(view->meters()[2].levelDb, -60);  // no receiver: outputs stay down
    block.receiverConnected = 1;
    view->idleAt(5066);
    EXPECT_EQ(view->meters()[3].levelDb, 0);
    block.receiverConnected = 0;
    view->idleAt(5566);
    EXPECT_DOUBLE_EQ(view->meters()[0].levelDb, 0);
    // Without a receiver the output meter falls for 500 ms × 36 dB/s = 18 dB, while the input
    // meter, still fed, stays at 0.
    EXPECT_DOUBLE_EQ(view->meters()[2].levelDb, -18);
    block.transportReady = 0;
    view->idleAt(6066);
    EXPECT_DOUBLE_EQ(view->meters()[0].levelDb, -18);
}

// The ballistics step by at most 10 s, which still takes the level and the peak to -60. The
// animation phase advances by the whole gap at 2π per 12000 ms and wraps.
TEST_F(DashboardView, LongGapStepsBallisticsBy10SecondsButTheAnimationByAll) {
    block.transportReady = 1;
    block.inputPeakLPermille = 1000;
    view->idleAt(1000);
    view->idleAt(1040);
    const double phase = view->animationPhase();
    block.inputPeakLPermille = 0;
    view->idleAt(1040 + 25000);
    EXPECT_DOUBLE_EQ(view->meters()[0].levelDb, -60);
    EXPECT_DOUBLE_EQ(view->meters()[0].peakHoldDb, -60);
    const double twoPi = 2 * std::numbers::pi;
    // A gap of 25000 ms is 2.083 turns, so the phase ends up 1/12 turn ahead.
    EXPECT_NEAR(view->animationPhase(), std::fmod(phase + 25000 * twoPi / 12000, twoPi), 1e-12);
}

// Each press on a mode button makes exactly one edit, a begin, one perform and an end. The press
// asks for no move or up events. Shift and double-click still count as left clicks.
TEST_F(DashboardView, ClickTableOfButtons) {
    struct Case {
        double x, y;
        int32_t buttons;
        VSTGUI::CMouseEventResult result;
        Steinberg::Vst::ParamID id;
        double value;
    };
    constexpr auto kOnce = VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The point 1003.9, 171.9 sits just above a bottom edge at 172, which the next test shows
    // counts as outside.
    const Case cases[] = {
        {858, 146, VSTGUI::kLButton, kOnce, kParamBufferMode, 0.0},
        {1003.9, 171.9, VSTGUI::kLButton, kOnce, kParamBufferMode, 0.25},
        {1010, 150, VSTGUI::kLButton | VSTGUI::kShift, kOnce, kParamBufferMode, 0.5},
        {1100, 160, VSTGUI::kLButton | VSTGUI::kDoubleClick, kOnce, kParamBufferMode, 0.75},
        {1231, 171, VSTGUI::kLButton, kOnce, kParamBufferMode, 1.0},
        {413, 167, VSTGUI::kLButton, kOnce, kParamSampleRateMode, 0.0},
        {596, 190, VSTGUI::kLButton, kOnce, kParamSampleRateMode, 1.0},
    };
    int edits = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.x) + "," + std::to_string(k.y));
        // Only the performed list is cleared. The begin and end counts carry over, which is why
        // the loop keeps its own running total.
        handler().performed.clear();
        EXPECT_EQ(down(k.x, k.y, k.buttons), k.result);
        ++edits;
        expectBalanced(edits);
        ASSERT_EQ(handler().performed.size(), 1u);
        EXPECT_EQ(handler().performed[0].id, k.id);
        EXPECT_DOUBLE_EQ(handler().performed[0].value, k.value);
        EXPECT_DOUBLE_EQ(controller()->getParamNormalized(k.id), k.value);
    }
}

TEST_F(DashboardView, MissesAndForeignButtonsAreNotHandled) {
    struct Case {
        double x, y;
        int32_t buttons;
    };
    // The edges at 928 and 172 are outside the buttons. The rate box ignores presses while the
    // rate mode is at its default, Auto. The knobs ignore presses outside Custom mode.
    const Case cases[] = {
        {928, 150, VSTGUI::kLButton},                    // right edge of the first mode button
        {900, 172, VSTGUI::kLButton},                    // bottom edge
        {858, 146, VSTGUI::kRButton},                    // right button
        {858, 146, VSTGUI::kLButton | VSTGUI::kMButton}, // left with middle held
        {500, 220, VSTGUI::kLButton},                    // rate box in Auto mode
        {900, 256, VSTGUI::kLButton},                    // knob outside Custom mode
        {5, 5, VSTGUI::kLButton},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(down(k.x, k.y, k.buttons), VSTGUI::kMouseEventNotHandled) << k.x << "," << k.y;
    }
    EXPECT_EQ(handler().beginCount, 0);
    EXPECT_TRUE(handler().performed.empty());
}

TEST_F(DashboardView, ClicksScaleWithTheViewSize) {
    view->setViewSize(CRect(0, 0, 2520, 380), false);
    // Scale factors are 2520/1260 = 2 across and 380/760 = 0.5 down. The design point (1162, 146),
    // the Custom button, therefore lands at (2324, 73).
    EXPECT_EQ(down(1162 * 2, 146 * 0.5), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamBufferMode), 1.0);
    EXPECT_DOUBLE_EQ(view->scaleX(), 2.0);
    EXPECT_DOUBLE_EQ(view->scaleY(), 0.5);
}

TEST_F(DashboardView, ManualRateStepsThroughSevenRatesAndWraps) {
    // A normalized rate mode of 0.5 is Manual, the only mode in which the rate box steps.
    controller()->setParamNormalized(kParamSampleRateMode, 0.5);
    const double start = controller()->getParamNormalized(kParamManualSourceRate);
    std::vector<std::uint32_t> rates;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(down(500, 220), VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        rates.push_back(manualRateFromNormalized(controller()->getParamNormalized(kParamManualSourceRate)));
    }
    // Starting from the default 48000, seven presses walk the seven rates once and return to the
    // starting value.
    EXPECT_EQ(rates, (std::vector<std::uint32_t>{88200, 96000, 176400, 192000, 384000, 44100, 48000}));
    EXPECT_NEAR(controller()->getParamNormalized(kParamManualSourceRate), start, 1e-12);
    controller()->setParamNormalized(kParamManualSourceRate, 1.0);
    // From the last rate (1.0), a press at (413, 215) gives 0.0, the first rate. The eighth edit
    // is counted with the seven before it.
    down(413, 215);
    EXPECT_EQ(controller()->getParamNormalized(kParamManualSourceRate), 0.0);
    expectBalanced(8);
}

TEST_F(DashboardView, KnobDragCoversTheRangeIn150DesignUnits) {
    setCustom();
    controller()->setParamNormalized(kParamQueueSize, 0.0);
    // A press inside the knob starts a drag. It sends a begin edit but no value yet.
    EXPECT_EQ(down(900 - 28, 256 - 28), VSTGUI::kMouseEventHandled);
    EXPECT_EQ(view->dragParamId(), static_cast<int32_t>(kParamQueueSize));
    EXPECT_EQ(handler().beginCount, 1);
    EXPECT_TRUE(handler().performed.empty());
    // Movement counts from the press point, and only the vertical part: 75 design units up adds
    // 75/150 = 0.5. The change in x is ignored.
    EXPECT_EQ(move(900, 256 - 28 - 75), VSTGUI::kMouseEventHandled);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamQueueSize), 0.5);
    // 300 units would add 2.0 more, but the value stops at 1.0. The next move down to y 2000 stops
    // at 0.0.
    move(900, 256 - 28 - 300);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamQueueSize), 1.0);
    move(900, 2000);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamQueueSize), 0.0);
    EXPECT_EQ(handler().performed.size(), 3u);
    EXPECT_EQ(handler().endCount, 0);
    CPoint where(0, 0);
    // The release sends the one end edit and clears the dragged id.
    EXPECT_EQ(view->onMouseUp(where, CButtonState(VSTGUI::kLButton)), VSTGUI::kMouseEventHandled);
    expectBalanced(1);
    EXPECT_EQ(view->dragParamId(), -1);
}

TEST_F(DashboardView, DragAtDoubleSizeNeeds300PixelsAnd3000WithShift) {
    setCustom();
    view->setViewSize(CRect(0, 0, 2520, 1520), false);
    controller()->setParamNormalized(kParamJitterProtection, 0.0);
    down(1185 * 2, 256 * 2);
    // At twice the design size, 150 design units are 300 px, so 150 px adds 0.5.
    move(1185 * 2, 256 * 2 - 150);
    EXPECT_NEAR(controller()->getParamNormalized(kParamJitterProtection), 0.5, 1e-12);
    // With Shift each pixel counts a tenth as much, so 1500 px adds 0.5 and the full range needs
    // 3000 px. The change applies only to movement made while Shift is held.
    move(1185 * 2, 256 * 2 - 150 - 1500, VSTGUI::kLButton | VSTGUI::kShift);
    EXPECT_NEAR(controller()->getParamNormalized(kParamJitterProtection), 1.0, 1e-12);
    view->onMouseCancel();
    expectBalanced(1);
}

// Every way a drag ends sends exactly one end edit and clears the drag.
TEST_F(DashboardView, EveryWayOfEndingADragSendsOneEndEdit) {
    setCustom();
    const std::function<void(DashboardView&)> endings[] = {
        [](DashboardView& t) { CPoint p; t.view->onMouseUp(p, CButtonState(0)); },
        [](DashboardView& t) { t.view->onMouseCancel(); },
        [](DashboardView& t) { EXPECT_EQ(t.move(900, 200, VSTGUI::kRButton), VSTGUI::kMouseEventHandled); },
        [](DashboardView& t) { EXPECT_EQ(t.move(900, 200, 0), VSTGUI::kMouseEventHandled); },
        [](DashboardView& t) {
            // The drag is ended when an idle pass sees the mode leave Custom. Custom is set again
            // so the next drag can start.
            t.controller()->setParamNormalized(kParamBufferMode, 0.5);
            t.view->idleAt(100000);
            t.setCustom();
        },
        [](DashboardView& t) {
            // In a mode other than Custom, the next move ends the drag and still reports itself
            // handled.
            t.controller()->setParamNormalized(kParamBufferMode, 0.0);
            EXPECT_EQ(t.move(900, 200), VSTGUI::kMouseEventHandled);
            t.setCustom();
        },
        [](DashboardView& t) { t.down(20, 20); },  // the next press, even a miss
    };
    int drags = 0;
    for (const auto& end : endings) {
        // The press at (995, 256) lands on a knob, so each ending starts from a fresh drag.
        EXPECT_EQ(down(995, 256), VSTGUI::kMouseEventHandled);
        ++drags;
        end(*this);
        EXPECT_EQ(view->dragParamId(), -1);
        expectBalanced(drags);
    }
    // Ending again does nothing more; a move without a drag is not handled.
    view->onMouseCancel();
    EXPECT_EQ(move(900, 200), VSTGUI::kMouseEventNotHandled);
    expectBalanced(drags);
}

TEST_F(DashboardView, DestroyingTheViewDuringADragEndsTheEdit) {
    setCustom();
    down(1090, 256);
    EXPECT_EQ(handler().beginCount, 1);
    // Dropping the last reference destroys the view, which sends the outstanding end edit.
    view.reset();
    expectBalanced(1);
}

TEST_F(DashboardView, EditsAreClampedAndNeedAController) {
    view->editParameter(kParamQueueSize, 1.5);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamQueueSize), 1.0);
    // Values are clamped to 0..1: 1.5 becomes 1.0, and both NaN and -2 become 0.0. Each clamped
    // value is still one full edit.
    view->editParameter(kParamQueueSize, std::nan(""));
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(kParamQueueSize), 0.0);
    view->editParameter(kParamQueueSize, -2);
    ASSERT_EQ(handler().performed.size(), 3u);
    EXPECT_DOUBLE_EQ(handler().performed[2].value, 0.0);
    expectBalanced(3);

    // A view without a controller drops its edits and reads every parameter as 0, so the buffer
    // mode reads as Auto.
    ViewRef<CorvelMainView> orphan(new CorvelMainView(nullptr));
    orphan->editParameter(kParamQueueSize, 0.5);
    EXPECT_EQ(orphan->parameterValue(kParamBufferMode), 0.0);
    CPoint where(1162, 150);
    // A mode button still reports the press as handled. The rate box does not, because the rate
    // mode reads as 0, which is Auto. No edit reaches the handler.
    EXPECT_EQ(orphan->onMouseDown(where, CButtonState(VSTGUI::kLButton)),
              VSTGUI::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    where = CPoint(500, 220);
    EXPECT_EQ(orphan->onMouseDown(where, CButtonState(VSTGUI::kLButton)), VSTGUI::kMouseEventNotHandled);
    expectBalanced(3);
}

TEST(EditorFactory, ViewNamesAreMatchedExactly) {
    ControllerFixture fixture;
    // The view name must match "editor" exactly. Other case, extra or missing letters, an empty
    // name and null all give null.
    for (const char* name : {"Editor", "editorx", "edit", ""}) {
        EXPECT_EQ(createEditorView(fixture.controller(), name), nullptr) << name;
    }
    EXPECT_EQ(createEditorView(fixture.controller(), nullptr), nullptr);
    Steinberg::IPlugView* editor = createEditorView(fixture.controller(), "editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->canResize(), Steinberg::kResultTrue);
    Steinberg::ViewRect r(0, 0, 3000, 3000);
    EXPECT_EQ(editor->checkSizeConstraint(&r), Steinberg::kResultTrue);
    // The requested size is scaled by the smaller of the two factors against 1260 × 760, held to
    // 0.5..2. For 3000 × 3000 the smaller factor is 2.38, which is held to 2, giving 2520 × 1520.
    EXPECT_EQ(r.getWidth(), 2520);
    EXPECT_EQ(r.getHeight(), 1520);
    r = Steinberg::ViewRect(0, 0, 100, 900);
    editor->checkSizeConstraint(&r);
    // For 100 × 900 the smaller factor is 100/1260 = 0.079, raised to 0.5, giving 630 × 380 even
    // though 900 alone was allowed.
    EXPECT_EQ(r.getWidth(), 630);
    EXPECT_EQ(r.getHeight(), 380);
    // For 1600 × 760 the smaller factor is 1. The left edge is kept and only the size changes.
    r = Steinberg::ViewRect(10, 20, 10 + 1600, 20 + 760);
    editor->checkSizeConstraint(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.getWidth(), 1260);
    EXPECT_EQ(r.getHeight(), 760);
    EXPECT_EQ(editor->onSize(nullptr), Steinberg::kInvalidArgument);
    // Not attached: opening in a window fails without a parent.
    EXPECT_EQ(editor->attached(nullptr, Steinberg::kPlatformTypeHWND), Steinberg::kResultFalse);
    editor->release();

    // The controller is the editor's delegate: it makes the dashboard for the template.
    VSTGUI::VST3EditorDelegate& delegate = *fixture.controller();
    const VSTGUI::UIAttributes noAttributes;
    // Only the exact name "CorvelMainView" makes a dashboard, and it edits the fixture's
    // controller.
    VSTGUI::CView* dashboard = delegate.createCustomView("CorvelMainView", noAttributes, nullptr, nullptr);
    ASSERT_NE(dashboard, nullptr);
    EXPECT_EQ(dashboard->getViewSize(), CRect(0, 0, 1260, 760));
    auto* main = dynamic_cast<CorvelMainView*>(dashboard);
    ASSERT_NE(main, nullptr);
    // It edits this controller's parameters.
    main->editParameter(kParamBufferMode, 0.5);
    EXPECT_DOUBLE_EQ(fixture.controller()->getParamNormalized(kParamBufferMode), 0.5);
    // The test's reference is released here, since custom views are reference counted.
    dashboard->forget();
    for (const char* name : {"CorvelMainViewX", "corvelmainview", "CorvelMain", ""}) {
        EXPECT_EQ(delegate.createCustomView(name, noAttributes, nullptr, nullptr), nullptr) << name;
    }
    EXPECT_EQ(delegate.createCustomView(nullptr, noAttributes, nullptr, nullptr), nullptr);
}

}  // namespace
