// A module as it comes out of a build against libobs 32.2.2 headers: it reports that version
// and otherwise only registers a source, so a test sees which OBS versions load it.
#include <windows.h>

#include <obs-module.h>

MODULE_EXPORT void obs_module_set_pointer(obs_module_t* module);
MODULE_EXPORT uint32_t obs_module_ver(void);
MODULE_EXPORT const char* obs_module_author(void);

namespace {

constexpr uint32_t kReportedLibobsVersion = MAKE_SEMANTIC_VERSION(32, 2, 2);

obs_source_info sourceInfo{};

}  // namespace

void obs_module_set_pointer(obs_module_t* /*module*/) {}

uint32_t obs_module_ver(void) {
    return kReportedLibobsVersion;
}

bool obs_module_load(void) {
    blog(LOG_INFO, "newer libobs module loaded");
    sourceInfo.id = "newer_libobs_source";
    sourceInfo.type = OBS_SOURCE_TYPE_INPUT;
    sourceInfo.output_flags = OBS_SOURCE_AUDIO;
    obs_register_source_s(&sourceInfo, sizeof(obs_source_info));
    return true;
}

void obs_module_unload(void) {}

void obs_module_set_locale(const char* /*locale*/) {}

void obs_module_free_locale(void) {}

bool obs_module_get_string(const char* /*lookupString*/, const char** /*translatedString*/) {
    return false;
}

const char* obs_module_name(void) {
    return "newer libobs module";
}

const char* obs_module_description(void) {
    return "";
}

const char* obs_module_author(void) {
    return "Corvel";
}
