#include "hosted_editor.h"

#include "message_pump.h"

using namespace Steinberg;

namespace corvel::test {
namespace {

// Long enough for the editor's window to go before the next one opens.
constexpr auto kCloseTime = std::chrono::milliseconds(100);

UniqueWindow openHostWindow(const HostWindow& placement) {
    return UniqueWindow(CreateWindowExW(0, L"STATIC", placement.title.c_str(), WS_POPUP | WS_VISIBLE, placement.left,
                                        placement.top, placement.width, placement.height, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

bool isIdleTimerOf(HWND window, const MSG& msg) { return msg.hwnd == window && msg.message == WM_TIMER; }

}  // namespace

HostedEditor::HostedEditor(vst3host::PluginInstance& plugin, const HostWindow& placement)
    : plugin_(plugin), host_(openHostWindow(placement)) {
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
}

HostedEditor::~HostedEditor() {
    view_->removed();
    view_->setFrame(nullptr);
    view_ = nullptr;
    host_.reset();
    pumpMessagesFor(kCloseTime);
}

bool HostedEditor::resize(int width, int height, HostSizing sizing) {
    ViewRect size(0, 0, width, height);
    const bool checked = sizing == HostSizing::kAsIs || view_->checkSizeConstraint(&size) == kResultTrue;
    const bool taken = view_->onSize(&size) == kResultOk;
    return checked && taken && size.getWidth() == width && size.getHeight() == height;
}

// A timer message is handed out only when no sent or posted message and no paint is
// waiting, and by a call that has first handled the display's pending events: once the
// editor's idle timer has run, every size has reached the window, has been painted and has
// gone to the display (without that pumping a resized window stays stale on screen however
// long one waits). The idle pass invalidates the view, so the window paints once more now; an
// update region left after that means the paint failed (a lost Direct2D target invalidates
// again), and the next idle pass is awaited.
bool HostedEditor::waitUntilPainted() {
    HWND editor = window();
    if (!editor) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPaintTimeLimit;
    while (pumpMessagesUntil(deadline, [editor](const MSG& msg) { return isIdleTimerOf(editor, msg); })) {
        UpdateWindow(editor);
        if (!GetUpdateRect(editor, nullptr, FALSE)) {
            return true;
        }
    }
    return false;
}

}  // namespace corvel::test
