#include "obs_host.h"

#include "obs_standin.h"

namespace corvel::obstest {

// The path is built from the returned length, and parent_path drops the executable's file name.
std::filesystem::path executableDirectory() {
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

std::filesystem::path testModulePath() {
    return executableDirectory() / L"obs-plugins" / L"64bit" / L"corvel-obs.dll";
}

std::filesystem::path testModuleDataDir() {
    return executableDirectory() / L"data" / L"obs-plugins" / L"corvel-obs";
}

ObsHost::~ObsHost() {
    close();
}

// The GetProcAddress result passes through void* before becoming the typed pointer; on failure fn
// stays null and error names the export.
template <typename Fn>
bool ObsHost::resolve(const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    if (fn == nullptr) {
        error = std::string("missing export ") + name;
        return false;
    }
    return true;
}

bool ObsHost::open(const std::filesystem::path& modulePath, const std::filesystem::path& dataDir, const char* locale,
                   std::string& error) {
    close();
    // Dependencies (obs.dll) come from the module's folder and the application's folder.
    module_ = LoadLibraryExW(modulePath.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module_ == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    // The chain stops at the first missing export, so error names only that one. The library is
    // freed directly because close would call the module's unload although load never ran.
    if (!resolve("obs_module_set_pointer", setPointer_, error) || !resolve("obs_module_ver", ver_, error) ||
        !resolve("obs_module_load", load_, error) || !resolve("obs_module_unload", unload_, error) ||
        !resolve("obs_module_set_locale", setLocale_, error) ||
        !resolve("obs_module_free_locale", freeLocale_, error) ||
        !resolve("obs_module_get_string", getString_, error) || !resolve("obs_module_name", name_, error) ||
        !resolve("obs_module_description", description_, error) || !resolve("obs_module_author", author_, error)) {
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    const std::uint32_t moduleVersion = ver_();
    // This check comes before anything else is called in the module. Example: host 32.0.4 and
    // module 32.2.2 compare 32.2 against 32.0 and refuse; the same module under host 32.2.0 loads.
    if (obsRefusesModule(obsVersion_, moduleVersion)) {
        const std::string file = modulePath.filename().string();
        blog(LOG_WARNING, "Module '%s' was compiled with a newer libobs (%s) than this OBS Studio (%s) and is not loaded",
             file.c_str(), obsVersionText(moduleVersion).c_str(), obsVersionText(obsVersion_).c_str());
        error = "refused: compiled with libobs " + obsVersionText(moduleVersion);
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    modulePointer_ = corvel_standin_create_module(dataDir.c_str());
    setPointer_(modulePointer_);
    setLocale_(locale);
    const size_t before = corvel_standin_registered_count();
    // From here on a failure leaves the module loaded; close or the destructor releases it.
    if (!load_()) {
        error = "obs_module_load returned false";
        return false;
    }
    if (corvel_standin_registered_count() != before + 1 ||
        !corvel_standin_registered_source(before, &info_, &registeredSize_)) {
        error = "obs_module_load did not register exactly one source";
        return false;
    }
    return true;
}

void ObsHost::close() {
    if (module_ == nullptr) {
        return;
    }
    if (unload_ != nullptr) {
        unload_();
    }
    if (freeLocale_ != nullptr) {
        freeLocale_();
    }
    FreeLibrary(module_);
    module_ = nullptr;
    corvel_standin_destroy_module(modulePointer_);
    modulePointer_ = nullptr;
    info_ = obs_source_info{};
}

void* ObsHost::createSource(obs_source_t* source) const {
    return info_.create(nullptr, source);
}

void ObsHost::destroySource(void* data) const {
    info_.destroy(data);
}

const char* ObsHost::sourceName() const {
    return info_.get_name(info_.type_data);
}

uint32_t ObsHost::moduleVersion() const {
    return ver_();
}

const char* ObsHost::moduleName() const {
    return name_();
}

const char* ObsHost::moduleDescription() const {
    return description_();
}

const char* ObsHost::moduleAuthor() const {
    return author_();
}

bool ObsHost::moduleString(const char* key, const char** out) const {
    return getString_(key, out);
}

void ObsHost::setLocale(const char* locale) const {
    setLocale_(locale);
}

}  // namespace corvel::obstest
