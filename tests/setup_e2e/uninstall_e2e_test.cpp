// The registered uninstaller: removal with backups, the keys, the pending deletion of itself
// and what a restart does with it, and the runs that must change nothing.
#include "e2e_support.h"

#include <sstream>

#include "install_plan.h"
#include "payload.h"

namespace corvel::setup::e2e {
namespace {

constexpr wchar_t kQuestion[] =
    L"Remove the Corvel Tandrel plug-ins? Close OBS and your DAW first. Previous-file backups will be kept.";
constexpr wchar_t kRemovedMessage[] =
    L"The plug-in files were removed. Maintenance logs and previous-file backups were kept. The uninstaller will be "
    L"removed after Windows restarts.";

std::vector<fs::path> RecordedFiles() {
    std::vector<fs::path> files;
    std::istringstream lines(ReadWholeFile(InstallDir() / L"InstallData" / L"installed-files.txt"));
    for (std::string line; std::getline(lines, line);) {
        files.emplace_back(std::wstring(line.begin(), line.end()));  // the test paths are ASCII
    }
    return files;
}

std::wstring PendingRenames() {
    HKEY key = nullptr;
    std::wstring joined;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return joined;
    }
    DWORD size = 0;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                         &size);
        for (wchar_t& c : data) {
            if (c == L'\0') c = L'|';
        }
        joined = data;
    }
    RegCloseKey(key);
    return joined;
}

std::vector<fs::path> RetiredUninstallers() {
    std::vector<fs::path> found;
    for (const auto& [relative, bytes] : FilesBelow(InstallDir())) {
        if (relative.wstring().starts_with(std::wstring_view(L"Tandrel_Uninstall_removed_"))) {
            found.push_back(InstallDir() / relative);
        }
    }
    return found;
}

class SetupUninstall : public SetupE2E {
protected:
    void SetUp() override {
        SetupE2E::SetUp();
        InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
        SetupSession setup = LaunchSetup();
        ASSERT_EQ(setup.installAndAnswer(), kInstalledMessage);
        setup.close();
    }
};

TEST_F(SetupUninstall, RemovesRecordedFilesAndKeysKeepsLogsAndBackupsAndGoesAtRestart) {
    const std::vector<fs::path> recorded = RecordedFiles();
    ASSERT_EQ(recorded.size(), 25u);
    std::vector<std::pair<fs::path, std::string>> contents;
    for (const fs::path& file : recorded) contents.emplace_back(file, ReadWholeFile(file));
    const std::string log = ReadWholeFile(InstallDir() / L"InstallData" / L"install.log");
    // The user already deleted the last file before the uninstaller: it is passed over.
    const fs::path deletedByUser = recorded[recorded.size() - 2];
    ASSERT_TRUE(fs::remove(deletedByUser));

    const UninstallRun run = RunUninstaller(Uninstaller(), IDYES);
    EXPECT_EQ(run.question, kQuestion);
    EXPECT_EQ(run.message, kRemovedMessage);
    EXPECT_EQ(run.exitCode, 0u);

    for (const fs::path& file : recorded) {
        if (file != Uninstaller()) EXPECT_FALSE(fs::exists(file)) << Utf8(file.wstring());
    }
    EXPECT_FALSE(MachineKeyExists(kProductKey));
    EXPECT_FALSE(MachineKeyExists(kUninstallEntryKey));
    // Records, log and every backup stay; the removed files are in the uninstall backup folder.
    EXPECT_EQ(ReadWholeFile(InstallDir() / L"InstallData" / L"install.log"), log);
    EXPECT_TRUE(fs::exists(InstallDir() / L"InstallData" / L"installed-files.txt"));
    EXPECT_TRUE(fs::exists(InstallDir() / L"InstallData" / L"owned-roots.txt"));
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[1].filename().wstring().rfind(L"uninstall_", 0), 0u);
    EXPECT_FALSE(fs::exists(backups[1] / L"destinations.txt"));
    // The uninstaller is last and not removed; the file deleted by the user has no backup.
    for (std::size_t i = 0; i + 2 < contents.size(); ++i) {
        EXPECT_TRUE(ReadWholeFile(backups[1] / (std::to_wstring(i) + L".bak")) == contents[i].second)
            << Utf8(contents[i].first.wstring());
    }
    EXPECT_FALSE(fs::exists(backups[1] / (std::to_wstring(contents.size() - 2) + L".bak")));

    // The uninstaller stepped aside and waits for the restart under its new name.
    EXPECT_FALSE(fs::exists(Uninstaller()));
    const std::vector<fs::path> retired = RetiredUninstallers();
    ASSERT_EQ(retired.size(), 1u);
    EXPECT_NE(PendingRenames().find(retired[0].filename().wstring()), std::wstring::npos) << Utf8(PendingRenames());
    RestartWindows();
    EXPECT_FALSE(fs::exists(retired[0]));
    EXPECT_TRUE(fs::exists(InstallDir() / L"InstallData" / L"install.log"));

    // Without the registration there is nothing more to uninstall.
    const UninstallRun again = RunUninstaller(SetupExe(), IDYES);
    EXPECT_EQ(again.message, L"Installation registration is incomplete. Run Setup to repair the installation first.");
    EXPECT_EQ(again.exitCode, 1u);
}

