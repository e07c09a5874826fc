// The plug-in's two VST3 class ids and the texts its factory and moduleinfo.json share.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace CorvelRimo {

extern const Steinberg::FUID kProcessorClassId;
extern const Steinberg::FUID kControllerClassId;

inline constexpr char kVendor[] = "Corvel";
inline constexpr char kVendorUrl[] = "https://corvel.example";
inline constexpr char kPluginVersion[] = "0.13.2";
// The SDK version the plug-in declares; the headers it is built with name another.
inline constexpr char kDeclaredSdkVersion[] = "VST 3.8.1";
inline constexpr char kProcessorName[] = "Corvel DAW Bridge";
inline constexpr char kControllerName[] = "Corvel DAW Bridge Controller";
inline constexpr char kProcessorSubCategories[] = "Fx|OnlyRT";

}  // namespace CorvelRimo
