/*
 * Gives the dashboard view its behaviour apart from painting. It attaches to the producer's
 * telemetry section, advances the meters and the logo phase on a paced idle, and turns clicks and
 * vertical drags into parameter edits. A button click makes one complete edit through
 * editParameter. A knob drag instead opens an edit in onMouseDown, sends performEdit on each
 * onMouseMoved, and closes through endDrag, which every exit path calls. Hit boxes are in unscaled
 * layout units, so pointer positions are divided by scaleX_ and scaleY_ first.
 */
#include "corvel_main_view.h"

#include "settings.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace VSTGUI;
using Steinberg::Vst::ParamID;

namespace CorvelRimo {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The rate override steps by kRateStep, giving seven positions: 0, 1/6 … 5/6 (about 0.8333, not
// above 0.8334), then 1.0. From 1.0 the next click wraps to 0. The margin keeps a 5/6 built from
// repeated additions from wrapping early.
constexpr double kRateWrapAbove = 5.0 / 6.0 + 0.0001;

// Half-open box: left and top edges hit, right and bottom edges don't, so adjoining boxes never
// both match.
struct HitBox {
    double left, top, right, bottom;
    bool contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A rectangle plus the normalized value one click sets. The five buffer-mode boxes, 76 units
// apart, lie over the buttons paintBuffering draws at 858 + 76·i. The two rate-mode boxes lie over
// the Auto and Manual buttons.
struct ClickTarget {
    HitBox box;
    ParamID paramId;
    double value;
};

// Mode buttons and sample-rate mode buttons: one complete edit per click.
constexpr ClickTarget kClickTargets[] = {
    {{858, 146, 928, 172}, kParamBufferMode, 0.0},
    {{934, 146, 1004, 172}, kParamBufferMode, 0.25},
    {{1010, 146, 1080, 172}, kParamBufferMode, 0.5},
    {{1086, 146, 1156, 172}, kParamBufferMode, 0.75},
    {{1162, 146, 1232, 172}, kParamBufferMode, 1.0},
    {{413, 167, 503, 191}, kParamSampleRateMode, 0.0},
    {{507, 167, 597, 191}, kParamSampleRateMode, 1.0},
};
// Lies over the rate well drawn in paintRouting; clicks there count only in Manual rate mode.
constexpr HitBox kRateOverrideBox{413, 215, 597, 239};

}  // namespace

CorvelMainView::CorvelMainView(Steinberg::Vst::EditController* controller)
    : CView(CRect(0, 0, kEditorWidth, kEditorHeight)), controller_(controller) {
    setWantsIdle(true);
    setMouseEnabled(true);
}

// Closes an open drag's edit before the view goes. The telemetry pointer is cleared, then the view
// unmapped, then the mapping handle closed, so nothing points into released memory.
CorvelMainView::~CorvelMainView() {
    endDrag();
    telemetry_ = nullptr;
    telemetryView_.reset();
    telemetryMapping_.reset();
}

// Drops any opened section and sets the flag that stops openTelemetry from mapping one later, so
// the given block, even null, stays in use.
void CorvelMainView::useTelemetryBlock(const corvel::audio::UiTelemetry* block) {
    telemetryView_.reset();
    telemetryMapping_.reset();
    telemetry_ = block;
    telemetryInjected_ = true;
}

UiTelemetrySnapshot CorvelMainView::readTelemetrySnapshot() const { return snapshotOf(telemetry_); }

// setParamNormalized updates the controller first, so the repaint already reads the new value.
// performEdit between beginEdit and endEdit then sends it to the host. With no controller nothing
// happens, not even a repaint.
void CorvelMainView::editParameter(ParamID id, double value) {
    if (!controller_) {
        return;
    }
    value = clampEditValue(value);
    controller_->beginEdit(id);
    controller_->setParamNormalized(id, value);
    controller_->performEdit(id, value);
    controller_->endEdit(id);
    invalid();
}

double CorvelMainView::parameterValue(ParamID id) const {
    return controller_ ? controller_->getParamNormalized(id) : 0.0;
}

std::uint32_t CorvelMainView::currentMode() const { return bufferModeIndex(parameterValue(kParamBufferMode)); }

// A dragParamId_ of -1 means no drag, so repeat calls do nothing. Otherwise the endEdit here
// closes the beginEdit from onMouseDown.
void CorvelMainView::endDrag() {
    if (dragParamId_ == -1) {
        return;
    }
    if (controller_) {
        controller_->endEdit(static_cast<ParamID>(dragParamId_));
    }
    dragParamId_ = -1;
}

// A failed open leaves everything null, so the next idle call tries again. If mapping the view
// fails, the handle is released too, keeping the two in step.
void CorvelMainView::openTelemetry() {
    if (telemetry_ || telemetryInjected_) {
        return;
    }
    telemetryMapping_.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, corvel::audio::kUiTelemetryName));
    if (!telemetryMapping_) {
        return;
    }
    telemetryView_.reset(MapViewOfFile(telemetryMapping_.get(), FILE_MAP_READ, 0, 0, corvel::audio::kUiTelemetryBytes));
    if (!telemetryView_) {
        telemetryMapping_.reset();
        return;
    }
    telemetry_ = telemetryView_.as<const corvel::audio::UiTelemetry>();
}

void CorvelMainView::onIdle() {
    // The section is opened on every call until it exists, not only on paced passes.
    openTelemetry();
    idleAt(GetTickCount64());
}

