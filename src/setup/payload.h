// The embedded payload manifest and its mapping to install targets.
//
// corvel_setup_core holds the mapping; corvel_setup_payload holds the embedded manifest
// (EmbeddedPayloadManifest) and the one-argument ResolvePayloadTargets that reads it.
// Link both into Setup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "install_plan.h"
#include "obs_candidate.h"

namespace corvel::setup {

namespace fs = std::filesystem;

// One manifest row; constant data of the executable.
struct PayloadEntry {
    const char* group;         // "vst", "obs3233", "obs34", "obs32legacy" or "support"
    const char* relativePath;  // UTF-8, elements separated by '/'
    const unsigned char* data;
    std::uint32_t size;
};

// The manifest: rows in install order and their count.
struct PayloadManifest {
    const PayloadEntry* entries;
    std::uint32_t count;
};

// One file to write (data/size) or to delete (data null, size 0).
struct InstallTarget {
    fs::path destination;
    const unsigned char* data = nullptr;  // not owned
    std::uint64_t size = 0;
};

inline constexpr wchar_t kInvalidPayloadPathMessage[] = L"Invalid embedded payload path.";
inline constexpr wchar_t kInvalidObsDataPathMessage[] = L"Invalid embedded OBS data path.";
inline constexpr wchar_t kIncompletePackageMessage[] =
    L"The embedded installation package is incomplete.";

// Defined in corvel_setup_payload: the manifest the build embedded (34 rows).
const PayloadManifest& EmbeddedPayloadManifest();

// Validates every row, maps the plan's rows to targets in row order and checks that the OBS
// module, the plug-in module and the English locale file are among them. Raises
// "Invalid UTF-8 path", kInvalidPayloadPathMessage (a rooted path or a ".." element),
// kInvalidObsDataPathMessage or kIncompletePackageMessage.
std::vector<InstallTarget> ResolvePayloadTargets(const InstallPlan& plan,
                                                 const PayloadManifest& manifest);

// The same over EmbeddedPayloadManifest(); defined in corvel_setup_payload.
std::vector<InstallTarget> ResolvePayloadTargets(const InstallPlan& plan);

// True when some target's destination equals the path (PathEquals) and its size is not 0.
bool HasPayloadTarget(const std::vector<InstallTarget>& targets, const fs::path& path);

// Copies of the OBS module in the other known places that exist as regular files and that
// this install may delete. `selection.portable` is the plan's portable flag. Raises
// "Windows could not locate a system folder." or a "status" file-system error.
std::vector<fs::path> ListStaleModulePaths(const ObsInstallation& selection,
                                           const InstallPlan& plan);

}  // namespace corvel::setup
