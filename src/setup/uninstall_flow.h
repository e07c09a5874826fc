// The uninstall run ("/uninstall"): removes the recorded files and both registry keys, keeps
// records, logs and backups, and has the uninstaller deleted at the next restart.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// The four product key values the uninstaller works from.
struct UninstallRegistration {
    fs::path installDir;
    fs::path vst3Bundle;
    fs::path obsModule;
    fs::path obsData;
};

// Accepts every owned folder of the record or raises "Invalid uninstall ownership record.";
// each accepted folder also passes the destination path check.
void CheckOwnedRoots(const std::vector<fs::path>& ownedRoots, const fs::path& installDir);

// Whether a recorded file lies where this product installs files.
bool IsAllowedUninstallPath(const fs::path& file, const UninstallRegistration& registration,
                            const std::vector<fs::path>& ownedRoots);

// The name the running uninstaller takes before it is scheduled for deletion, so that a
// later install can put a fresh uninstaller in its place.
fs::path RetiredUninstallerPath(const fs::path& installDir, const std::wstring& stamp);

// The closing message; it promises the uninstaller's removal only when that was scheduled.
std::wstring UninstallDoneMessage(bool removalScheduled, const fs::path& uninstallerPath);

// The message of a failed uninstall after the keys and files were restored.
std::wstring UninstallFailureMessage(const std::wstring& failure, const std::wstring& notRestored,
                                     const fs::path& backupDir);

// Runs the uninstall; raises the message to show. Returns normally on success and when the
// user declines.
void RunUninstall();

}  // namespace corvel::setup
