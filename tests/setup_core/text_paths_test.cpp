// Text, error and path routines, run under wine where paths and wide strings mean what they
// mean on Windows.
#include <gtest/gtest.h>

#include "file_transaction.h"
#include "obs_candidate.h"
#include "setup_paths.h"
#include "setup_text.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::MessageOf;

// One row: the path, the folder, and whether IsPathUnder should report the path as strictly inside
// the folder.
struct UnderCase {
    const wchar_t* path;
    const wchar_t* folder;
    bool expected;
};

// Only strict descendants count, so the folder itself, with or without a trailing separator, is
// not under itself. Matching is per element (ab is not under a), and .. is resolved before the
// comparison. Forward slashes count as separators. Only ASCII letters fold, and an empty folder
// contains nothing.
TEST(IsPathUnder, DrivePathsNormalisedAndAsciiCaseFolded) {
    const UnderCase cases[] = {
        {L"C:\\A\\b.txt", L"c:\\a", true},
        {L"C:\\a", L"C:\\a", false},
        {L"C:\\a\\", L"C:\\a", false},
        {L"C:\\ab\\x", L"C:\\a", false},
        {L"C:\\a\\..\\b\\x", L"C:\\a", false},
        {L"C:/a/x", L"C:\\a", true},
        {L"C:\\x", L"C:\\", true},
        {L"C:\\x", L"", false},
        {L"C:\\a\\.\\x", L"C:\\a\\", true},
        {L"C:\\a\\\\x", L"C:\\a", true},
        {L"C:\\\u00C4\\x", L"C:\\\u00E4", false},  // A-umlaut does not fold
        {L"C:\\\u00C4\\x", L"C:\\\u00C4", true},
    };
    for (const UnderCase& c : cases) {
        EXPECT_EQ(IsPathUnder(c.path, c.folder), c.expected) << test::Utf8(c.path) << " under " << test::Utf8(c.folder);
    }
}

// For network paths the server name compares without ASCII case, and share2 is not under share.
// The \\server\share root contains its own files.
TEST(IsPathUnder, NetworkPaths) {
    const UnderCase cases[] = {
        {L"\\\\server\\share\\a\\x.dll", L"\\\\SERVER\\share\\A", true},
        {L"//server/share/a/x.dll", L"\\\\server\\share\\a", true},
        {L"\\\\server\\share\\ab\\x", L"\\\\server\\share\\a", false},
        {L"\\\\server\\share\\a\\..\\b\\x", L"\\\\server\\share\\a", false},
        {L"\\\\server\\share\\a", L"\\\\server\\share\\a", false},
        {L"\\\\server\\share2\\x", L"\\\\server\\share", false},
        {L"\\\\other\\share\\a\\x", L"\\\\server\\share\\a", false},
        {L"\\\\server\\share\\x", L"\\\\server\\share", true},
    };
    for (const UnderCase& c : cases) {
        EXPECT_EQ(IsPathUnder(c.path, c.folder), c.expected) << test::Utf8(c.path) << " under " << test::Utf8(c.folder);
    }
}

// Separators become backslashes, and . and empty elements drop out. A .. removes the element
// before it, is dropped at a root, and is kept at the front of a relative path. For example,
// a\..\..\b gives ..\b, and a\.. gives ".".
TEST(PathRules, LexicalNormalForm) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:/a//b/./c/../d", L"C:\\a\\b\\d"},
        {L"C:\\", L"C:\\"},
        {L"C:\\a\\", L"C:\\a\\"},
        {L"C:\\..\\a", L"C:\\a"},
        {L"//server/share/a/./b", L"\\\\server\\share\\a\\b"},
        {L"\\\\server\\share\\a\\..", L"\\\\server\\share\\"},
        {L"a\\..\\..\\b", L"..\\b"},
        {L"", L""},
        {L"..\\..", L"..\\.."},
        {L"..\\", L".."},
        {L"a\\..\\..\\", L".."},
        {L"C:a\\..\\..", L"C:.."},
        {L"a\\b\\..", L"a\\"},
        {L"a\\..", L"."},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(LexicallyNormalText(input), expected) << test::Utf8(input);
        const std::wstring_view text(input);
        // Two leading separators of either kind mark a network path. For those the comparison with
        // std::filesystem is skipped, since its lexical form differs there.
        const bool network = text.size() >= 2 && (text[0] == L'/' || text[0] == L'\\') &&
                             (text[1] == L'/' || text[1] == L'\\');
        if (!network) {  // the library's own form; it breaks network paths
            EXPECT_EQ(LexicallyNormalText(input), fs::path(input).lexically_normal().native()) << test::Utf8(input);
        }
    }
}

