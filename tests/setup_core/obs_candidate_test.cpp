// Validation of OBS candidates on real fixture images: PE header checks, version resources,
// root reduction, merging and the portable markers.
#include <gtest/gtest.h>

#include "obs_candidate.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::Fixture;
using test::MakeObsRoot;
using test::MessageOf;
using test::TempFolder;

// AddObsCandidate appends to and merges into the global installations list, so each case empties
// it before and after. temp gives each case its own folder to build roots in.
class ObsCandidateTest : public ::testing::Test {
protected:
    void SetUp() override { installations.clear(); }
    void TearDown() override { installations.clear(); }
    TempFolder temp;
};

// Only the rows marked true pass. A file that starts with MZ but holds no image, a folder and a
// missing path all give false rather than an error.
TEST(IsX64PeImage, AcceptsOnlyCompletePe32PlusForAmd64) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"obs64_v32/obs64.exe", true},        {L"obs64_noversion/obs64.exe", true},
        {L"obs_dll_x64/obs.dll", true},        {L"obs64_x86/obs64.exe", false},
        {L"obs64_pe32/obs64.exe", false},      {L"obs64_truncated/obs64.exe", false},
        {L"obs_dll_x86/obs.dll", false},       {L"no_such_folder/obs64.exe", false},
    };
    for (const auto& [fixture, expected] : cases) {
        EXPECT_EQ(IsX64PeImage(Fixture(fixture)), expected) << test::Utf8(fixture);
    }
    TempFolder temp;
    test::WriteBytes(temp / L"text.exe", "MZ but not an image");
    EXPECT_FALSE(IsX64PeImage(temp / L"text.exe"));
    EXPECT_FALSE(IsX64PeImage(temp.path()));  // a folder
}

// The major number and the text come from the file's version resource, and the text keeps three
// numbers: obs64_v30 gives 30 and "30.2.3". A file without the resource, or no file at all, gives
// 0 and an empty text.
TEST(ReadObsVersion, FileVersionWithoutFourthNumber) {
    struct Case {
        const wchar_t* fixture;
        std::int32_t major;
        const wchar_t* text;
    };
    const Case cases[] = {{L"obs64_v30/obs64.exe", 30, L"30.2.3"},   {L"obs64_v32/obs64.exe", 32, L"32.0.4"},
                          {L"obs64_v33/obs64.exe", 33, L"33.1.0"},   {L"obs64_v40/obs64.exe", 40, L"40.0.1"},
                          {L"obs64_noversion/obs64.exe", 0, L""},    {L"missing/obs64.exe", 0, L""}};
    for (const Case& c : cases) {
        const ObsVersion version = ReadObsVersion(Fixture(c.fixture));
        EXPECT_EQ(version.majorVersion, c.major) << test::Utf8(c.fixture);
        EXPECT_EQ(version.versionText, c.text) << test::Utf8(c.fixture);
    }
}

// The call is AddObsCandidate(path, portable hint, running). The exe path, its bin\\64bit folder,
// the root and a lower-cased root with a trailing separator all reduce to a. They merge into entry
// 0, which keeps a's first spelling, while b stays the second entry in call order.
TEST_F(ObsCandidateTest, FormsOfOneRootMergeIntoTheFirstEntry) {
    const fs::path a = temp / L"OBS-A";
    const fs::path b = temp / L"OBS-B";
    MakeObsRoot(a, L"obs64_v32");
    MakeObsRoot(b, L"obs64_v33");
    AddObsCandidate(a / L"bin\\64bit\\obs64.exe", false, false);
    AddObsCandidate(b, false, false);
    AddObsCandidate(a / L"bin\\64bit", false, true);
    AddObsCandidate(a, true, false);
    // Matching ignores case and a trailing backslash, so this spelling adds no entry and does not
    // replace the stored root text.
    AddObsCandidate(fs::path(ToLowerCopy(a.native()) + L"\\"), false, false);
    // An empty path adds nothing, whatever its flags.
    AddObsCandidate(L"", true, true);

    ASSERT_EQ(installations.size(), 2u);
    EXPECT_EQ(installations[0].root.native(), a.native());
    EXPECT_EQ(installations[0].majorVersion, 32);
    EXPECT_EQ(installations[0].versionText, L"32.0.4");
    EXPECT_TRUE(installations[0].running) << "flags merge and are never cleared";
    EXPECT_TRUE(installations[0].portable);
    EXPECT_EQ(installations[1].root.native(), b.native());
    EXPECT_EQ(installations[1].majorVersion, 33);
    EXPECT_FALSE(installations[1].running);
}

