// The editor's only view: the hand-drawn dashboard. It reads the producer's telemetry
// section, runs the level-meter ballistics and the logo animation on idle, and edits
// the plug-in's parameters through the edit controller by mouse.
#pragma once

#include "dashboard_model.h"
#include "editor_size.h"
#include "vstgui/cview.h"
#include "win_handle.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <array>
#include <cstdint>

namespace CorvelRimo {

inline constexpr double kMinViewScale = 0.01;
inline constexpr std::uint64_t kIdleIntervalMs = 33;
inline constexpr double kAnimationPeriodMs = 12000.0;
inline constexpr double kKnobHitHalfSize = 28.0;
inline constexpr double kKnobDragPerUnit = 1.0 / 150.0;
inline constexpr double kKnobFineFactor = 0.1;
inline constexpr double kRateStep = 1.0 / 6.0;

class CorvelMainView : public VSTGUI::CView {
public:
    // The controller is not owned and may be null.
    explicit CorvelMainView(Steinberg::Vst::EditController* controller);

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseCancel() override;
    void onIdle() override;

    // The idle pass with the tick count given (what onIdle does with GetTickCount64).
    void idleAt(std::uint64_t nowMs);

    UiTelemetrySnapshot readTelemetrySnapshot() const;
    // One complete edit: begin, set, perform, end; then a repaint.
    void editParameter(Steinberg::Vst::ParamID id, double value);
    double parameterValue(Steinberg::Vst::ParamID id) const;
    std::uint32_t currentMode() const;

    // Reads telemetry from a block in memory instead of the named section (not owned).
    void useTelemetryBlock(const corvel::audio::UiTelemetry* block);

    const std::array<LevelMeterState, 4>& meters() const { return meters_; }
    double animationPhase() const { return animationPhase_; }
    std::int32_t dragParamId() const { return dragParamId_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }

protected:
    ~CorvelMainView() override;

private:
    void endDrag();
    void openTelemetry();
    void updateScales();
    bool leftButtonOnly(const VSTGUI::CButtonState& buttons) const;

    Steinberg::Vst::EditController* controller_;
    corvel::win::UniqueHandle telemetryMapping_;
    corvel::win::MappedView telemetryView_;
    const corvel::audio::UiTelemetry* telemetry_ = nullptr;
    bool telemetryInjected_ = false;
    std::int32_t dragParamId_ = -1;
    double dragLastY_ = 0.0;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    std::array<LevelMeterState, 4> meters_{};
    double animationPhase_ = 0.0;
    std::uint64_t lastIdleTickMs_ = 0;
};

}  // namespace CorvelRimo
