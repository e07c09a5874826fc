// Parameter objects that clamp every normalized value to 0..1 (NaN counting as 0) before
// storing it: the SDK's own setNormalized lets NaN through.
#pragma once

#include "settings.h"

#include "public.sdk/source/vst/vstparameters.h"

#include <span>

namespace CorvelRimo {

template <typename Base>
class ClampedParameter : public Base {
public:
    using Base::Base;
    bool setNormalized(Steinberg::Vst::ParamValue value) SMTG_OVERRIDE { return Base::setNormalized(clampNormalized(value)); }
};

using PlainParameter = ClampedParameter<Steinberg::Vst::Parameter>;
using ListParameter = ClampedParameter<Steinberg::Vst::StringListParameter>;

// A list parameter (flags kCanAutomate | kIsList, root unit) with its entries appended and
// its default and current value set; one reference for the caller.
ListParameter* makeListParameter(const char* title, Steinberg::Vst::ParamID id, std::span<const char* const> entries,
                                 double defaultNormalized);

// A continuous automatable parameter without plain range (hosts show the normalized value).
PlainParameter* makePlainParameter(const char* title, const char* units, Steinberg::Vst::ParamID id,
                                   double defaultNormalized);

}  // namespace CorvelRimo
