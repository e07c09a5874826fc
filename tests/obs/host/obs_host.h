// Loads corvel-obs.dll the way OBS Studio of a given version does and drives it through its
// exports and the registered source callbacks. Needs the stand-in obs.dll next to the executable.
#pragma once

#include "obs_version.h"

#include <windows.h>

#include <obs-module.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvel::obstest {

// The folder of the running executable.
std::filesystem::path executableDirectory();

// Where the build puts the module and its data for tests, in OBS's own plug-in layout.
std::filesystem::path testModulePath();
std::filesystem::path testModuleDataDir();

// The OBS version a host plays unless told otherwise: the oldest that checks a module's
// libobs version, so the strictest OBS that Setup installs into.
inline constexpr std::uint32_t kDefaultObsVersion = obsVersion(32, 0, 4);

class ObsHost {
public:
    explicit ObsHost(std::uint32_t hostVersion = kDefaultObsVersion) : obsVersion_(hostVersion) {}
    ObsHost(const ObsHost&) = delete;
    ObsHost& operator=(const ObsHost&) = delete;
    ~ObsHost();

    // LoadLibrary, look up the exports, read the module's libobs version and refuse it as this
    // OBS version would (logging why), else set the module pointer, set the locale, load.
    // On failure `error` says what went wrong.
    bool open(const std::filesystem::path& modulePath, const std::filesystem::path& dataDir, const char* locale,
              std::string& error);
    // Unload, free the locale, FreeLibrary.
    void close();

    std::uint32_t obsVersion() const { return obsVersion_; }
    HMODULE module() const { return module_; }
    // The source type the module registered with the stand-in.
    const obs_source_info& sourceInfo() const { return info_; }
    size_t registeredSize() const { return registeredSize_; }

    void* createSource(obs_source_t* source) const;
    void destroySource(void* data) const;
    const char* sourceName() const;

    uint32_t moduleVersion() const;
    const char* moduleName() const;
    const char* moduleDescription() const;
    const char* moduleAuthor() const;
    bool moduleString(const char* key, const char** out) const;
    void setLocale(const char* locale) const;

private:
    template <typename Fn>
    bool resolve(const char* name, Fn& fn, std::string& error);

    std::uint32_t obsVersion_;
    HMODULE module_ = nullptr;
    obs_module_t* modulePointer_ = nullptr;
    obs_source_info info_{};
    size_t registeredSize_ = 0;

    void (*setPointer_)(obs_module_t*) = nullptr;
    uint32_t (*ver_)() = nullptr;
    bool (*load_)() = nullptr;
    void (*unload_)() = nullptr;
    void (*setLocale_)(const char*) = nullptr;
    void (*freeLocale_)() = nullptr;
    bool (*getString_)(const char*, const char**) = nullptr;
    const char* (*name_)() = nullptr;
    const char* (*description_)() = nullptr;
    const char* (*author_)() = nullptr;
};

}  // namespace corvel::obstest
