// The editor as a DAW shows it: a plug-in's IPlugView, created by the controller of a
// plug-in loaded through the VST3 test host, attached to a visible top-level host window
// and sized the way hosts size it.
#pragma once

#include "recording_plug_frame.h"
#include "vst3_host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>

namespace corvel::test {

struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

// Where the host window lies on the display. It has no border: its client area is the
// window, so a screenshot finds the editor at the window's top left corner.
struct HostWindow {
    std::wstring title;
    int left;
    int top;
    int width;
    int height;
};

// The two ways hosts hand the editor a size.
enum class HostSizing {
    kChecked,  // through the view's size rules (checkSizeConstraint) first, as a drag does
    kAsIs,     // straight to onSize, as hosts that restore a saved window size do
};

class HostedEditor {
public:
    // A paint of the largest editor under wine's software Vulkan takes about a second on a
    // loaded machine: room for far worse, while five cases that hang still end within the
    // on-screen check's 200 s.
    static constexpr std::chrono::seconds kPaintTimeLimit{20};

    // Opens the plug-in's editor in a new host window. Throws vst3host::HostError when the
    // window or the editor does not open.
    HostedEditor(vst3host::PluginInstance& plugin, const HostWindow& placement);
    ~HostedEditor();
    HostedEditor(const HostedEditor&) = delete;
    HostedEditor& operator=(const HostedEditor&) = delete;

    Steinberg::Vst::IEditController* controller() const { return plugin_.controller(); }
    // Hands the editor a size (with kChecked, the one the view's size rules make of it);
    // true when the view took exactly width x height.
    bool resize(int width, int height, HostSizing sizing);
    // Handles messages until the editor's window has drawn everything invalidated in it;
    // false when that takes longer than kPaintTimeLimit.
    bool waitUntilPainted();
    // The editor's own window (the child of the host window).
    HWND window() const { return GetWindow(host_.get(), GW_CHILD); }

private:
    vst3host::PluginInstance& plugin_;
    UniqueWindow host_;
    RecordingPlugFrame plugFrame_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
};

}  // namespace corvel::test
