#include "parameters.h"

#include "pluginterfaces/base/ustring.h"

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
