/*
 * Carries out the "/uninstall" run: it reads the product's registry values, insists that the
 * registered uninstaller is the one running, asks the user and refuses while OBS runs. It then
 * removes every recorded file that passes the ownership checks and deletes the registration keys.
 * File removals go through a FileTransaction that backs files up into a timestamped Backups
 * folder, and the registry is snapshotted before any change, so a failure restores the keys, rolls
 * the files back and raises a message naming what could not be restored. Only after both are
 * committed does the running executable move aside and get scheduled for deletion at restart.
 */
#include "uninstall_flow.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

#include "error_display.h"
#include "file_transaction.h"
#include "install_flow.h"
#include "install_records.h"
#include "obs_discovery.h"
#include "setup_fs.h"
#include "registry.h"
#include "setup_paths.h"
#include "setup_text.h"

namespace corvel::setup {

namespace {

constexpr wchar_t kConfirmQuestion[] =
    L"Remove the Corvel Tandrel plug-ins? Close OBS and your DAW first. Previous-file backups will be kept.";
// Lower-case names a recorded owned root must end in when it is not the install folder itself;
// they are compared against ToLowerCopy of the root's last element.
constexpr std::array<std::wstring_view, 4> kOwnedFolderNames = {L"corveldawbridge.vst3", L"corvel-obs", L"data",
                                                                 L"64bit"};

UninstallRegistration ReadRegistration() {
    const auto read = [](const wchar_t* name) {
        // All four values come from the 64-bit registry view under HKEY_LOCAL_MACHINE; an empty
        // value, however it arises, stops the run before anything is touched.
        return ReadRegString(HKEY_LOCAL_MACHINE, kProductKey, name, KEY_WOW64_64KEY);
    };
    UninstallRegistration registration{read(L"InstallDir"), read(L"VST3Bundle"), read(L"OBSModule"),
                                       read(L"OBSData")};
    if (registration.installDir.empty() || registration.vst3Bundle.empty() || registration.obsModule.empty() ||
        registration.obsData.empty()) {
        ThrowMessage(L"Installation registration is incomplete. Run Setup to repair the installation first.");
    }
    return registration;
}

// Both key trees are deleted, the second also when the first fails.
void RemoveRegistration() {
    const LSTATUS entryResult = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    const LSTATUS productResult = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey);
    // The message speaks of restoring because RunUninstall's catch rolls the removed files back
    // when this raises.
    if (entryResult != ERROR_SUCCESS || productResult != ERROR_SUCCESS) {
        ThrowMessage(L"Could not remove installation registration. The files will be restored.");
    }
}

struct OwnRemoval {
    fs::path path;  // where the uninstaller is now
    bool scheduled = false;
};

// Moves the running uninstaller out of the way (a running program may be renamed) and asks
// Windows to delete it at the next restart; without the rename, the pending deletion would
// also take the fresh uninstaller of an install made before that restart.
OwnRemoval ScheduleOwnRemoval(const fs::path& exePath, const fs::path& installDir) {
    // If the rename fails, the deletion is scheduled for the original path, which is then the path
    // reported to the user.
    OwnRemoval removal{exePath, false};
    const fs::path retired = RetiredUninstallerPath(installDir, BackupFolderStamp());
    if (MoveFileExW(exePath.c_str(), retired.c_str(), 0)) {
        removal.path = retired;
    }
    // A null target with MOVEFILE_DELAY_UNTIL_REBOOT registers a deletion at restart; its failure
    // is only recorded, for the closing message.
    removal.scheduled = MoveFileExW(removal.path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    return removal;
}

}  // namespace

void CheckOwnedRoots(const std::vector<fs::path>& ownedRoots, const fs::path& installDir) {
    for (const fs::path& folder : ownedRoots) {
        if (!PathEquals(folder, installDir)) {
            const std::wstring name = ToLowerCopy(FileNameOf(folder));
            // D:\Plugins\CorvelDawBridge.vst3 passes, while D:\Plugins fails; each root, including
            // the install folder itself, then also goes through CheckDestinationPath.
            if (std::find(kOwnedFolderNames.begin(), kOwnedFolderNames.end(), name) == kOwnedFolderNames.end()) {
                ThrowMessage(L"Invalid uninstall ownership record.");
            }
        }
        CheckDestinationPath(folder);
    }
}

bool IsAllowedUninstallPath(const fs::path& file, const UninstallRegistration& registration,
                            const std::vector<fs::path>& ownedRoots) {
    // A file under the recorded bundle, data folder or install folder, or equal to the recorded
    // module, passes without further checks.
    if (IsPathUnder(file, registration.vst3Bundle) || PathEquals(file, registration.obsModule) ||
        IsPathUnder(file, registration.obsData) || IsPathUnder(file, registration.installDir)) {
        return true;
    }
    const bool underOwnedFolder =
        std::any_of(ownedRoots.begin(), ownedRoots.end(), [&](const fs::path& root) { return IsPathUnder(file, root); });
    if (!underOwnedFolder) {
        return false;
    }
    // Otherwise the file needs an owned root above it and a product marker: a corveldawbridge.vst3
    // or corvel-obs folder anywhere in its path, case ignored and '/' as separator, or the exact
    // name corvel-obs.dll. So corvel-obs.dll under an owned 64bit root passes, while another DLL
    // there does not.
    std::wstring marked = ToLowerCopy(file.wstring());
    std::replace(marked.begin(), marked.end(), L'\\', L'/');
    return marked.find(L"/corveldawbridge.vst3/") != std::wstring::npos ||
           marked.find(L"/corvel-obs/") != std::wstring::npos || FileNameOf(file) == L"corvel-obs.dll";
}

fs::path RetiredUninstallerPath(const fs::path& installDir, const std::wstring& stamp) {
    std::wstring name = L"Tandrel_Uninstall_removed_";
    name += stamp;
    name += L".exe";
    // For example, <InstallDir>\Tandrel_Uninstall_removed_<stamp>.exe, which stays beside the
    // install folder's other files until the restart.
    return installDir / name;
}

std::wstring UninstallDoneMessage(bool removalScheduled, const fs::path& uninstallerPath) {
    const std::wstring removed =
        L"The plug-in files were removed. Maintenance logs and previous-file backups were kept.";
    if (removalScheduled) {
        return removed + L" The uninstaller will be removed after Windows restarts.";
    }
    // The path follows a CR LF so that the message box shows it on its own line.
    return removed + L" Windows did not accept the uninstaller's removal at restart; delete it yourself:\r\n" +
           uninstallerPath.wstring();
}

std::wstring UninstallFailureMessage(const std::wstring& failure, const std::wstring& notRestored,
                                     const fs::path& backupDir) {
    return failure + NotRestoredText(notRestored, backupDir);
}

void RunUninstall() {
    const UninstallRegistration registration = ReadRegistration();
    const fs::path exePath = SetupExePath();
    // PathEquals compares case-sensitively and counts a trailing separator, so the executable's
    // folder must match the recorded InstallDir text element by element.
    if (!PathEquals(ParentPathOf(exePath), registration.installDir)) {
        ThrowMessage(L"Run the registered uninstaller from Windows Installed apps.");
    }
    // Any answer but Yes returns with nothing changed.
    if (MessageBoxW(nullptr, kConfirmQuestion, kSetupCaption, MB_ICONQUESTION | MB_YESNO) != IDYES) {
        return;
    }
    // obsRunning is shared state that ScanRunningObs sets; it is cleared first so that only this
    // scan decides.
    obsRunning = false;
    ScanRunningObs();
    if (obsRunning) {
        ThrowMessage(L"Close OBS Studio before uninstalling.");
    }

    const std::vector<fs::path> recorded = ReadPathList(InstalledFilesRecordPath(registration.installDir));
    if (recorded.empty()) {
        ThrowMessage(L"The installation file list is missing. Run Setup to repair the installation first.");
    }
    const std::vector<fs::path> ownedRoots = ReadPathList(OwnedRootsRecordPath(registration.installDir));
    // Each owned root is checked before any file is, so a bad ownership record stops the run with
    // nothing touched.
    CheckOwnedRoots(ownedRoots, registration.installDir);

    std::vector<InstallTarget> removals;
    for (const fs::path& file : recorded) {
        if (PathEquals(file, exePath)) {
            continue;  // the running uninstaller goes at the next restart
        }
        // One path outside the allowed places stops the whole run before any removal.
        if (!IsAllowedUninstallPath(file, registration, ownedRoots)) {
            ThrowMessage(L"Unexpected uninstall path. Run Setup to repair registration.");
        }
        // Already-missing files are skipped, so a repeated run removes only what is left;
        // PathExists still raises on errors other than absence.
        if (PathExists(file)) {
            removals.push_back(InstallTarget{file, nullptr, 0});
        }
    }
    // Runs after the removal list is complete and before the transaction or the snapshot exist, so
    // a failure here leaves every file and key as it was.
    CheckFilesNotInUse(removals);

    const fs::path backupDir = registration.installDir / L"Backups" / (L"uninstall_" + BackupFolderStamp());
    FileTransaction transaction(backupDir);
    // The snapshot is taken before any change, so RestoreRegistry can put back the keys that
    // RemoveRegistration deletes.
    RegistrySnapshot snapshot = SnapshotSetupRegistry();
    try {
        for (const InstallTarget& removal : removals) {
            ApplyTarget(transaction, removal, true);
        }
        RemoveRegistration();
    } catch (const std::exception& error) {
        // The keys first, then the files: the reverse of the order they were taken in.
        RestoreRegistry(snapshot);
        const std::wstring notRestored = RollBack(transaction);
        ThrowMessage(UninstallFailureMessage(ExceptionText(error), notRestored, backupDir));
    }
    // Both are marked committed only after every removal and the key deletion have succeeded.
    transaction.committed = true;
    snapshot.committed = true;

    // Moving the uninstaller comes last, so a failed run above leaves it in place for another
    // attempt.
    const OwnRemoval removal = ScheduleOwnRemoval(exePath, registration.installDir);
    MessageBoxW(nullptr, UninstallDoneMessage(removal.scheduled, removal.path).c_str(), kSetupCaption,
                MB_ICONINFORMATION);
}

}  // namespace corvel::setup