TEST(PathRules, EqualityIsSeparatorBlindAndCaseSensitive) {
    EXPECT_TRUE(PathEquals(L"C:\\a/b", L"C:\\a\\b"));
    EXPECT_TRUE(PathEquals(L"C:\\a\\\\b", L"C:/a/b"));
    EXPECT_TRUE(PathEquals(L"\\\\srv\\share\\x", L"//srv/share/x"));
    EXPECT_FALSE(PathEquals(L"C:\\A", L"C:\\a"));
    EXPECT_FALSE(PathEquals(L"C:\\a", L"C:a"));
    EXPECT_FALSE(PathEquals(L"C:\\a\\b", L"C:\\a"));
    EXPECT_FALSE(PathEquals(L"C:\\a\\", L"C:\\a"));
    EXPECT_TRUE(PathEquals(L"C:\\a\\", L"C:/a//"));
    EXPECT_TRUE(PathEquals(L"C:\\", L"C:/"));
}

TEST(PathRules, RootsAndAbsoluteness) {
    struct Case {
        const wchar_t* path;
        bool absolute;
        bool rooted;
    };
    const Case cases[] = {
        {L"C:\\x", true, true},        {L"C:/x", true, true},          {L"D:foo", false, true},
        {L"\\foo", false, true},       {L"/foo", false, true},         {L"\\\\srv\\share\\x", true, true},
        {L"\\\\?\\C:\\x", true, true}, {L"\\\\.\\pipe\\x", true, true}, {L"\\??\\C:\\x", true, true},
        {L"foo/bar", false, false},    {L"..\\x", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAbsoluteWindowsPath(c.path), c.absolute) << test::Utf8(c.path);
        EXPECT_EQ(HasRootOrDrive(c.path), c.rooted) << test::Utf8(c.path);
    }
    // Trailing separators are dropped before the parent is taken. A drive root is its own parent,
    // and a UNC path stops at \\srv\share.
    EXPECT_EQ(ParentPathOf(L"C:\\a\\b").native(), L"C:\\a");
    EXPECT_EQ(ParentPathOf(L"C:\\a").native(), L"C:\\");
    EXPECT_EQ(ParentPathOf(L"C:\\a\\\\").native(), L"C:\\a");
    EXPECT_EQ(ParentPathOf(L"C:\\").native(), L"C:\\");
    EXPECT_EQ(ParentPathOf(L"\\\\srv\\share\\x").native(), L"\\\\srv\\share");
}

