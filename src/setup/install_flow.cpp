/*
 * Runs one install: it checks the chosen installation again, plans every file change and then
 * applies them in one FileTransaction before writing the product and uninstall registry values.
 * All reads, checks and record texts are done before the transaction exists, so a failed check
 * changes nothing. An error in the write phase rolls the files back, turns the install button on
 * again and raises a message that says whether the old files came back. The commit flags, the
 * completion flag and the success status are set only once every step has succeeded.
 */
#include "install_flow.h"

#include <windows.h>

#include <exception>

#include "error_display.h"
#include "file_transaction.h"
#include "install_records.h"
#include "obs_discovery.h"
#include "obs_candidate.h"
#include "registry.h"
#include "setup_paths.h"
#include "setup_text.h"
#include "window_state.h"

namespace corvel::setup {

namespace {

constexpr wchar_t kInstallingStatus[] = L"Installing and verifying both plug-ins...";
constexpr wchar_t kInstalledStatus[] =
    L"Installed and verified. Restart your DAW and OBS. Add the OBS source: Corvel DAW Audio.";
constexpr wchar_t kInstalledMessage[] =
    L"Both plug-ins were installed and their files verified.\r\n\r\n1. Restart your DAW and OBS.\r\n"
    L"2. Add Corvel DAW Bridge to your DAW master bus.\r\n3. In OBS add the source: Corvel DAW Audio.\r\n\r\n"
    L"Keep your normal hardware ASIO output in the DAW.";

// Points at the string's bytes without copying them, so the string must outlive the ApplyTarget
// call that uses the target.
InstallTarget TargetFor(const fs::path& destination, const std::string& bytes) {
    return InstallTarget{destination, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The '/' in the relative part is kept as written; CheckDestinationPath accepts such separators.
fs::path InstalledFilesRecordPath(const fs::path& installDir) {
    return installDir / L"InstallData/installed-files.txt";
}

fs::path OwnedRootsRecordPath(const fs::path& installDir) {
    return installDir / L"InstallData/owned-roots.txt";
}

fs::path InstallLogPath(const fs::path& installDir) {
    return installDir / L"InstallData/install.log";
}

// Applied after every payload file has been written and verified, so its last line already holds
// by then.
std::string InstallLogText(const std::wstring& obsVersionText, bool portable, const InstallPlan& plan) {
    return "Corvel | Tandrel V12.6.2\nOBS " + Utf8FromWide(obsVersionText) + (portable ? " portable\n" : " standard\n") +
           "Module: " + Utf8FromWide(plan.obsModule.wstring()) + "\nData: " + Utf8FromWide(plan.obsData.wstring()) +
           "\nVST3: " + Utf8FromWide(plan.vst3Bundle.wstring()) + "\nAll installed payload bytes verified.\n";
}

// Adds to the list read from the last install instead of replacing it, so files of earlier
// installs stay recorded; duplicates are not removed here.
std::vector<fs::path> InstalledFilesRecord(std::vector<fs::path> existing, const std::vector<InstallTarget>& targets,
                                           const fs::path& uninstallerPath) {
    for (const InstallTarget& target : targets) {
        existing.push_back(target.destination);
    }
    existing.push_back(uninstallerPath);
    return existing;
}

// The folders this product owns: the bundle, the folder that holds the module, the data folder and
// the install folder, added to the earlier list.
std::vector<fs::path> OwnedRootsRecord(std::vector<fs::path> existing, const InstallPlan& plan) {
    existing.push_back(plan.vst3Bundle);
    existing.push_back(ParentPathOf(plan.obsModule));
    existing.push_back(plan.obsData);
    existing.push_back(plan.installDir);
    return existing;
}

RegistryValueList ProductKeyValues(const InstallPlan& plan, const fs::path& obsRoot) {
    return {{L"InstallDir", plan.installDir.wstring()},
            {L"VST3Bundle", plan.vst3Bundle.wstring()},
            {L"OBSModule", plan.obsModule.wstring()},
            {L"OBSData", plan.obsData.wstring()},
            {L"OBSInstallRoot", obsRoot.wstring()}};
}

// UninstallString quotes the uninstaller path so that spaces in it survive, then passes
// /uninstall.
RegistryValueList UninstallEntryValues(const InstallPlan& plan, const fs::path& uninstallerPath) {
    return {{L"DisplayName", L"Corvel - Tandrel"},
            {L"DisplayVersion", L"12.6.2"},
            {L"Publisher", L"Corvel"},
            {L"InstallLocation", plan.installDir.wstring()},
            {L"DisplayIcon", (plan.installDir / L"Tandrel.ico").wstring()},
            {L"UninstallString", L"\"" + uninstallerPath.wstring() + L"\" /uninstall"}};
}

// Picks the closing sentence: the previous files are reported restored when notRestored is empty;
// otherwise the backup folder and the paths that were not restored are given.
std::wstring InstallFailureMessage(const std::wstring& failure, const std::wstring& notRestored,
                                   const fs::path& backupDir) {
    if (notRestored.empty()) {
        return failure + L"\r\nThe previous files have been restored.";
    }
    return failure + NotRestoredText(notRestored, backupDir);
}

void RunInstall() {
    // Nothing on disk or in the registry changes before the transaction's first write.
    const ObsInstallation selection = SelectedInstallation();
    const InstallPlan plan = ComputeInstallPlan();

    const fs::path obsExe = selection.root / L"bin/64bit/obs64.exe";
    const ObsVersion version = ReadObsVersion(obsExe);
    // The version and architecture read now must match what detection found; a change in between
    // raises before anything is written.
    if (version.majorVersion != selection.majorVersion || !IsX64PeImage(obsExe)) {
        ThrowMessage(L"OBS changed since detection. Click Detect again.");
    }

    // obsRunning is reset before the scan, which sets it again when a running instance is found.
    obsRunning = false;
    ScanRunningObs();
    if (obsRunning) {
        ThrowMessage(L"OBS Studio is running. Close OBS completely, then click Install again. Setup has already "
                     L"remembered its location.");
    }
    ValidateSelectedObs(selection.root);

    const std::vector<InstallTarget> payload = ResolvePayloadTargets(plan);
    const std::vector<fs::path> stalePaths = ListStaleModulePaths(selection, plan);
    // Stale paths join the in-use check as zero-length targets, so a file that is about to be
    // deleted must also be closed.
    std::vector<InstallTarget> inUseCheck = payload;
    for (const fs::path& stale : stalePaths) {
        inUseCheck.push_back(InstallTarget{stale, nullptr, 0});
    }
    CheckFilesNotInUse(inUseCheck);

    // The running setup executable is read whole here and later written as the uninstaller.
    const std::vector<std::uint8_t> setupBytes = ReadFileBytes(SetupExePath());
    const fs::path uninstallerPath = plan.installDir / kUninstallerName;
    CheckDestinationPath(plan.installDir);
    CheckDestinationPath(uninstallerPath);

    // The new record texts are built from the old records before any write, so reading them never
    // sees a half-finished install.
    const std::string installedFiles = FormatPathList(
        InstalledFilesRecord(ReadPathList(InstalledFilesRecordPath(plan.installDir)), payload, uninstallerPath));
    const std::string ownedRoots =
        FormatPathList(OwnedRootsRecord(ReadPathList(OwnedRootsRecordPath(plan.installDir)), plan));
    const std::string installLog = InstallLogText(selection.versionText, selection.portable, plan);
    const fs::path backupDir = plan.installDir / L"Backups" / BackupFolderStamp();

    FileTransaction transaction(backupDir);
    RegistrySnapshot snapshot = SnapshotSetupRegistry();

    // The button stays off after success and is turned on again only on failure, so a finished
    // install cannot be started a second time.
    EnableWindow(installButton, FALSE);
    std::string backupManifest;
    try {
        SetStatusText(kInstallingStatus);
        // Order of changes: payload, uninstaller, stale deletions, the two records, the log and
        // the manifest last. The manifest is built before its own entry exists, so it lists every
        // change except itself.
        for (const InstallTarget& target : payload) {
            ApplyTarget(transaction, target, false);
        }
        ApplyTarget(transaction, InstallTarget{uninstallerPath, setupBytes.data(), setupBytes.size()}, false);
        for (const fs::path& stale : stalePaths) {
            ApplyTarget(transaction, InstallTarget{stale, nullptr, 0}, true);
        }
        ApplyTarget(transaction, TargetFor(InstalledFilesRecordPath(plan.installDir), installedFiles), false);
        ApplyTarget(transaction, TargetFor(OwnedRootsRecordPath(plan.installDir), ownedRoots), false);
        ApplyTarget(transaction, TargetFor(InstallLogPath(plan.installDir), installLog), false);
        backupManifest = DescribeBackups(transaction);
        ApplyTarget(transaction, TargetFor(backupDir / L"destinations.txt", backupManifest), false);

        // The registry is written only after every file step has succeeded, so a file failure
        // leaves both keys untouched.
        for (const auto& [name, value] : ProductKeyValues(plan, selection.root)) {
            WriteRegString(kProductKey, name, value);
        }
        for (const auto& [name, value] : UninstallEntryValues(plan, uninstallerPath)) {
            WriteRegString(kUninstallEntryKey, name, value);
        }
    } catch (const std::exception& error) {
        // Files first; the snapshot restores both keys as the error leaves this function.
        const std::wstring notRestored = RollBack(transaction);
        EnableWindow(installButton, TRUE);
        ThrowMessage(InstallFailureMessage(ExceptionText(error), notRestored, backupDir));
    }

    // Until these flags are set, leaving the function would let the transaction and the snapshot
    // undo the run.
    transaction.committed = true;
    snapshot.committed = true;
    installCompleted = true;
    SetStatusText(kInstalledStatus);
    MessageBoxW(mainWindow, kInstalledMessage, kSetupCaption, MB_ICONINFORMATION);
}

}  // namespace corvel::setup
