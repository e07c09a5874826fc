// The install plan for every layout and the mapping of manifest rows to install targets,
// with fixture manifests; the stale module copies on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_plan.h"
#include "manifest_rows.h"
#include "payload.h"
#include "setup_fs.h"
#include "setup_paths.h"
#include "test_support.h"
#include "window_state.h"

namespace corvel::setup {
namespace {

using test::MessageOf;
using test::TempFolder;

// Fixed base folders, so the expected paths below are exact strings.
const fs::path kProgramFiles = L"C:\\Program Files";
const fs::path kCommonFiles = L"C:\\Program Files\\Common Files";
const fs::path kProgramData = L"C:\\ProgramData";

// Builds an installation whose versionText comes from the major (33 gives "33.0.0"), with D:\\OBS
// as the default root.
ObsInstallation Obs(std::int32_t major, bool portable, const wchar_t* root = L"D:\\OBS") {
    ObsInstallation obs;
    obs.root = root;
    obs.majorVersion = major;
    obs.versionText = std::to_wstring(major) + L".0.0";
    obs.portable = portable;
    return obs;
}

InstallPlan Plan(std::int32_t major, bool portable) {
    return BuildInstallPlan(Obs(major, portable), kProgramFiles, kCommonFiles, kProgramData);
}

TEST(InstallPlan, LayoutTable) {
    struct Case {
        std::int32_t major;
        bool portable;
        const wchar_t* module;
        const wchar_t* data;
        const char* layout;
    };
    const Case cases[] = {
        {32, true, L"D:\\OBS\\obs-plugins/64bit/corvel-obs.dll", L"D:\\OBS\\data/obs-plugins/corvel-obs", "obs32legacy"},
        {32, false, L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\bin/64bit/corvel-obs.dll",
         L"C:\\ProgramData\\obs-studio/plugins/corvel-obs\\data", "obs3233"},
        {33, true, L"D:\\OBS\\plugins\\corvel-obs\\corvel-obs.dll", L"D:\\OBS\\plugins\\corvel-obs\\data", "obs34"},
        {33, false, L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll",
         L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data", "obs34"},
        {40, false, L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\corvel-obs.dll",
         L"C:\\ProgramData\\obs-studio/plugins\\corvel-obs\\data", "obs34"},
    };
    for (const Case& c : cases) {
        const InstallPlan plan = Plan(c.major, c.portable);
        EXPECT_EQ(plan.obsModule.native(), c.module) << c.major << c.portable;
        EXPECT_EQ(plan.obsData.native(), c.data) << c.major << c.portable;
        EXPECT_EQ(plan.layout, c.layout) << c.major << c.portable;
        // installDir and the VST3 bundle are the same in every case and depend only on the base
        // folders.
        EXPECT_EQ(plan.installDir.native(), L"C:\\Program Files\\Tandrel");
        EXPECT_EQ(plan.vst3Bundle.native(), L"C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3");
    }
}

// 31, 1 and 0 are refused with either flag. 0 is what ReadObsVersion gives for a file without a
// version resource, so such a root can be found but not planned for.
TEST(InstallPlan, RefusesOldOrUnreadableVersions) {
    for (std::int32_t major : {31, 0, 1}) {
        for (bool portable : {false, true}) {
            EXPECT_EQ(MessageOf([&] { Plan(major, portable); }), test::Utf8(kObsTooOldMessage));
        }
    }
}

// ComputeInstallPlan takes the installation at the obsCombo index and the portable flag from
// portableCheckbox. With no combo box, an empty one or an index past installations, it throws
// kObsNotFoundMessage.
TEST(InstallPlan, SelectionComesFromComboAndCheckBox) {
    installations = {Obs(32, false, L"D:\\A"), Obs(33, true, L"D:\\B")};
    obsCombo = nullptr;
    EXPECT_EQ(MessageOf([] { ComputeInstallPlan(); }), test::Utf8(kObsNotFoundMessage));

    // These windows have no parent. If they cannot be created, the case is skipped.
    obsCombo = CreateWindowExW(0, L"COMBOBOX", L"", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    portableCheckbox =
        CreateWindowExW(0, L"BUTTON", L"", BS_AUTOCHECKBOX, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    if (obsCombo == nullptr || portableCheckbox == nullptr) {
        GTEST_SKIP() << "no display for standard controls";
    }
    EXPECT_EQ(MessageOf([] { SelectedInstallation(); }), test::Utf8(kObsNotFoundMessage)) << "empty combo box";
    for (const wchar_t* item : {L"A", L"B", L"C"}) {
        SendMessageW(obsCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    SendMessageW(obsCombo, CB_SETCURSEL, 0, 0);
    SendMessageW(portableCheckbox, BM_SETCHECK, BST_CHECKED, 0);
    ObsInstallation selected = SelectedInstallation();
    EXPECT_EQ(selected.root.native(), L"D:\\A");
    // The check box wins over the detected flag in both directions: A was detected as non-portable
    // and B as portable.
    EXPECT_TRUE(selected.portable) << "the check box, not the detected flag";
    EXPECT_EQ(ComputeInstallPlan().layout, "obs32legacy");

    SendMessageW(obsCombo, CB_SETCURSEL, 1, 0);
    SendMessageW(portableCheckbox, BM_SETCHECK, BST_UNCHECKED, 0);
    selected = SelectedInstallation();
    EXPECT_FALSE(selected.portable);
    // ComputeInstallPlan takes its base folders from the system's known folders, so the expected
    // path is built from the real ProgramData.
    EXPECT_EQ(ComputeInstallPlan().obsModule.native(),
              (KnownFolderPath(FOLDERID_ProgramData) / L"obs-studio/plugins" / L"corvel-obs" / L"corvel-obs.dll").native());

    SendMessageW(obsCombo, CB_SETCURSEL, 2, 0);  // beyond a list that a failed detection left short
    EXPECT_EQ(MessageOf([] { SelectedInstallation(); }), test::Utf8(kObsNotFoundMessage));

    DestroyWindow(obsCombo);
    DestroyWindow(portableCheckbox);
    // The globals are reset so later cases do not see destroyed windows or these entries.
    obsCombo = portableCheckbox = nullptr;
    installations.clear();
}

// A manifest shaped like the embedded one, over small bytes.
class FixtureManifest {
public:
    FixtureManifest() {
        for (const auto& row : test::kManifestRows) {
            entries.push_back(PayloadEntry{row[0], row[1], kBytes, 1});
        }
    }
    PayloadManifest manifest() const { return PayloadManifest{entries.data(), static_cast<std::uint32_t>(entries.size())}; }
    std::vector<PayloadEntry> entries;
    static constexpr unsigned char kBytes[] = {'x'};
};

std::vector<std::wstring> Destinations(const std::vector<InstallTarget>& targets) {
    std::vector<std::wstring> out;
    for (const InstallTarget& target : targets) {
        out.push_back(target.destination.native());
    }
    return out;
}

// Across the 24 targets, target 0 is the VST3 uidesc and 16 is a licence. The module sits at 6 in
// obs3233 and at 10 otherwise, and the data rows start at 7 or 6, with the English locale two rows
// later.
TEST(ResolvePayloadTargets, TwentyFourTargetsPerLayout) {
    const FixtureManifest fixture;
    for (const auto& [major, portable] : {std::pair{32, true}, std::pair{32, false}, std::pair{33, true},
                                          std::pair{33, false}}) {
        const InstallPlan plan = Plan(major, portable);
        const std::vector<InstallTarget> targets = ResolvePayloadTargets(plan, fixture.manifest());
        ASSERT_EQ(targets.size(), 24u) << plan.layout;
        const std::vector<std::wstring> destinations = Destinations(targets);
        EXPECT_EQ(destinations[0],
                  L"C:\\Program Files\\Common Files\\VST3\\CorvelDAWBridge.vst3/Contents/Resources/corvel.uidesc");
        EXPECT_EQ(destinations[16], L"C:\\Program Files\\Tandrel\\licenses/MINIZ_MIT.txt");
        const std::size_t moduleIndex = plan.layout == "obs3233" ? 6 : 10;
        EXPECT_EQ(destinations[moduleIndex], plan.obsModule.native()) << plan.layout;
        const std::size_t firstData = plan.layout == "obs3233" ? 7 : 6;
        EXPECT_EQ(destinations[firstData], (plan.obsData / L"corvel-plugin-info.json").native()) << plan.layout;
        EXPECT_EQ(destinations[firstData + 2], (plan.obsData / L"locale/en-US.ini").native()) << plan.layout;
        // Targets point at the manifest's own bytes: the pointer is compared, not the content.
        EXPECT_EQ(targets[0].data, FixtureManifest::kBytes);
        EXPECT_EQ(targets[0].size, 1u);
    }
}

// Each bad row is added after a complete set, and both plans fail on it whatever its group, so
// every row is checked even when its layout is not being installed. The rows cover parent steps,
// drive-absolute, UNC, \\\\?\\, rooted, drive-relative and malformed UTF-8 paths.
TEST(ResolvePayloadTargets, BadRowsFailEveryPlan) {
    struct Case {
        const char* group;
        const char* path;
        std::wstring expected;
    };
    const std::wstring invalidPath = kInvalidPayloadPathMessage;
    const Case cases[] = {
        {"support", "licenses/../../evil.txt", invalidPath},
        {"obs32legacy", "..", invalidPath},
        {"unused", "C:\\Windows\\evil.dll", invalidPath},
        {"unused", "C:/Windows/evil.dll", invalidPath},
        {"unused", "\\\\server\\share\\evil.dll", invalidPath},
        {"unused", "\\\\?\\C:\\evil.dll", invalidPath},
        {"support", "\\Windows\\evil.dll", invalidPath},  // rooted: joining would leave installDir
        {"support", "/Windows/evil.dll", invalidPath},
        {"support", "D:evil.dll", invalidPath},  // drive-relative: joining would change the drive
        {"support", "bad\xC3\x28name.txt", L"Invalid UTF-8 path"},
    };
    for (const Case& c : cases) {
        FixtureManifest fixture;
        fixture.entries.push_back(PayloadEntry{c.group, c.path, FixtureManifest::kBytes, 1});
        for (const auto& [major, portable] : {std::pair{32, true}, std::pair{33, false}}) {
            EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(major, portable), fixture.manifest()); }),
                      test::Utf8(c.expected))
                << c.path;
        }
    }
}

// The part after "data/" is joined to obsData by itself: a root there would leave obsData
// although the row as a whole is relative.
TEST(ResolvePayloadTargets, DataRowsWhoseRemainderIsRootedAreRefused) {
    const char* rows[] = {
        "corvel-obs/data//x.txt",
        "corvel-obs/data/D:/x.txt",
        "corvel-obs/data/D:x.txt",
        "corvel-obs/data/\\\\server\\share\\x.txt",
        "corvel-obs/data\\\\x.txt",
        "data/obs-plugins/corvel-obs//x.txt",
        "data/obs-plugins/corvel-obs/C:/x.txt",
    };
    for (const char* row : rows) {
        FixtureManifest fixture;
        fixture.entries.push_back(PayloadEntry{"obs34", row, FixtureManifest::kBytes, 1});
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(33, false), fixture.manifest()); }),
                  test::Utf8(kInvalidPayloadPathMessage))
            << row;
        // The same rows pass under the obs3233 plan, so the remainder after data/ is checked only
        // for rows that are joined.
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(32, false), fixture.manifest()); }), "")
            << "a row of another layout is not joined: " << row;
    }
}

