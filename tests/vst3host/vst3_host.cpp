/*
 * Loads a VST3 module and drives one plug-in through it for tests. PluginModule loads the library,
 * checks the InitDll, ExitDll and GetPluginFactory exports, calls InitDll and holds the factory.
 * PluginInstance asks that module for its first audio effect class, creates and initializes the
 * component, then creates and initializes the controller and connects the two. A test then calls
 * start, runs blocks whose ProcessData comes from AudioBlock with ParameterChanges attached, and
 * calls stop. The module unloads its code in its destructor, so it has to outlive every instance
 * created from it.
 */
#include "vst3_host.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/ustring.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace corvel::vst3host {
namespace {

using ModuleEntry = bool (*)();
using FactoryEntry = IPluginFactory* (PLUGIN_API*)();

// GetProcAddress returns null for a missing export, so this returns null too, and callers check
// before calling.
template <typename Entry>
Entry moduleFunction(HMODULE module, const char* name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// kResultTrue counts as success as well as kResultOk; any other code, kResultFalse included,
// throws a HostError naming the step and the numeric code.
void check(tresult result, const char* step) {
    if (result != kResultOk && result != kResultTrue) {
        throw HostError(std::string(step) + " failed with " + std::to_string(result));
    }
}

}  // namespace

// Example: the bundle C:/p/Gain.vst3 gives C:/p/Gain.vst3/Contents/x86_64-win/Gain.vst3.
std::filesystem::path moduleInBundle(const std::filesystem::path& bundle) {
    return bundle / L"Contents" / L"x86_64-win" / bundle.filename();
}

// The destructor does not run when a constructor throws, so each failure path below undoes by hand
// what was done before it.
PluginModule::PluginModule(const std::filesystem::path& modulePath) {
    module_ = LoadLibraryW(modulePath.c_str());
    if (module_ == nullptr) {
        throw HostError("LoadLibraryW failed for " + modulePath.string() + " (error " +
                        std::to_string(GetLastError()) + ")");
    }
    auto initDll = moduleFunction<ModuleEntry>(module_, "InitDll");
    auto getFactory = moduleFunction<FactoryEntry>(module_, "GetPluginFactory");
    // ExitDll is required up front so the destructor and the factory failure path can call it
    // without a null check.
    if (initDll == nullptr || getFactory == nullptr || moduleFunction<ModuleEntry>(module_, "ExitDll") == nullptr) {
        FreeLibrary(module_);
        throw HostError("module lacks InitDll, ExitDll or GetPluginFactory");
    }
    if (!initDll()) {
        FreeLibrary(module_);
        throw HostError("InitDll returned false");
    }
    initialized_ = true;
    factory_ = getFactory();
    if (factory_ == nullptr) {
        moduleFunction<ModuleEntry>(module_, "ExitDll")();
        FreeLibrary(module_);
        throw HostError("GetPluginFactory returned no factory");
    }
}

// The factory's code lives in the module, so it is released before ExitDll and FreeLibrary.
PluginModule::~PluginModule() {
    if (factory_ != nullptr) {
        factory_->release();
    }
    if (initialized_) {
        moduleFunction<ModuleEntry>(module_, "ExitDll")();
    }
    FreeLibrary(module_);
}

// FUnknownPtr queries the interface and yields null when the factory does not offer it.
IPtr<IPluginFactory2> PluginModule::factory2() const { return FUnknownPtr<IPluginFactory2>(factory_); }

IPtr<IPluginFactory3> PluginModule::factory3() const { return FUnknownPtr<IPluginFactory3>(factory_); }

// Throws when the factory lacks IPluginFactory2, and throws when any single getClassInfo2 call
// fails, so no partial list is returned.
std::vector<PClassInfo2> PluginModule::classes() const {
    std::vector<PClassInfo2> result;
    auto f2 = factory2();
    if (!f2) {
        throw HostError("factory has no IPluginFactory2");
    }
    for (int32 i = 0; i < factory_->countClasses(); ++i) {
        PClassInfo2 info;
        check(f2->getClassInfo2(i, &info), "getClassInfo2");
        result.push_back(info);
    }
    return result;
}

// Builds the whole class list on every call, so it throws in the same cases as classes(). Only an
// exact category match counts, and the first match wins.
std::optional<PClassInfo2> PluginModule::findClass(const char* category) const {
    for (const PClassInfo2& info : classes()) {
        if (std::strcmp(info.category, category) == 0) {
            return info;
        }
    }
    return std::nullopt;
}

// Copies the ASCII name into the caller's String128; kResultFalse if the conversion fails.
tresult PLUGIN_API TestHostApplication::getName(String128 name) {
    return UString(name, str16BufferSize(String128)).fromAscii("Corvel Test Host") ? kResultOk : kResultFalse;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID /*id*/) {
    ++beginCount;
    return kResultOk;
}

// Every edit is kept in call order, while begin and end are only counted.
tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value) {
    performed.push_back({id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID /*id*/) {
    ++endCount;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 /*flags*/) { return kResultOk; }

// QUERY_INTERFACE returns on a match, so FUnknown and IComponentHandler both hand out this object.
// addRef and release do no counting, so the owner alone decides its lifetime.
tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) {
        return kResultFalse;
    }
    sampleOffset = points_[static_cast<size_t>(index)].offset;
    value = points_[static_cast<size_t>(index)].value;
    return kResultOk;
}

