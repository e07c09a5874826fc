// Installs that fail after writing has begun and must put every file and both keys back: a
// registry write refused, a file that reads back other bytes, the installed uninstaller started
// as Setup. And the portable check box, which decides the layout over the detected mode.
#include "e2e_support.h"

#include "install_plan.h"
#include "payload.h"

namespace corvel::setup::e2e {
namespace {

using SetupInstallSafety = SetupE2E;

constexpr wchar_t kRestored[] = L"\r\nThe previous files have been restored.";

InstallPlan PlanFor(const fs::path& root, int major, bool portable) {
    ObsInstallation installation;
    installation.root = root;
    installation.majorVersion = major;
    installation.portable = portable;
    return BuildInstallPlan(installation, ProgramFilesDir(), CommonFilesDir(), ProgramDataDir());
}

void ExpectRestoredMessage(const std::wstring& text, const std::wstring& failure) {
    EXPECT_EQ(text.rfind(failure, 0), 0u) << Utf8(text);
    EXPECT_TRUE(text.ends_with(kRestored)) << Utf8(text);
    EXPECT_EQ(text.find(L"Some files could not be restored"), std::wstring::npos) << Utf8(text);
}

// The machine as before the failed run: the failed run's own backup folder is all that is new.
void ExpectStateBackAsBefore(const std::string& before) {
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_FALSE(backups.empty());
    EXPECT_EQ(MachineStateWithout(backups.back()), before);
    EXPECT_FALSE(fs::exists(backups.back() / L"destinations.txt"));
}

TEST_F(SetupInstallSafety, RefusedRegistryWriteRestoresTheFilesAndBothKeys) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallOnce();
    // OBS updated to 33: the run replaces files, writes the obs34 layout, deletes the obs3233
    // module and rewrites the product key before it reaches the uninstall entry, which a
    // damaged registry no longer lets it create.
    PlaceObsFiles(StandardObsRoot(), ObsFiles(L"obs64_v33"));
    MakeBrokenMachineKeyLink(kUninstallEntryKey);
    SetupSession setup = LaunchSetup();
    const std::string before = MachineState();
    const std::wstring productKeyBefore = ReadMachineString(kProductKey, L"OBSModule");
    ASSERT_NE(productKeyBefore, PlanFor(StandardObsRoot(), 33, false).obsModule.wstring());

    ExpectRestoredMessage(FailedInstall(setup), L"Cannot register the installation. ");
    ExpectStateBackAsBefore(before);
    EXPECT_EQ(ReadMachineString(kProductKey, L"OBSModule"), productKeyBefore);
    EXPECT_TRUE(fs::exists(PlanFor(StandardObsRoot(), 32, false).obsModule)) << "the deleted module is back";
    setup.close();
}  // the link goes with Setup's traces at the end of the test

TEST_F(SetupInstallSafety, FileThatReadsBackOtherBytesFailsAndRestoresTheEarlierFiles) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallOnce();
    // A file the user changed since, written by the run before the one that fails: it must
    // come back from its backup.
    const InstallPlan plan = PlanFor(StandardObsRoot(), 32, false);
    WriteWholeFile(plan.vst3Bundle / L"Contents/Resources/moduleinfo.json", "{\"edited\": true}\n");
    SetupSession setup = LaunchSetup();
    const std::string before = MachineState();
    ASSERT_TRUE(LoadLibraryInto(setup.pid(), Fixture(L"write_corrupter", L"write_corrupter.dll")));

    ExpectRestoredMessage(FailedInstall(setup),
                          L"File verification failed: " + (plan.obsData / L"locale/en-US.ini").wstring());
    ExpectStateBackAsBefore(before);
    setup.close();
}

// The installed uninstaller started without arguments is Setup; its Install reaches its own
// file, which Windows keeps while it runs. That file never changed and counts as restored.
TEST_F(SetupInstallSafety, InstallFromTheRunningUninstallerRestoresAndNamesNoFileItNeverChanged) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallOnce();
    SetupSession setup = LaunchSetup(Uninstaller());
    const std::string before = MachineState();
    ExpectRestoredMessage(FailedInstall(setup), L"Cannot write: " + Uninstaller().wstring());
    ExpectStateBackAsBefore(before);
    setup.close();
}

// The check box set against the detected mode decides the layout, the log and the product key.
TEST_F(SetupInstallSafety, PortableCheckBoxSetOverAStandardObsInstallsThePortableLayout) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v33"));
    SetupSession setup = LaunchSetup();
    ASSERT_FALSE(setup.window->portableChecked());
    ASSERT_EQ(RegistryState(), std::wstring(L"[") + kProductKey + L"] missing\n[" + kUninstallEntryKey + L"] missing\n");
    setup.window->clickPortable();
    ASSERT_TRUE(setup.window->portableChecked());
    EXPECT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();

    const InstallPlan plan = PlanFor(StandardObsRoot(), 33, true);
    ASSERT_EQ(plan.obsModule.wstring(), L"C:\\OBS Studio 32\\plugins\\corvel-obs\\corvel-obs.dll");
    ExpectPayloadInstalled(ResolvePayloadTargets(plan));
    EXPECT_TRUE(FilesBelow(ProgramDataDir() / L"obs-studio").empty()) << "nothing in the standard layout";
    EXPECT_NE(ReadWholeFile(InstallDir() / L"InstallData" / L"install.log").find("OBS 33.1.0 portable\n"),
              std::string::npos);
    // The product key names the portable layout; the uninstall entry does not depend on it.
    const std::wstring registry = RegistryState();
    EXPECT_EQ(registry.substr(0, registry.find(std::wstring(L"[") + kUninstallEntryKey)),
              L"[SOFTWARE\\Corvel\\Tandrel]\n"
              L"InstallDir=C:\\Program Files\\Tandrel\n"
              L"OBSData=C:\\OBS Studio 32\\plugins\\corvel-obs\\data\n"
              L"OBSInstallRoot=C:\\OBS Studio 32\n"
              L"OBSModule=C:\\OBS Studio 32\\plugins\\corvel-obs\\corvel-obs.dll\n"
              L"VST3Bundle=C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3\n");
}

}  // namespace
}  // namespace corvel::setup::e2e
