// The module entry points OBS calls, its locale, and the "Corvel DAW Audio" source type.
#include "obs_api.h"

#include "consumer_thread.h"
#include "corvel_obs_source.h"
#include "protocol.h"
#include "win_handle.h"

#include <cstdint>
#include <functional>

// Entry points that obs-module.h only declares through its helper macros.
MODULE_EXPORT void obs_module_set_pointer(obs_module_t* module);
MODULE_EXPORT uint32_t obs_module_ver(void);
MODULE_EXPORT const char* obs_module_author(void);

namespace {

constexpr char kSourceId[] = "corvel_daw_audio_shm";
constexpr char kDefaultLocale[] = "en-US";
// OBS refuses a module that reports a libobs newer (major.minor) than its own, so the module
// reports the headers it is compiled against: their structures are what it hands to OBS.
constexpr std::uint32_t kModuleApiVersion = LIBOBS_API_VER;

obs_module_t* modulePointer = nullptr;
lookup_t* moduleLookup = nullptr;
obs_source_info sourceInfo{};

const char* getName(void* /*typeData*/) {
    return obs_module_text("SourceName");
}

void* create(obs_data_t* /*settings*/, obs_source_t* source) {
    corvel::obs::CorvelObsSource* self = nullptr;
    try {
        self = new corvel::obs::CorvelObsSource;
        self->source = source;
        self->thread = std::thread(corvel::obs::consumerThread, std::ref(*self));
    } catch (...) {
        delete self;
        return nullptr;
    }
    return self;
}

void destroy(void* data) {
    auto* self = static_cast<corvel::obs::CorvelObsSource*>(data);
    if (self == nullptr) {
        return;
    }
    self->running.store(false, std::memory_order_release);
    // Wake a consumer that waits for data instead of letting its wait run out.
    const corvel::win::UniqueHandle dataReady(OpenEventW(EVENT_MODIFY_STATE, FALSE, corvel::audio::kSharedDataEventName));
    if (dataReady) {
        SetEvent(dataReady.get());
    }
    if (self->thread.joinable()) {
        self->thread.join();
    }
    delete self;
}

}  // namespace

obs_module_t* obs_current_module(void) {
    return modulePointer;
}

const char* obs_module_text(const char* lookupString) {
    const char* out = lookupString;
    text_lookup_getstr(moduleLookup, lookupString, &out);
    return out;
}

void obs_module_set_pointer(obs_module_t* module) {
    modulePointer = module;
}

uint32_t obs_module_ver(void) {
    return kModuleApiVersion;
}

bool obs_module_load(void) {
    blog(LOG_INFO, "[Corvel OBS Bridge] loading native OBS audio source");
    sourceInfo = obs_source_info{};
    sourceInfo.id = kSourceId;
    sourceInfo.type = OBS_SOURCE_TYPE_INPUT;
    sourceInfo.output_flags = OBS_SOURCE_AUDIO;
    sourceInfo.get_name = getName;
    sourceInfo.create = create;
    sourceInfo.destroy = destroy;
    sourceInfo.icon_type = OBS_ICON_TYPE_AUDIO_INPUT;
    // The size of the structure as compiled here, so OBS never reads past it.
    obs_register_source_s(&sourceInfo, sizeof(obs_source_info));
    blog(LOG_INFO, "[Corvel OBS Bridge] registered source id: %s", sourceInfo.id);
    return true;
}

void obs_module_unload(void) {
    blog(LOG_INFO, "[Corvel OBS Bridge] module unloaded");
}

void obs_module_set_locale(const char* locale) {
    if (moduleLookup != nullptr) {
        text_lookup_destroy(moduleLookup);
    }
    moduleLookup = obs_module_load_locale(obs_current_module(), kDefaultLocale, locale);
}

void obs_module_free_locale(void) {
    text_lookup_destroy(moduleLookup);
    moduleLookup = nullptr;
}

bool obs_module_get_string(const char* lookupString, const char** translatedString) {
    return text_lookup_getstr(moduleLookup, lookupString, translatedString);
}

const char* obs_module_name(void) {
    return obs_module_text("PluginName");
}

const char* obs_module_description(void) {
    return obs_module_text("PluginDescription");
}

const char* obs_module_author(void) {
    return "Corvel";
}
