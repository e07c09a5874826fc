#include "parameters.h"

#include "pluginterfaces/base/ustring.h"

#include <cwchar>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace CorvelRimo {

ListParameter* makeListParameter(const char* title, ParamID id, std::span<const char* const> entries,
                                 double defaultNormalized) {
    UString128 wideTitle;
    wideTitle.fromAscii(title);
    // The list parameter stores the flags as given, so kIsList is passed explicitly.
    auto* parameter = new ListParameter(wideTitle, id, nullptr, ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                                        kRootUnitId, nullptr);
    for (const char* entry : entries) {
        UString128 wideEntry;
        wideEntry.fromAscii(entry);
        parameter->appendString(wideEntry);
    }
    parameter->getInfo().defaultNormalizedValue = defaultNormalized;
    parameter->setNormalized(defaultNormalized);
    return parameter;
}

// Host texts are UTF-16, which is wchar_t on Windows.
static_assert(sizeof(wchar_t) == sizeof(TChar));

bool PlainParameter::fromString(const TChar* string, ParamValue& value) const {
    // The SDK's own reading of the text (leading blanks, then a number), counted this time.
    double parsed = 0.0;
    if (string == nullptr || std::swscanf(reinterpret_cast<const wchar_t*>(string), L"%lf", &parsed) != 1) {
        return false;
    }
    value = clampNormalized(parsed);
    return true;
}

PlainParameter* makePlainParameter(const char* title, const char* units, ParamID id, double defaultNormalized) {
    ParameterInfo info{};
    info.id = id;
    UString(info.title, str16BufferSize(String128)).fromAscii(title);
    UString(info.units, str16BufferSize(String128)).fromAscii(units);
    info.stepCount = 0;
    info.defaultNormalizedValue = defaultNormalized;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate;
    return new PlainParameter(info);
}

}  // namespace CorvelRimo
