#include "hosted_editor.h"

#include "message_pump.h"

#include <chrono>

using namespace Steinberg;

namespace corvel::bench {
namespace {

// Long enough for the idle timer to open the telemetry section and for the first paints
// after a resize, which take up to a second under wine's software Vulkan.
constexpr auto kSettleTime = std::chrono::milliseconds(2000);

}  // namespace

HostedEditor::HostedEditor(const std::filesystem::path& bundle, int hostWidth, int hostHeight)
    : module_(vst3host::moduleInBundle(bundle)),
      plugin_(module_),
      host_(CreateWindowExW(0, L"STATIC", L"Corvel dashboard benchmark", WS_POPUP | WS_VISIBLE, 0, 0, hostWidth,
                            hostHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {
    if (!host_) {
        throw vst3host::HostError("no host window (run under a display)");
    }
    view_ = owned(plugin_.controller()->createView(Vst::ViewType::kEditor));
    if (!view_ || view_->setFrame(&plugFrame_) != kResultTrue ||
        view_->attached(host_.get(), kPlatformTypeHWND) != kResultOk) {
        if (view_) {
            view_->setFrame(nullptr);
        }
        throw vst3host::HostError("the editor did not open");
    }
    test::pumpMessagesFor(kSettleTime);
}

HostedEditor::~HostedEditor() {
    view_->removed();
    view_->setFrame(nullptr);
    view_ = nullptr;
    host_.reset();
    test::pumpMessagesFor(std::chrono::milliseconds(100));
}

bool HostedEditor::resize(int width, int height) {
    ViewRect size(0, 0, width, height);
    if (view_->checkSizeConstraint(&size) != kResultTrue || size.getWidth() != width || size.getHeight() != height ||
        view_->onSize(&size) != kResultOk) {
        return false;
    }
    test::pumpMessagesFor(kSettleTime);
    return true;
}

}  // namespace corvel::bench
