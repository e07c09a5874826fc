// The real Setup.exe driven through its window: a fresh install, a second install in another
// layout, and a portable install found through its shortcut.
#include "e2e_support.h"

#include <sstream>

#include "install_plan.h"
#include "install_records.h"
#include "payload.h"
#include "setup_paths.h"

namespace corvel::setup::e2e {
namespace {

// Builds a detection result by hand so the test can compute the expected plan through the same
// BuildInstallPlan that Setup uses.
ObsInstallation Detected(const fs::path& root, int major, const wchar_t* version, bool portable) {
    ObsInstallation installation;
    installation.root = root;
    installation.majorVersion = major;
    installation.versionText = version;
    installation.portable = portable;
    return installation;
}

// Uses the machine's real system folders, so the expected paths match where Setup writes on this
// prefix.
InstallPlan PlanFor(const ObsInstallation& installation) {
    return BuildInstallPlan(installation, ProgramFilesDir(), CommonFilesDir(), ProgramDataDir());
}

std::vector<fs::path> Destinations(const std::vector<InstallTarget>& targets) {
    std::vector<fs::path> paths;
    for (const InstallTarget& target : targets) paths.push_back(target.destination);
    return paths;
}

using SetupInstall = SetupE2E;

// Returns empty when the resource is absent, so a later find fails with the missing text instead
// of crashing. The bytes are copied into the string, so they stay valid after FreeLibrary.
std::string ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC resource = FindResourceW(module, name, type);
    if (resource == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, resource);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
}

// Looks up one string in the version block under a fixed language and code page; the returned
// length counts the terminating null, so one character is dropped.
std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return {};
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST_F(SetupInstall, ExecutableDeclaresElevationDpiAwarenessVersionAndIcon) {
    const fs::path exe = SetupExe();
    // Loaded as a data file and image resource, so the exe is read, not run.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = ResourceBytes(module, RT_MANIFEST, MAKEINTRESOURCEW(1));
    // Each fragment must appear in manifest resource 1: identity, elevation, DPI awareness,
    // long-path support, a compatibility id and architecture.
    for (const char* declared : {"name=\"Corvel.Tandrel.Setup\"", "level=\"requireAdministrator\"", "uiAccess=\"false\"",
                                 ">true/pm</dpiAware>", ">PerMonitorV2</dpiAwareness>", ">true</longPathAware>",
                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "processorArchitecture=\"amd64\""}) {
        EXPECT_NE(manifest.find(declared), std::string::npos) << declared;
    }
    // The manifest must not ask for the common-controls assembly.
    EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    // Icon group 1: ten images.
    const std::string group = ResourceBytes(module, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The icon group header holds its image count as a little-endian 16-bit word in bytes 4 and 5.
    EXPECT_EQ(static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8), 10);
    FreeLibrary(module);

    DWORD ignored = 0;
    // The first call gives the block size; zero means no version resource, which the empty check
    // catches.
    std::vector<char> block(GetFileVersionInfoSizeW(exe.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (12u << 16) | 6u);
    EXPECT_EQ(fixed->dwFileVersionLS, 2u << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, (12u << 16) | 6u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(VersionString(block, L"CompanyName"), L"Corvel");
    EXPECT_EQ(VersionString(block, L"FileDescription"), L"Corvel Tandrel Setup");
    EXPECT_EQ(VersionString(block, L"FileVersion"), L"12.6.2.0");
    EXPECT_EQ(VersionString(block, L"ProductName"), L"Tandrel");
    EXPECT_EQ(VersionString(block, L"ProductVersion"), L"12.6.2");
}

// Installs a fake OBS 32, checks what the window shows after detection, runs one install and then
// checks every file, record, backup manifest and registry value Setup leaves.
TEST_F(SetupInstall, FreshInstallWritesTheLayoutRecordsLogBackupsAndRegistration) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    SetupSession setup = LaunchSetup();
    SetupWindow& window = *setup.window;

    EXPECT_EQ(setup.firstStatus, L"Ready. Close OBS and your DAW, then click Install.");
    ASSERT_EQ(window.comboItems(), std::vector<std::wstring>{L"OBS 32.0.4 - C:\\OBS Studio 32"});
    EXPECT_FALSE(window.portableChecked());
    EXPECT_EQ(window.obsLabelText(), L"OBS 32.0.4  |  Standard installation\r\nC:\\OBS Studio 32");
    // The expected plan comes from the same inputs; for OBS 32 the module goes under bin/64bit.
    const InstallPlan plan = PlanFor(Detected(StandardObsRoot(), 32, L"32.0.4", false));
    EXPECT_EQ(window.locationsText(), L"VST3: " + plan.vst3Bundle.wstring() + L"\r\nOBS: " + plan.obsModule.wstring() +
                                          L"\r\nOBS data: " + plan.obsData.wstring());
    EXPECT_EQ(plan.obsModule.wstring(), L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll");

    EXPECT_EQ(setup.installAndAnswer(), kInstalledMessage);
    EXPECT_EQ(window.statusText(), kInstalledStatus);
    EXPECT_FALSE(window.installEnabled());
    // A click that still reaches Install after success does nothing.
    window.postCommand(104);
    EXPECT_FALSE(WaitForMessageBox(setup.pid(), std::chrono::milliseconds(1500)).has_value());
    EXPECT_EQ(window.statusText(), kInstalledStatus);
    EXPECT_EQ(setup.close(), 0u);

    // 24 payload files, each compared byte for byte.
    const std::vector<InstallTarget> payload = ResolvePayloadTargets(plan);
    ASSERT_EQ(payload.size(), 24u);
    ExpectPayloadInstalled(payload);
    // The uninstaller is a byte-for-byte copy of Setup.exe.
    EXPECT_TRUE(ReadWholeFile(Uninstaller()) == ReadWholeFile(SetupExe()));

    // installed-files.txt lists payload destinations in payload order, then the uninstaller.
    std::vector<fs::path> recorded = Destinations(payload);
    recorded.push_back(Uninstaller());
    EXPECT_EQ(ReadWholeFile(InstallDir() / L"InstallData" / L"installed-files.txt"), FormatPathList(recorded));
    // Four roots: the bundle, the module's bin/64bit folder, the data folder and the install dir.
    EXPECT_EQ(ReadWholeFile(InstallDir() / L"InstallData" / L"owned-roots.txt"),
              Utf8(plan.vst3Bundle.wstring() + L"\n" + L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit\n" +
                   plan.obsData.wstring() + L"\n" + plan.installDir.wstring() + L"\n"));
    EXPECT_EQ(ReadWholeFile(InstallDir() / L"InstallData" / L"install.log"),
              "Corvel | Tandrel V12.6.2\nOBS 32.0.4 standard\n"
              "Module: C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll\n"
              "Data: C:\\ProgramData\\obs-studio/plugins/corvel-obs\\data\n"
              "VST3: C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3\n"
              "All installed payload bytes verified.\n");

    // Everything was new: the backup folder holds only the manifest.
    const std::vector<fs::path> backups = BackupFolders();
    ASSERT_EQ(backups.size(), 1u);
    const auto backupFiles = FilesBelow(backups[0]);
    ASSERT_EQ(backupFiles.size(), 1u);
    EXPECT_EQ(backupFiles[0].first, fs::path(L"destinations.txt"));
    // A first install replaces nothing, so every payload destination, the uninstaller and the
    // three records written afterwards are listed as NEW.
    std::string manifest = "Previous files: backup filename -> original destination\n";
    for (const fs::path& path : recorded) manifest += "NEW -> " + Utf8(path.wstring()) + "\n";
    for (const wchar_t* record : {L"InstallData/installed-files.txt", L"InstallData/owned-roots.txt", L"InstallData/install.log"}) {
        manifest += "NEW -> " + Utf8((InstallDir() / record).wstring()) + "\n";
    }
    EXPECT_EQ(backupFiles[0].second, manifest);

    // Values appear sorted by name because RegistryState sorts them, not in the order Setup writes
    // them.
    EXPECT_EQ(RegistryState(),
              L"[SOFTWARE\\Corvel\\Tandrel]\n"
              L"InstallDir=C:\\Program Files\\Tandrel\n"
              L"OBSData=C:\\ProgramData\\obs-studio/plugins/corvel-obs\\data\n"
              L"OBSInstallRoot=C:\\OBS Studio 32\n"
              L"OBSModule=C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll\n"
              L"VST3Bundle=C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3\n"
              L"[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tandrel]\n"
              L"DisplayIcon=C:\\Program Files\\Tandrel\\Tandrel.ico\n"
              L"DisplayName=Corvel - Tandrel\n"
              L"DisplayVersion=12.6.2\n"
              L"InstallLocation=C:\\Program Files\\Tandrel\n"
              L"Publisher=Corvel\n"
              L"UninstallString=\"C:\\Program Files\\Tandrel\\Tandrel_Uninstall.exe\" /uninstall\n");
}

// Installs for OBS 32, updates the fake OBS to 33 and installs again; the second run must place
// the module in the new layout, delete the old one and back up each file it replaces or deletes.
TEST_F(SetupInstall, UpdatedObsGetsTheNewLayoutWithBackupsAndTheStaleModuleRemoved) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    {
        SetupSession first = LaunchSetup();
        ASSERT_EQ(first.installAndAnswer(), kInstalledMessage);
        first.close();
    }
    const InstallPlan oldPlan = PlanFor(Detected(StandardObsRoot(), 32, L"32.0.4", false));
    // The old record, log and module are read before the second run so the backup copies can be
    // compared with them.
    const std::string oldRecord = ReadWholeFile(InstallDir() / L"InstallData" / L"installed-files.txt");
    const std::string oldLog = ReadWholeFile(InstallDir() / L"InstallData" / L"install.log");
    const std::string oldModule = ReadWholeFile(oldPlan.obsModule);
    ASSERT_FALSE(oldModule.empty());

    // OBS updated to 33: the module moves to the obs34 place, the obs3233 copy is stale.
    PlaceObsFiles(StandardObsRoot(), ObsFiles(L"obs64_v33"));
    SetupSession second = LaunchSetup();
    ASSERT_EQ(second.window->comboItems(), std::vector<std::wstring>{L"OBS 33.1.0 - C:\\OBS Studio 32"});
    EXPECT_EQ(second.installAndAnswer(), kInstalledMessage);
    second.close();

    const InstallPlan plan = PlanFor(Detected(StandardObsRoot(), 33, L"33.1.0", false));
    const std::vector<InstallTarget> payload = ResolvePayloadTargets(plan);
    ExpectPayloadInstalled(payload);
    EXPECT_FALSE(fs::exists(oldPlan.obsModule)) << "the stale obs3233 module stayed";

    // Records accumulate: the first install's paths stay first, the new ones follow.
    const std::string record = ReadWholeFile(InstallDir() / L"InstallData" / L"installed-files.txt");
    // The old record must be an exact prefix of the new one.
    EXPECT_EQ(record.rfind(oldRecord, 0), 0u);
    EXPECT_NE(record.find(Utf8(plan.obsModule.wstring()) + "\n"), std::string::npos);
    // The deleted stale module stays listed in the record.
    EXPECT_NE(record.find(Utf8(oldPlan.obsModule.wstring()) + "\n"), std::string::npos);
    EXPECT_EQ(ReadMachineString(kProductKey, L"OBSModule"), plan.obsModule.wstring());

    // The second run's backups: each replaced or deleted file as its numbered copy.
    const std::vector<fs::path> backups = BackupFolders();
    // One folder per run; the test takes backups[1], the second in name order, as the second
    // run's.
    ASSERT_EQ(backups.size(), 2u);
    const std::string manifest = ReadWholeFile(backups[1] / L"destinations.txt");
    std::istringstream lines(manifest);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Previous files: backup filename -> original destination");
    int backedUp = 0;
    bool staleListed = false;
    bool logListed = false;
    // Each line after the header is name -> destination; NEW lines have no copy, and every other
    // name is a file inside the backup folder. The owned-roots copy is counted but its bytes are
    // not compared.
    while (std::getline(lines, line)) {
        const auto arrow = line.find(" -> ");
        ASSERT_NE(arrow, std::string::npos) << line;
        const std::string name = line.substr(0, arrow);
        const std::string target = line.substr(arrow + 4);
        if (name == "NEW") continue;
        ++backedUp;
        const std::string saved = ReadWholeFile(backups[1] / name);
        // The stale module is named as the stale-module search spells it.
        if (PathEquals(fs::path(std::wstring(target.begin(), target.end())), oldPlan.obsModule)) {
            staleListed = true;
            EXPECT_TRUE(saved == oldModule);
        } else if (target == Utf8((InstallDir() / L"InstallData/install.log").wstring())) {
            logListed = true;
            EXPECT_EQ(saved, oldLog);
        } else if (target == Utf8((InstallDir() / L"InstallData/installed-files.txt").wstring())) {
            EXPECT_EQ(saved, oldRecord);
        }
    }
    EXPECT_TRUE(staleListed);
    EXPECT_TRUE(logListed);
    // Bundle (6), data (4), support (13), uninstaller, stale module, three records.
    EXPECT_EQ(backedUp, 6 + 4 + 13 + 1 + 1 + 3);
}

// Two OBS installs are detected; picking the portable one checks Portable, the check box switches
// the plan between the portable root's plugins folder and ProgramData, and picking the item again
// restores the detected mode.
TEST_F(SetupInstall, PortableObsFromItsShortcutInstallsUnderItsRoot) {
    InstallStandardObs(StandardObsRoot(), ObsFiles(L"obs64_v32"));
    InstallPortableObs(PortableObsRoot(), ObsFiles(L"obs64_v33"));
    SetupSession setup = LaunchSetup();
    SetupWindow& window = *setup.window;
    ASSERT_EQ(window.comboItems(), (std::vector<std::wstring>{L"OBS 32.0.4 - C:\\OBS Studio 32",
                                                               L"OBS 33.1.0 - C:\\PortableApps\\OBS"}));
    window.selectObs(1);
    EXPECT_TRUE(window.portableChecked());
    EXPECT_EQ(window.obsLabelText(), L"OBS 33.1.0  |  Portable mode\r\nC:\\PortableApps\\OBS");
    EXPECT_NE(window.locationsText().find(L"OBS: C:\\PortableApps\\OBS\\plugins\\corvel-obs\\corvel-obs.dll"),
              std::wstring::npos);

    // The check box changes the mode and the locations; picking the item again resets it.
    window.clickPortable();
    EXPECT_EQ(window.obsLabelText(), L"OBS 33.1.0  |  Standard installation\r\nC:\\PortableApps\\OBS");
    EXPECT_NE(window.locationsText().find(L"OBS: C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll"),
              std::wstring::npos);
    window.selectObs(1);
    EXPECT_TRUE(window.portableChecked());

    EXPECT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();
    // The expected plan uses the portable root, major 33 and portable true, as picked in the
    // window.
    ExpectPayloadInstalled(ResolvePayloadTargets(PlanFor(Detected(PortableObsRoot(), 33, L"33.1.0", true))));
    // The product key records the portable root as the OBS install root.
    EXPECT_EQ(ReadMachineString(kProductKey, L"OBSInstallRoot"), L"C:\\PortableApps\\OBS");
    EXPECT_NE(ReadWholeFile(InstallDir() / L"InstallData" / L"install.log").find("OBS 33.1.0 portable\n"),
              std::string::npos);
}

}  // namespace
}  // namespace corvel::setup::e2e
