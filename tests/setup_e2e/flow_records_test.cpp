// What the install and uninstall flows write and decide, from their inputs: the log, the
// records, the registry values, the uninstall path rules and the messages after a failure.
#include <gtest/gtest.h>

#include "install_flow.h"
#include "setup_text.h"
#include "uninstall_flow.h"

namespace corvel::setup {
namespace {

InstallPlan StandardObs33Plan() {
    InstallPlan plan;
    plan.installDir = L"C:\\Program Files\\Tandrel";
    plan.vst3Bundle = L"C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3";
    plan.obsModule = L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll";
    plan.obsData = L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data";
    plan.layout = "obs34";
    return plan;
}

// The log is exactly six lines: product and version, OBS version with standard or portable from
// the bool, then module, data and VST3 paths and the verification line. For the portable call only
// the mode line is checked.
TEST(InstallRecords, LogHasSixLinesWithTheModeAndPaths) {
    const InstallPlan plan = StandardObs33Plan();
    EXPECT_EQ(InstallLogText(L"33.0.1", false, plan),
              "Corvel | Tandrel V12.6.2\nOBS 33.0.1 standard\n"
              "Module: C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll\n"
              "Data: C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data\n"
              "VST3: C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3\n"
              "All installed payload bytes verified.\n");
    EXPECT_NE(InstallLogText(L"32.1.0", true, plan).find("OBS 32.1.0 portable\n"), std::string::npos);
}

// One existing path plus two targets plus the uninstaller give four entries: existing paths first,
// then targets in order, the uninstaller last.
TEST(InstallRecords, RecordsAccumulateAfterTheExistingPaths) {
    const InstallPlan plan = StandardObs33Plan();
    const std::vector<InstallTarget> targets = {{L"C:\\a\\one.txt", nullptr, 1}, {L"C:\\a\\two.txt", nullptr, 1}};
    const auto files = InstalledFilesRecord({L"C:\\old\\module.dll"}, targets, plan.installDir / kUninstallerName);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], fs::path(L"C:\\old\\module.dll"));
    EXPECT_EQ(files[1], fs::path(L"C:\\a\\one.txt"));
    EXPECT_EQ(files[3].wstring(), L"C:\\Program Files\\Tandrel\\Tandrel_Uninstall.exe");