// Appends without sorting or merging; index is the point's position, which is the count before the
// append.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    index = getPointCount();
    add(sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

// Linear search by id, with one queue per parameter. A new id appends a queue, and the vector may
// then reallocate and move queues handed out earlier.
ParamValueQueue& ParameterChanges::queueFor(ParamID id) {
    for (ParamValueQueue& queue : queues_) {
        if (queue.getParameterId() == id) {
            return queue;
        }
    }
    return queues_.emplace_back(id);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) {
        return nullptr;
    }
    return &queues_[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    ParamValueQueue& queue = queueFor(id);
    // The index is the queue's position in the vector; the third queue gives 2.
    index = static_cast<int32>(&queue - queues_.data());
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

// Each channel's vector is value-initialized, so buffers start as silence.
template <typename Sample>
AudioBlock<Sample>::AudioBlock(int32 inputChannels, int32 outputChannels, int32 frames)
    : frames_(frames),
      inputs_(static_cast<size_t>(inputChannels), std::vector<Sample>(static_cast<size_t>(frames))),
      outputs_(static_cast<size_t>(outputChannels), std::vector<Sample>(static_cast<size_t>(frames))) {
    inBus_.numChannels = inputChannels;
    outBus_.numChannels = outputChannels;
}

// The pointer arrays are rebuilt on every call from the channel vectors, which are never resized
// after construction. The block always has one input and one output bus, and it has no events and
// no process context.
template <typename Sample>
ProcessData& AudioBlock<Sample>::data(IParameterChanges* changes) {
    inputPointers_.clear();
    outputPointers_.clear();
    for (auto& channel : inputs_) {
        inputPointers_.push_back(channel.data());
    }
    for (auto& channel : outputs_) {
        outputPointers_.push_back(channel.data());
    }
    // A Sample as wide as float selects the 32-bit buffer fields; double selects the 64-bit ones.
    if constexpr (sizeof(Sample) == sizeof(float)) {
        inBus_.channelBuffers32 = inputPointers_.data();
        outBus_.channelBuffers32 = outputPointers_.data();
        data_.symbolicSampleSize = kSample32;
    } else {
        inBus_.channelBuffers64 = inputPointers_.data();
        outBus_.channelBuffers64 = outputPointers_.data();
        data_.symbolicSampleSize = kSample64;
    }
    data_.processMode = processMode;
    data_.numSamples = frames_;
    data_.numInputs = 1;
    data_.numOutputs = 1;
    data_.inputs = &inBus_;
    data_.outputs = &outBus_;
    data_.inputParameterChanges = changes;
    data_.outputParameterChanges = nullptr;
    data_.inputEvents = nullptr;
    data_.outputEvents = nullptr;
    data_.processContext = nullptr;
    return data_;
}

// These instantiations back the extern template declarations in the header.
template class AudioBlock<float>;
template class AudioBlock<double>;

PluginInstance::PluginInstance(const PluginModule& module) {
    const auto audioClass = module.findClass(kVstAudioEffectClass);
    if (!audioClass) {
        throw HostError("the factory has no audio effect class");
    }
    component_ = module.create<IComponent>(audioClass->cid);
    if (!component_) {
        throw HostError("createInstance of the audio class failed");
    }
    check(component_->initialize(&hostApplication_), "IComponent::initialize");
    // The processor is the component object itself, queried for IAudioProcessor.
    processor_ = FUnknownPtr<IAudioProcessor>(component_);
    if (!processor_) {
        throw HostError("the component is no IAudioProcessor");
    }
    TUID controllerCid;
    check(component_->getControllerClassId(controllerCid), "getControllerClassId");
    // The controller comes from the class id the component reports, created through the same
    // factory.
    controller_ = module.create<IEditController>(controllerCid);
    if (!controller_) {
        throw HostError("createInstance of the controller class failed");
    }
    check(controller_->initialize(&hostApplication_), "IEditController::initialize");
    check(controller_->setComponentHandler(&handler_), "setComponentHandler");
    componentConnection_ = FUnknownPtr<IConnectionPoint>(component_);
    controllerConnection_ = FUnknownPtr<IConnectionPoint>(controller_);
    // The two are connected both ways, and only when both sides support IConnectionPoint.
    if (componentConnection_ && controllerConnection_) {
        componentConnection_->connect(controllerConnection_);
        controllerConnection_->connect(componentConnection_);
    }
    syncControllerFromComponent();
}

// Teardown runs in reverse of construction: stop processing, disconnect, detach the handler, then
// terminate the controller before the component.
PluginInstance::~PluginInstance() {
    stop();
    if (componentConnection_ && controllerConnection_) {
        componentConnection_->disconnect(controllerConnection_);
        controllerConnection_->disconnect(componentConnection_);
    }
    controller_->setComponentHandler(nullptr);
    controller_->terminate();
    component_->terminate();
}

void PluginInstance::start(double sampleRate, int32 maxBlock, int32 sampleSize, int32 processMode) {
    ProcessSetup setup{processMode, sampleSize, maxBlock, sampleRate};
    check(processor_->setupProcessing(setup), "setupProcessing");
    check(component_->setActive(true), "setActive(true)");
    // started_ is set before setProcessing, so if that call throws, a later stop() still
    // deactivates the component.
    started_ = true;
    check(processor_->setProcessing(true), "setProcessing(true)");
}

void PluginInstance::stop() {
    if (!started_) {
        return;
    }
    // The results are ignored here, so stop never throws.
    processor_->setProcessing(false);
    component_->setActive(false);
    started_ = false;
}

tresult PluginInstance::syncControllerFromComponent() {
    MemoryStream stream;
    const tresult result = component_->getState(&stream);
    if (result != kResultOk) {
        return result;
    }
    // getState leaves the stream positioned at its end, so it is rewound before the controller
    // reads it.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return controller_->setComponentState(&stream);
}

std::vector<char> PluginInstance::componentState() const {
    MemoryStream stream;
    check(component_->getState(&stream), "IComponent::getState");
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

tresult PluginInstance::setComponentState(const std::vector<char>& bytes) {
    MemoryStream stream;
    int32 written = 0;
    stream.write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // The write leaves the position after the data, so the stream is rewound before setState reads
    // it.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return component_->setState(&stream);
}

// A null pointer gives an empty string. Each code unit of 0x80 or above becomes '?', so "Gäin"
// yields "G?in".
std::string toUtf8(const TChar* text) {
    std::string result;
    for (; text != nullptr && *text != 0; ++text) {
        result.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return result;
}

}  // namespace corvel::vst3host
