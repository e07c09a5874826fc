// OBS Studio versions as libobs encodes them (major << 24 | minor << 16 | patch), and the
// version rule OBS's module loader applies.
#pragma once

#include <cstdint>
#include <string>

namespace corvel::obstest {

constexpr std::uint32_t obsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
    return major << 24 | minor << 16 | patch;
}

// "32.0.4"
std::string obsVersionText(std::uint32_t version);

// The first OBS whose loader checks a module's libobs version.
inline constexpr std::uint32_t kFirstObsCheckingModuleVersion = obsVersion(32, 0, 0);

// From 32.0 on, OBS refuses a module whose libobs major.minor is newer than its own; earlier
// versions load any module. The patch level never counts.
bool obsRefusesModule(std::uint32_t hostVersion, std::uint32_t moduleVersion);

}  // namespace corvel::obstest
