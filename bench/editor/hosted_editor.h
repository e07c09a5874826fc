// The editor as a DAW shows it: the built plug-in bundle loaded through the VST3 test host,
// the controller's IPlugView attached to a visible top-level host window.
#pragma once

#include "recording_plug_frame.h"
#include "vst3_host.h"

#include "pluginterfaces/gui/iplugview.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <type_traits>

namespace corvel::bench {

struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

class HostedEditor {
public:
    // A borderless host window at the display's top left corner, as large as the largest
    // editor to be shown. Throws vst3host::HostError when the bundle or the editor fails.
    HostedEditor(const std::filesystem::path& bundle, int hostWidth, int hostHeight);
    ~HostedEditor();
    HostedEditor(const HostedEditor&) = delete;
    HostedEditor& operator=(const HostedEditor&) = delete;

    Steinberg::Vst::IEditController* controller() const { return plugin_.controller(); }
    // Sizes the editor the way a host does, through the view's size rules, and lets it
    // settle; false when the rules give another size.
    bool resize(int width, int height);
    // The editor's own window (the child of the host window).
    HWND window() const { return GetWindow(host_.get(), GW_CHILD); }

private:
    vst3host::PluginModule module_;
    vst3host::PluginInstance plugin_;
    UniqueWindow host_;
    test::RecordingPlugFrame plugFrame_;
    Steinberg::IPtr<Steinberg::IPlugView> view_;
};

}  // namespace corvel::bench
