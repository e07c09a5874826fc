/*
 * Formats packed libobs versions and applies the loader's refusal rule.
 */
#include "obs_version.h"

namespace corvel::obstest {

std::string obsVersionText(std::uint32_t version) {
    return std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) + "." +
           std::to_string(version & 0xFFFF);
}

bool obsRefusesModule(std::uint32_t hostVersion, std::uint32_t moduleVersion) {
    constexpr std::uint32_t kMajorMinor = 0xFFFF0000u;
    // Only the top 16 bits count: host 32.1.0 refuses module 32.2.2, while host 31.1.2 is below
    // the checking version and refuses nothing.
    return hostVersion >= kFirstObsCheckingModuleVersion && (moduleVersion & kMajorMinor) > (hostVersion & kMajorMinor);
}

}  // namespace corvel::obstest