TEST(Utf8, StrictAndLenientConversions) {
    EXPECT_EQ(WideFromUtf8(""), L"");
    // C3 is a lead byte followed here by a non-continuation byte, so the strict converter throws.
    // The lenient one at the end turns that byte into U+FFFD and keeps the "(".
    EXPECT_EQ(MessageOf([] { WideFromUtf8("\xC3\x28"); }), "Invalid UTF-8 path");
    EXPECT_EQ(WideFromUtf8("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"), L"za\u017C\u00F3\u0142\u0107");
    EXPECT_EQ(Utf8FromWide(L"za\u017C\u00F3\u0142\u0107"), "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
    // A lone high surrogate cannot be encoded, so it becomes the UTF-8 bytes of U+FFFD instead of
    // causing an error.
    EXPECT_EQ(Utf8FromWide(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8FromWide(L""), "");
    EXPECT_EQ(WideFromUtf8Lenient("a\xC3\x28"), L"a\uFFFD(");
}

TEST(Errors, ThrowMessageCarriesUtf8) {
    try {
        ThrowMessage(L"Brak pliku \u017C");
        // Reached only if ThrowMessage returns instead of throwing.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Brak pliku \xC5\xBC");
    }
}

TEST(Errors, WindowsErrorTextKeepsSystemTextAndAddsCode) {
    // A code the system knows keeps the system's own text, including its CR LF, with " (5)"
    // appended. An unknown code gives a fixed text with the code in decimal.
    const std::wstring known = WindowsErrorText(5);
    ASSERT_GT(known.size(), 4u);
    EXPECT_EQ(known.substr(known.size() - 4), L" (5)");
    EXPECT_NE(known.find(L"\r\n"), std::wstring::npos) << "the system's CR LF is kept";
    EXPECT_EQ(WindowsErrorText(0x20001234u), L"Unknown Windows error (536875572)");
}

TEST(Text, ToLowerCopyFoldsAsciiOnly) {
    // Only A to Z are lowered; the non-ASCII capitals stay as they are.
    EXPECT_EQ(ToLowerCopy(L"OBS64.EXE \u00C4\u0141 Zz"), L"obs64.exe \u00C4\u0141 zz");
}

TEST(Text, ExecutableAndKnownFolders) {
    const fs::path exe = SetupExePath();
    EXPECT_TRUE(IsAbsoluteWindowsPath(exe));
    EXPECT_EQ(ToLowerCopy(exe.extension().native()), L".exe");
    EXPECT_FALSE(KnownFolderPath(FOLDERID_ProgramData).empty());
    const KNOWNFOLDERID bogus = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // An identifier that names no known folder makes KnownFolderPath throw a fixed message.
    EXPECT_EQ(MessageOf([&] { KnownFolderPath(bogus); }), "Windows could not locate a system folder.");
}

// The reductions apply in order: a trailing obs64.exe, matched without ASCII case, is removed;
// then a trailing bin\64bit pair; then trailing separators. Either bin or 64bit alone is kept. For
// example, C:\a\.\OBS\..\OBS2\\bin\64Bit normalises to C:\a\OBS2\bin\64Bit and then reduces to
// C:\a\OBS2.
TEST(CanonicalObsRoot, ReducesExeBinAndTrailingSeparators) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe", L"C:\\Program Files\\obs-studio"},
        {L"C:\\Program Files\\obs-studio\\bin\\64bit\\", L"C:\\Program Files\\obs-studio"},
        {L"C:/Program Files/obs-studio/", L"C:\\Program Files\\obs-studio"},
        {L"D:\\OBS\\OBS64.EXE", L"D:\\OBS"},
        {L"E:\\Tools\\64bit", L"E:\\Tools\\64bit"},
        {L"E:\\OBS\\bin", L"E:\\OBS\\bin"},
        {L"C:\\a\\.\\OBS\\..\\OBS2\\\\bin\\64Bit", L"C:\\a\\OBS2"},
        {L"C:\\", L"C:\\"},
        {L"\\\\server\\share\\OBS\\bin\\64bit\\obs64.exe", L"\\\\server\\share\\OBS"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(CanonicalObsRoot(input).native(), expected) << test::Utf8(input);
    }
    // A relative input is resolved against the current directory before the bin\64bit pair is
    // removed.
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(CanonicalObsRoot(L"obs-portable\\bin\\64bit").native(),
              LexicallyNormalText(fs::path(current) / L"obs-portable"));
}

// Refused are relative, drive-relative and root-relative paths, any . or .. element, and the
// forward-slash //srv form of a network path. The message repeats the path in UTF-8. Drive paths
// with forward slashes or doubled separators pass, as does a backslash UNC path.
TEST(CheckDestinationPath, RefusesRelativeAndDotElements) {
    const wchar_t* refused[] = {L"relative\\x.dll", L"C:foo\\x.dll", L"\\rooted\\x.dll", L"C:\\a\\..\\b\\x.dll",
                                L"C:\\a\\.\\x.dll", L"\\\\srv\\share\\..\\x", L"//srv/share/x.dll"};
    for (const wchar_t* path : refused) {
        EXPECT_EQ(MessageOf([&] { CheckDestinationPath(path); }),
                  "Invalid destination path: " + test::Utf8(path));
    }
    const wchar_t* accepted[] = {L"C:/corvel-missing/a/x.dll", L"C:\\corvel-missing\\\\x.dll",
                                 L"\\\\server\\share\\corvel\\x.dll"};
    for (const wchar_t* path : accepted) {
        EXPECT_EQ(MessageOf([&] { CheckDestinationPath(path); }), "") << test::Utf8(path);
    }
}

}  // namespace
}  // namespace corvel::setup
