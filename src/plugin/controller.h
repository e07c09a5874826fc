// The plug-in's edit controller: declares the seven parameters and turns the state record
// into parameter values and back. The settings live only as parameter values here.
#pragma once

#include "settings.h"

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "vstgui/vst3editor.h"

namespace CorvelRimo {

class Controller : public Steinberg::Vst::EditController, public VSTGUI::VST3EditorDelegate {
public:
    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;
    // VST3EditorDelegate
    VSTGUI::CView* createCustomView(VSTGUI::UTF8StringPtr name, const VSTGUI::UIAttributes& attributes,
                                    const VSTGUI::IUIDescription* description, VSTGUI::VST3Editor* editor) override;

    void settingsToParameters(const TransportSettings& settings);
    TransportSettings parametersToSettings() const;

    OBJ_METHODS(Controller, EditController)
    REFCOUNT_METHODS(EditController)

private:
    Steinberg::tresult loadRecord(Steinberg::IBStream* state);
};

// New list parameters 100 and 106, each with one reference for the caller.
Steinberg::Vst::Parameter* makeBufferModeParameter();
Steinberg::Vst::Parameter* makeManualSourceRateParameter();

}  // namespace CorvelRimo
