// Parameter objects that clamp every normalized value to 0..1 (NaN counting as 0) before
// storing, printing or converting it, and every parsed or converted one after: the SDK's
// own forms let NaN through, pass plain values on as normalized ones unchecked, and its
// list parameter looks a negative or NaN value up out of range (std::vector::at throws
// into the host).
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
    void toString(Steinberg::Vst::ParamValue value, Steinberg::Vst::String128 string) const SMTG_OVERRIDE {
        Base::toString(clampNormalized(value), string);
    }
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& value) const SMTG_OVERRIDE {
        if (!Base::fromString(string, value)) {
            return false;
        }
        value = clampNormalized(value);
        return true;
    }
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue value) const SMTG_OVERRIDE {
        return Base::toPlain(clampNormalized(value));
    }
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const SMTG_OVERRIDE {
        return clampNormalized(Base::toNormalized(plain));
    }
};

using ListParameter = ClampedParameter<Steinberg::Vst::StringListParameter>;

// A continuous parameter whose text is its normalized value. The SDK's parser reports
// success for a text that holds no number and leaves the value as it was; this one
// refuses such a text.
class PlainParameter : public ClampedParameter<Steinberg::Vst::Parameter> {
public:
    using ClampedParameter::ClampedParameter;
    bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& value) const SMTG_OVERRIDE;
};

// A list parameter (flags kCanAutomate | kIsList, root unit) with its entries appended and
// its default and current value set; one reference for the caller.
ListParameter* makeListParameter(const char* title, Steinberg::Vst::ParamID id, std::span<const char* const> entries,
                                 double defaultNormalized);

// A continuous automatable parameter without plain range (hosts show the normalized value).
PlainParameter* makePlainParameter(const char* title, const char* units, Steinberg::Vst::ParamID id,
                                   double defaultNormalized);

}  // namespace CorvelRimo