void CorvelMainView::idleAt(std::uint64_t nowMs) {
    // A host that switched the mode away from Custom ends a running knob drag.
    if (dragParamId_ != -1 && currentMode() != static_cast<std::uint32_t>(BufferMode::kCustom)) {
        endDrag();
    }
    // The first pass only stamps the time and repaints, so the first meter step gets a real
    // interval.
    if (lastIdleTickMs_ == 0) {
        lastIdleTickMs_ = nowMs;
        invalid();
        return;
    }
    const std::uint64_t elapsed = nowMs - lastIdleTickMs_;
    // Calls closer than 33 ms apart change nothing; elapsed keeps growing until one gets through.
    if (elapsed < kIdleIntervalMs) {
        return;
    }
    const UiTelemetrySnapshot s = readTelemetrySnapshot();
    // Input meters show only while the transport is ready, output meters only when a receiver is
    // also connected. A zero input lets the meter fall at its release rate.
    const bool outputLive = s.transportReady && s.receiverConnected;
    const std::uint32_t inputs[4] = {
        s.transportReady ? s.inputPeakLPermille : 0u,
        s.transportReady ? s.inputPeakRPermille : 0u,
        outputLive ? s.outputPeakLPermille : 0u,
        outputLive ? s.outputPeakRPermille : 0u,
    };
    // A long pause is capped at 10 s of ballistics.
    const double dt = std::min(static_cast<double>(elapsed) / 1000.0, kMaxBallisticsStepSeconds);
    for (size_t i = 0; i < meters_.size(); ++i) {
        stepMeter(meters_[i], inputs[i], dt);
    }
    // The logo phase turns once per 12 s: 33 ms adds 2π·33/12000 ≈ 0.0173 rad, and fmod keeps it
    // within [0, 2π).
    animationPhase_ = std::fmod(animationPhase_ + static_cast<double>(elapsed) * kTwoPi / kAnimationPeriodMs, kTwoPi);
    lastIdleTickMs_ = nowMs;
    invalid();
}

// The ratio of current size to layout size, floored at 0.01 so the hit-test divisions never divide
// by zero.
void CorvelMainView::updateScales() {
    scaleX_ = std::max(getWidth() / kEditorWidth, kMinViewScale);
    scaleY_ = std::max(getHeight() / kEditorHeight, kMinViewScale);
}

bool CorvelMainView::leftButtonOnly(const CButtonState& buttons) const {
    return buttons.getButtonState() == kLButton;
}

CMouseEventResult CorvelMainView::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!leftButtonOnly(buttons)) {
        return kMouseEventNotHandled;
    }
    // Ends any leftover drag first, so a missed mouse-up cannot leave an edit open.
    endDrag();
    updateScales();
    const double x = where.x / scaleX_;
    const double y = where.y / scaleY_;

    for (const ClickTarget& target : kClickTargets) {
        if (target.box.contains(x, y)) {
            editParameter(target.paramId, target.value);
            // The edit is already complete, so no move or up events are wanted.
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    if (kRateOverrideBox.contains(x, y) && controller_ &&
        controller_->getParamNormalized(kParamSampleRateMode) >= 0.5) {
        const double current = controller_->getParamNormalized(kParamManualSourceRate);
        editParameter(kParamManualSourceRate, current > kRateWrapAbove ? 0.0 : current + kRateStep);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (controller_ && currentMode() == static_cast<std::uint32_t>(BufferMode::kCustom)) {
        // Knobs take drags only in Custom mode, each through a 56-unit square around its centre.
        for (const KnobSpec& knob : kCustomKnobs) {
            const HitBox box{knob.x - kKnobHitHalfSize, knob.y - kKnobHitHalfSize, knob.x + kKnobHitHalfSize,
                             knob.y + kKnobHitHalfSize};
            if (box.contains(x, y)) {
                dragParamId_ = static_cast<std::int32_t>(knob.paramId);
                dragLastY_ = where.y;
                // Opens the edit that onMouseMoved performs into and endDrag closes;
                // kMouseEventHandled asks for the move and up events.
                controller_->beginEdit(knob.paramId);
                return kMouseEventHandled;
            }
        }
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CorvelMainView::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (dragParamId_ == -1) {
        return kMouseEventNotHandled;
    }
    // Another button pressed, or a mode change mid-drag, ends the edit.
    if (!leftButtonOnly(buttons) || currentMode() != static_cast<std::uint32_t>(BufferMode::kCustom)) {
        endDrag();
        return kMouseEventHandled;
    }
    // A drag needs only the vertical scale.
    scaleY_ = std::max(getHeight() / kEditorHeight, kMinViewScale);
    const double fine = (buttons & kShift) ? kKnobFineFactor : 1.0;
    const auto id = static_cast<ParamID>(dragParamId_);
    const double current = controller_ ? controller_->getParamNormalized(id) : 0.0;
    // Upward motion raises the value: 150 layout units cover the full range, or 1500 with Shift.
    // Traced: 30 units up at scale 1 adds 0.2. Each step adds to the controller's current value,
    // and dragLastY_ moves on every event, so steps never count twice.
    const double value = clampEditValue(current + (dragLastY_ - where.y) * fine * kKnobDragPerUnit / scaleY_);
    dragLastY_ = where.y;
    if (controller_) {
        controller_->setParamNormalized(id, value);
        controller_->performEdit(id, value);
    }
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CorvelMainView::onMouseUp(CPoint&, const CButtonState&) {
    endDrag();
    return kMouseEventHandled;
}

CMouseEventResult CorvelMainView::onMouseCancel() {
    endDrag();
    return kMouseEventHandled;
}

}  // namespace CorvelRimo
