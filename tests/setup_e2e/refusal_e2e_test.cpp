// Installs that must change nothing (OBS running, OBS changed since detection, a target in
// use), one that fails after writing has begun and must restore everything, and the
// selection view's states.
#include "e2e_support.h"

#include <sstream>

#include "install_plan.h"
#include "payload.h"

namespace corvel::setup::e2e {
namespace {

using SetupRefusal = SetupE2E;

TEST_F(SetupRefusal, RunningObsIsRefusedBeforeAnythingIsWritten) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    SetupSession setup = LaunchSetup();
    const std::string before = MachineState();
    RunningProgram obs(StandardObsRoot() / L"bin" / L"64bit" / L"obs64.exe", L"120");
    EXPECT_EQ(FailedInstall(setup),
              L"OBS Studio is running. Close OBS completely, then click Install again. Setup has already remembered "
              L"its location.");
    EXPECT_EQ(MachineState(), before);
    EXPECT_FALSE(fs::exists(InstallDir()));
    setup.close();
}

TEST_F(SetupRefusal, ObsChangedSinceDetectionIsRefused) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    SetupSession setup = LaunchSetup();
    PlaceObsFiles(StandardObsRoot(), ObsFiles(L"obs64_v33"));
    const std::string before = MachineState();
    EXPECT_EQ(FailedInstall(setup), L"OBS changed since detection. Click Detect again.");
    EXPECT_EQ(MachineState(), before);
    setup.close();
}

TEST_F(SetupRefusal, TargetInUseIsRefusedBeforeAnythingIsWritten) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallOnce();
    const fs::path module =
        CommonFilesDir() / L"VST3" / L"CorvelDAWBridge.vst3/Contents/x86_64-win/CorvelDAWBridge.vst3";
    SetupSession setup = LaunchSetup();
    const std::string before = MachineState();
    {
        ExclusiveHold host(module);
        ASSERT_TRUE(host.held());
        const std::wstring text = FailedInstall(setup);
        EXPECT_EQ(text.rfind(L"Close OBS Studio and your DAW, then retry. Cannot update:\r\n" + module.wstring() + L"\r\n", 0),
                  0u)
            << Utf8(text);
    }
    EXPECT_EQ(MachineState(), before);
    EXPECT_EQ(BackupFolders().size(), 1u);
    setup.close();
}

TEST_F(SetupRefusal, FailureAfterWritingRestoresEveryFileAndBothKeys) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallOnce();
    // OBS updated to 33: this install writes a new module and deletes the old one before it
    // reaches the log, which another program holds open; the in-use check does not cover it.
    PlaceObsFiles(StandardObsRoot(), ObsFiles(L"obs64_v33"));
    SetupSession setup = LaunchSetup();
    const std::string before = MachineState();
    const std::wstring registryBefore = RegistryState();
    {
        ExclusiveHold viewer(InstallDir() / L"InstallData" / L"install.log");
        ASSERT_TRUE(viewer.held());
        const std::wstring text = FailedInstall(setup);
        const std::wstring restored = L"\r\nThe previous files have been restored.";
        ASSERT_GT(text.size(), restored.size());
        EXPECT_EQ(text.substr(text.size() - restored.size()), restored) << Utf8(text);
        EXPECT_NE(text.find(L"install.log"), std::wstring::npos) << Utf8(text);
    }
    EXPECT_EQ(RegistryState(), registryBefore);
    // Every file as before; the failed run's backups stay in a folder of their own.
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 2u);
    std::string after = MachineState();
    std::string expected = before;
    // Only the new backup folder differs: drop its lines.
    const std::string failedRun = Utf8(backups[1].wstring());
    std::string filtered;
    std::istringstream lines(after);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(failedRun, 0) != 0) filtered += line + "\n";
    }
    EXPECT_EQ(filtered, expected);
    EXPECT_FALSE(fs::exists(backups[1] / L"destinations.txt"));

    // Install is enabled again and succeeds once the log is free. A run within the same second
    // of the same process would share the failed run's backup folder name.
    SleepFor(std::chrono::milliseconds(1100));
    EXPECT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();
}

TEST_F(SetupRefusal, NothingDetectedLeavesInstallDisabled) {
    SetupSession setup = LaunchSetup();
    SetupWindow& window = *setup.window;
    EXPECT_EQ(setup.firstStatus, L"Start OBS once, then click Detect again. Setup will find the running OBS automatically.");
    EXPECT_TRUE(window.comboItems().empty());
    EXPECT_FALSE(window.portableEnabled());
    EXPECT_EQ(window.obsLabelText(),
              L"OBS Studio was not found. Start OBS once, return here and click Detect again. No folder selection is "
              L"needed.");
    EXPECT_EQ(window.locationsText(), L"No files will be installed until a supported OBS installation is detected.");
    EXPECT_FALSE(window.installEnabled());

    // The window opens with the design content height at 96 dpi: nothing to scroll.
    RECT client{};
    GetClientRect(window.window(), &client);
    EXPECT_EQ(client.bottom, 634);
    EXPECT_EQ(setup.close(), 0u);
}

TEST_F(SetupRefusal, UnreadableVersionIsListedAndRefused) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_noversion"));
    SetupSession setup = LaunchSetup();
    SetupWindow& window = *setup.window;
    EXPECT_EQ(window.comboItems(), std::vector<std::wstring>{L"OBS (version unknown) - C:\\OBS Studio 32"});
    EXPECT_EQ(window.obsLabelText(),
              L"This package requires OBS Studio 32 or newer (Windows x64). Install or update OBS, then click Detect "
              L"again.");
    EXPECT_FALSE(window.installEnabled());
    EXPECT_TRUE(window.portableEnabled());
    EXPECT_EQ(setup.firstStatus,
              L"Start OBS once, then click Detect again. Setup will find the running OBS automatically.");
    setup.close();
}

// A detection that fails part-way must leave the list in use equal to the list shown.
TEST_F(SetupRefusal, FailedDetectionKeepsTheShownListInUse) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallPortableObs(PortableObsRoot(), ObsFiles(L"obs64_v33"));
    SetupSession setup = LaunchSetup();
    SetupWindow& window = *setup.window;
    const std::vector<std::wstring> shown = window.comboItems();
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(window.comboSelection(), 0);

    // The standard OBS loses its registration and Steam's library list holds a path that is
    // not UTF-8: the next detection finds only the portable OBS and then fails.
    RemoveObsRegistrations();
    InstallPortableObs(PortableObsRoot(), ObsFiles(L"obs64_v33"));
    WriteUserString(L"Software\\Valve\\Steam", L"SteamPath", L"C:\\Steam");
    WriteWholeFile(L"C:\\Steam\\steamapps\\libraryfolders.vdf", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Lib\xff\"\n\t}\n}\n");
    window.clickDetectAgain();
    const auto box = WaitForMessageBox(setup.pid());
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, L"Invalid UTF-8 path");
    AnswerMessageBox(*box, IDOK);
    EXPECT_EQ(window.statusText(), kFailedStatus);
    EXPECT_EQ(window.comboItems(), shown);

    // Install serves the entry shown as selected: the standard OBS 32.
    EXPECT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();
    EXPECT_EQ(ReadMachineString(kProductKey, L"OBSInstallRoot"), L"C:\\OBS Studio 32");
    EXPECT_EQ(ReadMachineString(kProductKey, L"OBSModule"),
              L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll");
}

}  // namespace
}  // namespace corvel::setup::e2e
