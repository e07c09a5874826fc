// Where each piece goes for the selected OBS installation: a pure computation.
#pragma once

#include <filesystem>
#include <string>

#include "obs_candidate.h"

namespace corvel::setup {

namespace fs = std::filesystem;

// Layout tags; manifest rows whose group equals the plan's layout go into OBS.
inline constexpr char kLayoutObs32Legacy[] = "obs32legacy";
inline constexpr char kLayoutObs3233[] = "obs3233";
inline constexpr char kLayoutObs34[] = "obs34";

inline constexpr wchar_t kObsTooOldMessage[] =
    L"This package requires OBS Studio 32 or newer (Windows x64). Install or update OBS, then "
    L"click Detect again.";

struct InstallPlan {
    fs::path installDir;  // Program Files\Tandrel
    fs::path vst3Bundle;  // Common Files\VST3\CorvelDAWBridge.vst3
    fs::path obsModule;   // corvel-obs.dll in the chosen layout
    fs::path obsData;     // the module's data folder in the chosen layout
    std::string layout;   // kLayoutObs32Legacy, kLayoutObs3233 or kLayoutObs34
};

// The plan for the window's current selection (known folders, then SelectedInstallation).
InstallPlan ComputeInstallPlan();

// The plan for one installation (uses root, majorVersion and portable). Raises
// kObsTooOldMessage below OBS 32. Paths are joined, never normalised.
InstallPlan BuildInstallPlan(const ObsInstallation& selection, const fs::path& programFilesX64,
                             const fs::path& commonFilesX64, const fs::path& programData);

}  // namespace corvel::setup