TEST_F(SetupUninstall, InstallBeforeTheRestartKeepsItsFreshUninstaller) {
    ASSERT_EQ(RunUninstaller(Uninstaller(), IDYES).exitCode, 0u);
    SetupSession setup = LaunchSetup();
    ASSERT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();
    RestartWindows();
    EXPECT_TRUE(ReadWholeFile(Uninstaller()) == ReadWholeFile(SetupExe()));
    EXPECT_TRUE(RetiredUninstallers().empty());
    EXPECT_EQ(ReadMachineString(kUninstallEntryKey, L"UninstallString"),
              L"\"" + Uninstaller().wstring() + L"\" /uninstall");
}

TEST_F(SetupUninstall, RunsThatChangeNothing) {
    const std::string before = MachineState();
    {
        SCOPED_TRACE("started from another folder");
        const UninstallRun run = RunUninstaller(SetupExe(), IDYES);
        EXPECT_EQ(run.message, L"Run the registered uninstaller from Windows Installed apps.");
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(MachineState(), before);
    }
    {
        SCOPED_TRACE("answered No");
        const UninstallRun run = RunUninstaller(Uninstaller(), IDNO);
        EXPECT_EQ(run.question, kQuestion);
        EXPECT_TRUE(run.message.empty());
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(MachineState(), before);
    }
    {
        SCOPED_TRACE("a file in use");
        const fs::path module =
            CommonFilesDir() / L"VST3" / L"CorvelDAWBridge.vst3/Contents/x86_64-win/CorvelDAWBridge.vst3";
        ExclusiveHold host(module);
        ASSERT_TRUE(host.held());
        const UninstallRun run = RunUninstaller(Uninstaller(), IDYES);
        EXPECT_EQ(run.message.rfind(L"Close OBS Studio and your DAW, then retry. Cannot update:\r\n" + module.wstring(), 0),
                  0u)
            << Utf8(run.message);
        EXPECT_EQ(run.exitCode, 1u);
    }
    EXPECT_EQ(MachineState(), before);
    EXPECT_TRUE(PendingRenames().find(L"Tandrel") == std::wstring::npos);
}

TEST_F(SetupUninstall, FailedKeyRemovalRestoresKeysAndFiles) {
    // The uninstall entry removed by hand: deleting it fails after the files were deleted.
    DeleteMachineKey(kUninstallEntryKey);
    const std::string before = MachineState();
    const UninstallRun run = RunUninstaller(Uninstaller(), IDYES);
    EXPECT_EQ(run.message, L"Could not remove installation registration. The files will be restored.");
    EXPECT_EQ(run.exitCode, 1u);
    // Everything is back but the new uninstall backup folder.
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 2u);
    std::string filtered;
    std::istringstream lines(MachineState());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(Utf8(backups[1].wstring()), 0) != 0) filtered += line + "\n";
    }
    EXPECT_EQ(filtered, before);
    EXPECT_TRUE(MachineKeyExists(kProductKey));
    EXPECT_TRUE(fs::exists(Uninstaller()));
}

}  // namespace
}  // namespace corvel::setup::e2e
