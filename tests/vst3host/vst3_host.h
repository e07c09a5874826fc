// A small VST3 host for tests and demos: loads a plug-in module the way a DAW does
// (LoadLibraryW, InitDll, GetPluginFactory ... ExitDll, FreeLibrary), creates and wires a
// processor and its controller, and runs audio blocks through IAudioProcessor::process.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvel::vst3host {

// Thrown for every failed step of loading or driving a plug-in.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module file inside a bundle: <bundle>/Contents/x86_64-win/<bundle name>.
std::filesystem::path moduleInBundle(const std::filesystem::path& bundle);

// A loaded module with its factory. The destructor releases the factory, calls ExitDll
// and unloads the module.
class PluginModule {
public:
    explicit PluginModule(const std::filesystem::path& modulePath);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    HMODULE handle() const { return module_; }
    Steinberg::IPluginFactory* factory() const { return factory_; }
    // The factory's newer interfaces (null when it lacks them).
    Steinberg::IPtr<Steinberg::IPluginFactory2> factory2() const;
    Steinberg::IPtr<Steinberg::IPluginFactory3> factory3() const;

    std::vector<Steinberg::PClassInfo2> classes() const;
    // The first class of the category ("Audio Module Class", ...).
    std::optional<Steinberg::PClassInfo2> findClass(const char* category) const;

    // createInstance for a class and interface; null when the factory refuses.
    template <typename I>
    Steinberg::IPtr<I> create(const Steinberg::TUID cid) const {
        void* object = nullptr;
        if (factory_->createInstance(cid, I::iid, &object) != Steinberg::kResultOk || object == nullptr) {
            return nullptr;
        }
        return Steinberg::owned(static_cast<I*>(object));
    }

private:
    HMODULE module_ = nullptr;
    Steinberg::IPluginFactory* factory_ = nullptr;
    bool initialized_ = false;
};

// The host context handed to initialize (IHostApplication, named "Corvel Test Host").
class TestHostApplication : public Steinberg::Vst::HostApplication {
public:
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) SMTG_OVERRIDE;
};

// Records what the controller reports to its host (begin/perform/end edits, restarts).
class ComponentHandler : public Steinberg::Vst::IComponentHandler {
public:
    struct Edit {
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };
    std::vector<Edit> performed;
    int beginCount = 0;
    int endCount = 0;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }
};

// One queue of points for one parameter within a block.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(Steinberg::Vst::ParamID id) : id_(id) {}
    void add(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) { points_.push_back({sampleOffset, value}); }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() SMTG_OVERRIDE { return static_cast<Steinberg::int32>(points_.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_;
    std::vector<Point> points_;
};

// The parameter changes of one block; clear() between blocks.
class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    ParamValueQueue& queueFor(Steinberg::Vst::ParamID id);
    void add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) {
        queueFor(id).add(sampleOffset, value);
    }
    void clear() { queues_.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE { return static_cast<Steinberg::int32>(queues_.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) SMTG_OVERRIDE;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<ParamValueQueue> queues_;
};

// Owned channel buffers for one input and one output bus and the ProcessData that points
// at them. Sample is float (kSample32) or double (kSample64).
template <typename Sample>
class AudioBlock {
public:
    AudioBlock(Steinberg::int32 inputChannels, Steinberg::int32 outputChannels, Steinberg::int32 frames);

    Sample* input(Steinberg::int32 channel) { return inputs_[static_cast<size_t>(channel)].data(); }
    Sample* output(Steinberg::int32 channel) { return outputs_[static_cast<size_t>(channel)].data(); }
    Steinberg::int32 frames() const { return frames_; }

    // ProcessData for this block (pointers refreshed on every call). processMode is
    // kRealtime unless changed; the caller may edit the result before passing it on.
    Steinberg::Vst::ProcessData& data(Steinberg::Vst::IParameterChanges* changes = nullptr);
    Steinberg::Vst::AudioBusBuffers& inputBus() { return inBus_; }
    Steinberg::Vst::AudioBusBuffers& outputBus() { return outBus_; }
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;

private:
    Steinberg::int32 frames_;
    std::vector<std::vector<Sample>> inputs_;
    std::vector<std::vector<Sample>> outputs_;
    std::vector<Sample*> inputPointers_;
    std::vector<Sample*> outputPointers_;
    Steinberg::Vst::AudioBusBuffers inBus_{};
    Steinberg::Vst::AudioBusBuffers outBus_{};
    Steinberg::Vst::ProcessData data_{};
};

extern template class AudioBlock<float>;
extern template class AudioBlock<double>;

// A processor and its controller, created from a module's audio class, initialized with
// one host context, connected, and the controller given the component's state. The
// destructor stops processing, deactivates, disconnects, terminates and releases both.
class PluginInstance {
public:
    explicit PluginInstance(const PluginModule& module);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }
    ComponentHandler& handler() { return handler_; }

    // setupProcessing, then setActive and setProcessing true; throws when a step fails.
    void start(double sampleRate, Steinberg::int32 maxBlock, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
               Steinberg::int32 processMode = Steinberg::Vst::kRealtime);
    // setProcessing false and setActive false (no-op when not started).
    void stop();
    // The component's state handed to the controller with setComponentState.
    Steinberg::tresult syncControllerFromComponent();

    // Component state bytes (getState) and restore (setState).
    std::vector<char> componentState() const;
    Steinberg::tresult setComponentState(const std::vector<char>& bytes);

private:
    TestHostApplication hostApplication_;
    ComponentHandler handler_;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection_;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection_;
    bool started_ = false;
};

// Text of a String128 as UTF-8 (ASCII is enough for the names hosts show).
std::string toUtf8(const Steinberg::Vst::TChar* text);

}  // namespace corvel::vst3host