TEST(ResolvePayloadTargets, IncompleteOrMisshapedPackages) {
    const std::string incomplete = test::Utf8(kIncompletePackageMessage);
    {
        // A layout name the manifest has no rows for gives kIncompletePackageMessage.
        FixtureManifest fixture;
        InstallPlan plan = Plan(33, false);
        plan.layout = "obs99";
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(plan, fixture.manifest()); }), incomplete);
    }
    for (std::size_t row : {15u, 3u, 13u}) {  // obs34 module, plug-in module, obs34 English locale
        FixtureManifest fixture;
        // An empty entry in any of these rows makes the package incomplete for the obs34 plan.
        fixture.entries[row].size = 0;
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(33, false), fixture.manifest()); }), incomplete) << row;
    }
    {
        FixtureManifest fixture;
        // Renamed, row 15 is no longer taken as the module, and as an ordinary obs34 row it must
        // lie under data/.
        fixture.entries[15].relativePath = "corvel-obs/Corvel-OBS.dll";  // not the module: needs "data/"
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(33, false), fixture.manifest()); }),
                  test::Utf8(kInvalidObsDataPathMessage));
        EXPECT_EQ(MessageOf([&] { ResolvePayloadTargets(Plan(32, false), fixture.manifest()); }), "")
            << "rows of other layouts are only validated";
    }
}

