/*
 * Publishes the transport settings to the host as seven parameters and converts between
 * TransportSettings and normalized values through normalizedFor and applyNormalized. Component and
 * controller state load from the same record through readStateRecord into the parameters, and
 * getState writes the current parameters back as a record. Views come from the editor factory.
 */
#include "controller.h"

#include "editor_factory.h"
#include "parameters.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace CorvelRimo {
namespace {

// Default-constructed settings supply every parameter's default, so the defaults are kept in one
// place.
const TransportSettings kDefaults;

}  // namespace

Parameter* makeBufferModeParameter() {
    return makeListParameter("Buffer Mode", kParamBufferMode, kBufferModeNames,
                             normalizedFor(kDefaults, kParamBufferMode));
}

Parameter* makeManualSourceRateParameter() {
    return makeListParameter("Manual Source Rate", kParamManualSourceRate, kManualSourceRateNames,
                             normalizedFor(kDefaults, kParamManualSourceRate));
}

// Casting through IEditController picks a single FUnknown base for the returned pointer.
FUnknown* Controller::createInstance(void* /*context*/) { return static_cast<IEditController*>(new Controller()); }

// If the base initialize fails, its code is returned and no parameter is added.
tresult PLUGIN_API Controller::initialize(FUnknown* context) {
    const tresult result = EditController::initialize(context);
    if (result != kResultOk) {
        return result;
    }
    parameters.addParameter(makeBufferModeParameter());
    parameters.addParameter(makePlainParameter("Internal Queue Size", "frames", kParamQueueSize,
                                               normalizedFor(kDefaults, kParamQueueSize)));
    parameters.addParameter(makePlainParameter("Tap Buffer Frames", "frames", kParamTapBufferFrames,
                                               normalizedFor(kDefaults, kParamTapBufferFrames)));
    parameters.addParameter(makePlainParameter("WDM Send Chunk", "frames", kParamSendChunk,
                                               normalizedFor(kDefaults, kParamSendChunk)));
    parameters.addParameter(makePlainParameter("Jitter Protection", "ms", kParamJitterProtection,
                                               normalizedFor(kDefaults, kParamJitterProtection)));
    parameters.addParameter(makeListParameter("Sample Rate Mode", kParamSampleRateMode, kSampleRateModeNames,
                                              normalizedFor(kDefaults, kParamSampleRateMode)));
    parameters.addParameter(makeManualSourceRateParameter());
    return kResultOk;
}

// Walks every id from first to last, so the ids must be contiguous; an id with no parameter object
// is skipped.
void Controller::settingsToParameters(const TransportSettings& settings) {
    // Values only: nothing is reported to the host as an edit.
    for (ParamID id = kFirstParamId; id <= kLastParamId; ++id) {
        if (Parameter* parameter = getParameterObject(id)) {
            parameter->setNormalized(normalizedFor(settings, id));
        }
    }
}

// A missing parameter contributes a normalized 0.0 for its id.
TransportSettings Controller::parametersToSettings() const {
    TransportSettings settings;
    for (ParamID id = kFirstParamId; id <= kLastParamId; ++id) {
        const Parameter* parameter = parameters.getParameter(id);
        applyNormalized(settings, id, parameter != nullptr ? parameter->getNormalized() : 0.0);
    }
    return settings;
}

// A record that fails to read leaves the parameters as they were and reports kResultFalse.
tresult Controller::loadRecord(IBStream* state) {
    TransportSettings loaded;
    if (!readStateRecord(state, loaded)) {
        return kResultFalse;
    }
    settingsToParameters(loaded);
    return kResultOk;
}

// The component's stream and the controller's own stream share one record format, so either one
// restores the same parameters.
tresult PLUGIN_API Controller::setComponentState(IBStream* state) { return loadRecord(state); }

tresult PLUGIN_API Controller::setState(IBStream* state) { return loadRecord(state); }

// Builds the record from the current parameter values, not from any stored copy of the settings.
tresult PLUGIN_API Controller::getState(IBStream* state) { return writeStateRecord(state, parametersToSettings()); }

IPlugView* PLUGIN_API Controller::createView(FIDString name) { return createEditorView(this, name); }

// Every custom view name in the editor description is resolved by the dashboard factory.
VSTGUI::CView* Controller::createCustomView(VSTGUI::UTF8StringPtr name, const VSTGUI::UIAttributes&,
                                            const VSTGUI::IUIDescription*, VSTGUI::VST3Editor*) {
    return createDashboardView(name, this);
}

}  // namespace CorvelRimo