    // One existing root plus four from the plan give five; roots[2] is the folder holding the
    // module, not the module file, and the install dir comes last.
    const auto roots = OwnedRootsRecord({L"D:\\OBS\\obs-plugins/64bit"}, plan);
    ASSERT_EQ(roots.size(), 5u);
    EXPECT_EQ(roots[1].wstring(), plan.vst3Bundle.wstring());
    EXPECT_EQ(roots[2].wstring(), L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs");
    EXPECT_EQ(roots[3].wstring(), plan.obsData.wstring());
    EXPECT_EQ(roots[4].wstring(), plan.installDir.wstring());
}

// RegistryValueList compares element by element, so these lists also fix the order of writing.
TEST(InstallRecords, RegistryValuesInWritingOrder) {
    const InstallPlan plan = StandardObs33Plan();
    const RegistryValueList product = ProductKeyValues(plan, L"D:\\OBS");
    const RegistryValueList expectedProduct = {{L"InstallDir", plan.installDir.wstring()},
                                               {L"VST3Bundle", plan.vst3Bundle.wstring()},
                                               {L"OBSModule", plan.obsModule.wstring()},
                                               {L"OBSData", plan.obsData.wstring()},
                                               {L"OBSInstallRoot", L"D:\\OBS"}};
    EXPECT_EQ(product, expectedProduct);
    // UninstallString quotes the uninstaller path, which holds a space, and appends /uninstall,
    // the switch RunUninstaller passes.
    const RegistryValueList entry = UninstallEntryValues(plan, plan.installDir / kUninstallerName);
    const RegistryValueList expectedEntry = {
        {L"DisplayName", L"Corvel - Tandrel"},
        {L"DisplayVersion", L"12.6.2"},
        {L"Publisher", L"Corvel"},
        {L"InstallLocation", L"C:\\Program Files\\Tandrel"},
        {L"DisplayIcon", L"C:\\Program Files\\Tandrel\\Tandrel.ico"},
        {L"UninstallString", L"\"C:\\Program Files\\Tandrel\\Tandrel_Uninstall.exe\" /uninstall"}};
    EXPECT_EQ(entry, expectedEntry);
}

// An empty second argument means every file was restored; otherwise the list, which starts with
// its own CRLF, follows the backup folder's path.
TEST(FailureMessages, SayWhetherEveryFileCameBack) {
    EXPECT_EQ(InstallFailureMessage(L"Cannot write: X", L"", L"C:\\T\\Backups\\1"),
              L"Cannot write: X\r\nThe previous files have been restored.");
    EXPECT_EQ(InstallFailureMessage(L"Cannot write: X", L"\r\nC:\\a\r\nC:\\b", L"C:\\T\\Backups\\1"),
              L"Cannot write: X\r\nSome files could not be restored. Backups: C:\\T\\Backups\\1\r\nC:\\a\r\nC:\\b");
    // A failed uninstall keeps its own message when everything was restored, and names what was not.
    EXPECT_EQ(UninstallFailureMessage(L"remove failed", L"", L"C:\\T\\Backups\\u"), L"remove failed");
    EXPECT_EQ(UninstallFailureMessage(L"remove failed", L"\r\nC:\\a", L"C:\\T\\Backups\\u"),
              L"remove failed\r\nSome files could not be restored. Backups: C:\\T\\Backups\\u\r\nC:\\a");
}

// Only a scheduled removal promises deletion at restart; without it the message must still name
// the uninstaller path. The retired name puts the stamp between the base name and .exe.
TEST(UninstallMessages, PromiseRemovalOnlyWhenScheduled) {
    EXPECT_EQ(UninstallDoneMessage(true, L"C:\\T\\x.exe"),
              L"The plug-in files were removed. Maintenance logs and previous-file backups were kept. The "
              L"uninstaller will be removed after Windows restarts.");
    const std::wstring unscheduled = UninstallDoneMessage(false, L"C:\\T\\x.exe");
    EXPECT_EQ(unscheduled.find(L"will be removed after Windows restarts"), std::wstring::npos);
    EXPECT_NE(unscheduled.find(L"C:\\T\\x.exe"), std::wstring::npos);
    EXPECT_EQ(RetiredUninstallerPath(L"C:\\T", L"20260101_120000_42").wstring(),
              L"C:\\T\\Tandrel_Uninstall_removed_20260101_120000_42.exe");
}

TEST(UninstallRules, RecordedFilesMustLieWhereTheProductInstalls) {
    // The registered places of the current layout; files below any of them are allowed.
    const UninstallRegistration registration{L"C:\\Program Files\\Tandrel",
                                             L"C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3",
                                             L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll",
                                             L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data"};
    // Roots of earlier layouts, where only a file with the product's exact marker name is allowed.
    const std::vector<fs::path> owned = {L"D:\\OBS\\obs-plugins/64bit", L"D:\\OBS\\data/obs-plugins/corvel-obs",
                                         L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit"};
    struct Case {
        const wchar_t* file;
        bool allowed;
    };
    // The lower-case install path is accepted, but the differently cased module name inside an
    // owned folder is not; the install folder itself is not an allowed file.
    const Case cases[] = {
        {L"C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3/desktop.ini", true},
        {L"C:\\ProgramData\\obs-studio\\plugins\\corvel-obs\\corvel-obs.dll", true},
        {L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data/locale/en-US.ini", true},
        {L"c:\\program files\\tandrel\\licenses/OBS_GPL2.txt", true},
        // Earlier layouts, through an owned folder and a marker.
        {L"D:\\OBS\\obs-plugins/64bit/corvel-obs.dll", true},
        {L"D:\\OBS\\data/obs-plugins/corvel-obs/locale/de-DE.ini", true},
        {L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll", true},
        // Inside an owned folder without a marker, or outside every place.
        {L"D:\\OBS\\obs-plugins/64bit/obs-browser.dll", false},
        {L"D:\\OBS\\obs-plugins/64bit/Corvel-OBS.dll", false},
        {L"C:\\Windows\\System32\\kernel32.dll", false},
        {L"C:\\Program Files\\Tandrel", false},
    };
    // Streaming the path makes a failing case name itself.
    for (const Case& c : cases) {
        EXPECT_EQ(IsAllowedUninstallPath(c.file, registration, owned), c.allowed)
            << Utf8FromWide(c.file);
    }
}

TEST(UninstallRules, OwnedFoldersNeedAnOwnedName) {
    // Each accepted root ends in a name the check allows: the install folder, a .vst3 bundle,
    // 64bit and Data.
    EXPECT_NO_THROW(CheckOwnedRoots({L"C:\\Program Files\\Tandrel", L"C:\\X\\CorvelDAWBridge.vst3",
                                     L"D:\\OBS\\obs-plugins/64bit", L"C:\\P\\corvel-obs\\Data"},
                                    L"C:\\Program Files\\Tandrel"));
    // try/catch instead of EXPECT_THROW so the exception's exact text can be compared.
    try {
        CheckOwnedRoots({L"D:\\OBS\\plugins"}, L"C:\\Program Files\\Tandrel");
        FAIL() << "a folder named plugins was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid uninstall ownership record.");
    }
    // A .. segment is refused even when the path begins inside the install folder.
    EXPECT_THROW(CheckOwnedRoots({L"C:\\Program Files\\Tandrel\\..\\data"}, L"C:\\Program Files\\Tandrel"),
                 std::runtime_error);
}

}  // namespace
}  // namespace corvel::setup