TEST(ResolvePayloadTargets, HasPayloadTargetComparesPathsSeparatorBlind) {
    const unsigned char byte = 1;
    const std::vector<InstallTarget> targets = {{L"C:\\a/b\\c.dll", &byte, 1}, {L"C:\\a\\empty.dll", nullptr, 0}};
    EXPECT_TRUE(HasPayloadTarget(targets, L"C:/a/b/c.dll"));
    EXPECT_FALSE(HasPayloadTarget(targets, L"C:\\A\\b\\c.dll"));
    EXPECT_FALSE(HasPayloadTarget(targets, L"C:\\a\\empty.dll"));
    EXPECT_FALSE(HasPayloadTarget({}, L"C:\\a\\b\\c.dll"));
}

// Writes the five candidate module files (and one folder in place of a file) and lists them.
class StaleModules : public ::testing::Test {
protected:
    void SetUp() override {
        programDataModules = KnownFolderPath(FOLDERID_ProgramData) / L"obs-studio\\plugins\\corvel-obs";
        if (fs::exists(programDataModules)) {
            programDataModules.clear();  // not ours: leave it alone
            GTEST_SKIP() << "an OBS module folder already exists under ProgramData";
        }
        root = temp / L"OBS";
        for (const fs::path& file : Candidates()) {
            test::WriteBytes(file, "old module");
        }
    }
    void TearDown() override {
        if (!programDataModules.empty()) {
            std::error_code ignored;
            fs::remove_all(programDataModules, ignored);
        }
    }
    // Index 0 is the non-portable obs34 module place, 1 is the obs3233 place, 2 is the obs32legacy
    // place and 3 is the portable obs34 place. 4 is a further place inside the root.
    std::vector<fs::path> Candidates() const {
        return {programDataModules / L"corvel-obs.dll", programDataModules / L"bin\\64bit\\corvel-obs.dll",
                root / L"obs-plugins\\64bit\\corvel-obs.dll", root / L"plugins\\corvel-obs\\corvel-obs.dll",
                root / L"plugins\\corvel-obs\\bin\\64bit\\corvel-obs.dll"};
    }
    // Builds the plan with the real ProgramData so its paths meet the candidates, and normalizes
    // each listed path for a textual compare.
    std::vector<std::wstring> Listed(std::int32_t major, bool portable) const {
        const ObsInstallation obs = Obs(major, portable, root.c_str());
        const InstallPlan plan = BuildInstallPlan(obs, kProgramFiles, kCommonFiles, KnownFolderPath(FOLDERID_ProgramData));
        std::vector<std::wstring> out;
        for (const fs::path& path : ListStaleModulePaths(obs, plan)) {
            out.push_back(LexicallyNormalText(path));
        }
        return out;
    }
    std::wstring Candidate(std::size_t index) const { return LexicallyNormalText(Candidates()[index]); }

