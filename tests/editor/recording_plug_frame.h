// A host's IPlugFrame: records the editor's resize requests and answers them the way a
// host does, by giving the view the size (onSize), unless told to refuse.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <vector>

namespace corvel::test {

class RecordingPlugFrame : public Steinberg::IPlugFrame {
public:
    std::vector<Steinberg::ViewRect> requests;
    bool refuse = false;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) SMTG_OVERRIDE {
        requests.push_back(*newSize);
        if (refuse) {
            return Steinberg::kResultFalse;
        }
        Steinberg::ViewRect r = *newSize;
        view->onSize(&r);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }
};

}  // namespace corvel::test