// None of these roots has both an x64 exe and an x64 obs.dll as files, so none is kept. real\\bin
// is not reduced to its parent, and an obs64.exe outside bin\\64bit yields no root.
TEST_F(ObsCandidateTest, DropsWhatIsNotAnX64ObsRoot) {
    MakeObsRoot(temp / L"x86", L"obs64_x86");
    MakeObsRoot(temp / L"pe32", L"obs64_pe32");
    MakeObsRoot(temp / L"truncated", L"obs64_truncated");
    MakeObsRoot(temp / L"nodll", L"obs64_v32", L"");
    MakeObsRoot(temp / L"dllfolder", L"obs64_v32", L"");
    fs::create_directories(temp / L"dllfolder\\bin\\64bit\\obs.dll");
    MakeObsRoot(temp / L"exefolder", L"", L"obs_dll_x64");
    fs::create_directories(temp / L"exefolder\\bin\\64bit\\obs64.exe");
    MakeObsRoot(temp / L"real", L"obs64_v32");
    for (const wchar_t* name : {L"x86", L"pe32", L"truncated", L"nodll", L"dllfolder", L"exefolder"}) {
        AddObsCandidate(temp / name, false, false);
    }
    AddObsCandidate(temp / L"real\\bin", false, false);        // not reduced: tested as a root
    AddObsCandidate(temp / L"elsewhere\\obs64.exe", false, false);
    AddObsCandidate(temp / L"missing", false, false);
    EXPECT_TRUE(installations.empty());

    // A missing version resource does not drop the root: it is kept with version 0 and an empty
    // text.
    MakeObsRoot(temp / L"noversion", L"obs64_noversion");
    AddObsCandidate(temp / L"noversion", false, false);
    ASSERT_EQ(installations.size(), 1u);
    EXPECT_EQ(installations[0].majorVersion, 0);
    EXPECT_EQ(installations[0].versionText, L"");
}

// A root counts as portable if it holds portable_mode.txt, a portable_mode file without extension
// or a config\\obs-studio folder, or if a call gave the portable hint. Entries keep the order of
// their first calls.
TEST_F(ObsCandidateTest, PortableFromMarkersOrHint) {
    const wchar_t* roots[] = {L"txt", L"plain", L"config", L"none", L"hinted"};
    for (const wchar_t* name : roots) {
        MakeObsRoot(temp / name);
    }
    test::WriteBytes(temp / L"txt\\portable_mode.txt", "");
    test::WriteBytes(temp / L"plain\\portable_mode", "");
    fs::create_directories(temp / L"config\\config\\obs-studio");
    for (const wchar_t* name : roots) {
        AddObsCandidate(temp / name, false, false);
    }
    AddObsCandidate(temp / L"hinted", true, false);
    AddObsCandidate(temp / L"hinted", false, false);  // a later find without the hint keeps it
    ASSERT_EQ(installations.size(), 5u);
    EXPECT_TRUE(installations[0].portable);
    EXPECT_TRUE(installations[1].portable);
    EXPECT_TRUE(installations[2].portable);
    EXPECT_FALSE(installations[3].portable);
    EXPECT_TRUE(installations[4].portable);
}

// An empty message means ValidateSelectedObs passed. An x86 obs.dll in bin\\64bit and a missing
// one both raise kIncompleteObsMessage.
TEST_F(ObsCandidateTest, ValidateSelectedObsNeedsAnX64Dll) {
    const fs::path root = temp / L"OBS";
    MakeObsRoot(root);
    EXPECT_EQ(MessageOf([&] { ValidateSelectedObs(root); }), "");

    fs::copy_file(Fixture(L"obs_dll_x86/obs.dll"), root / L"bin\\64bit\\obs.dll", fs::copy_options::overwrite_existing);
    EXPECT_EQ(MessageOf([&] { ValidateSelectedObs(root); }), test::Utf8(kIncompleteObsMessage));

    fs::remove(root / L"bin\\64bit\\obs.dll");
    EXPECT_EQ(MessageOf([&] { ValidateSelectedObs(root); }), test::Utf8(kIncompleteObsMessage));
}

}  // namespace
}  // namespace corvel::setup