    TempFolder temp;
    fs::path programDataModules;
    fs::path root;
};

// A layout lists other places but not its own module. A portable 33 installs at 3 and lists 2 and
// 4 in the root, while a non-portable 33 installs at 0 and lists 1 and 2.
TEST_F(StaleModules, EachLayoutListsTheOtherPlacesItOwns) {
    EXPECT_EQ(Listed(33, true), (std::vector<std::wstring>{Candidate(2), Candidate(4)}));
    EXPECT_EQ(Listed(33, false), (std::vector<std::wstring>{Candidate(1), Candidate(2)}));
    EXPECT_EQ(Listed(32, false), (std::vector<std::wstring>{Candidate(0), Candidate(2)}));
    EXPECT_EQ(Listed(32, true), (std::vector<std::wstring>{Candidate(3), Candidate(4)}));
}

// Only existing regular files are listed. With 2 removed and 4 turned into a folder, the portable
// 33 list is empty and the non-portable one keeps only 1.
TEST_F(StaleModules, MissingFilesAndFoldersAreNotListed) {
    fs::remove(Candidates()[2]);
    fs::remove(Candidates()[4]);
    fs::create_directories(Candidates()[4]);  // a folder of that name
    EXPECT_TRUE(Listed(33, true).empty());
    EXPECT_EQ(Listed(33, false), (std::vector<std::wstring>{Candidate(1)}));
}

}  // namespace
}  // namespace corvel::setup
