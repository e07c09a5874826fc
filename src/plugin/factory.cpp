// The module's plug-in factory and its two classes.
#include "class_ids.h"
#include "controller.h"
#include "processor.h"

#include "sdk/plugin_factory.h"

using namespace Steinberg;

namespace CorvelRimo {
namespace {

// The function-local static is built once, on first use, and outlives the factory that is given
// its address.
const PClassInfo2& processorClassInfo() {
    static const PClassInfo2 info(kProcessorClassId, PClassInfo::kManyInstances, kVstAudioEffectClass,
                                  kProcessorName, 0, kProcessorSubCategories, "", kPluginVersion,
                                  kDeclaredSdkVersion);
    return info;
}

// The controller class has no subcategories.
const PClassInfo2& controllerClassInfo() {
    static const PClassInfo2 info(kControllerClassId, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                  kControllerName, 0, "", "", kPluginVersion, kDeclaredSdkVersion);
    return info;
}

}  // namespace
}  // namespace CorvelRimo

// The first call creates the factory, stores it in the global and registers both classes. Later
// calls return that same factory with one more reference.
extern "C" __declspec(dllexport) IPluginFactory* PLUGIN_API GetPluginFactory() {
    using namespace CorvelRimo;
    if (gPluginFactory != nullptr) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    // kUnicode is given explicitly: the SDK adds it only in UNICODE builds.
    static const PFactoryInfo factoryInfo(kVendor, kVendorUrl, "", PFactoryInfo::kUnicode);
    auto* factory = new CPluginFactory(factoryInfo);
    gPluginFactory = factory;
    // The processor is registered first, then the controller, each with its own create function.
    factory->registerClass(&processorClassInfo(), Processor::createInstance);
    factory->registerClass(&controllerClassInfo(), Controller::createInstance);
    return factory;
}
