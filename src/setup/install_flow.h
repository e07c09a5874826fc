// The Install button's action: checks, writes and verifies both plug-ins for the selected OBS,
// records and registers the installation, or restores every file and registry key.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "install_plan.h"
#include "payload.h"

namespace corvel::setup {

namespace fs = std::filesystem;

inline constexpr wchar_t kUninstallerName[] = L"Tandrel_Uninstall.exe";

using RegistryValueList = std::vector<std::pair<std::wstring, std::wstring>>;

// The install folder's record files (joined as written, forward slashes kept).
fs::path InstalledFilesRecordPath(const fs::path& installDir);
fs::path OwnedRootsRecordPath(const fs::path& installDir);
fs::path InstallLogPath(const fs::path& installDir);

// The six-line install.log text.
std::string InstallLogText(const std::wstring& obsVersionText, bool portable, const InstallPlan& plan);

// The installed-files record: the existing paths, every payload destination, the uninstaller.
std::vector<fs::path> InstalledFilesRecord(std::vector<fs::path> existing, const std::vector<InstallTarget>& targets,
                                           const fs::path& uninstallerPath);

// The owned-roots record: the existing paths, the bundle, the module's folder, the data folder, installDir.
std::vector<fs::path> OwnedRootsRecord(std::vector<fs::path> existing, const InstallPlan& plan);

// The values of the product key and of the uninstall entry, in the order they are written.
RegistryValueList ProductKeyValues(const InstallPlan& plan, const fs::path& obsRoot);
RegistryValueList UninstallEntryValues(const InstallPlan& plan, const fs::path& uninstallerPath);

// The message of a failed install after the rollback: the failure, then whether every file came back.
std::wstring InstallFailureMessage(const std::wstring& failure, const std::wstring& notRestored,
                                   const fs::path& backupDir);

// Runs the whole install for the window's current selection; raises the message to show.
void RunInstall();

}  // namespace corvel::setup
