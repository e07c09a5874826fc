// The OBS discovery sources on the prefix's real registry, folders, shortcuts and processes.
// Every case cleans up what it made; the cases hold the prefix-system lock.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include "obs_candidate.h"
#include "obs_discovery.h"
#include "registry.h"
#include "setup_paths.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::MakeObsRoot;
using test::MessageOf;
using test::TempFolder;

// Uninstall entries and the App Paths key that the tests write and then remove;
// ScanUninstallRegistry reads both, as RegistrySourcesInHiveAndViewOrder shows.
constexpr wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\obs64.exe";

// Creates the key if needed, in the registry view chosen by view, and writes text with its
// terminating null: "OBS Studio" is 10 characters, so 22 bytes. A null name writes the key's
// unnamed default value. A failed ASSERT ends only this helper, not the calling test.
void SetRegText(HKEY hive, const std::wstring& subkey, const wchar_t* name, const std::wstring& text, REGSAM view,
                DWORD type = REG_SZ) {
    UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(hive, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Opens the parent of subkey (the text before the last backslash) in the given view and deletes
// the last component with everything below it. A missing key is ignored, and so is a failed
// delete.
void DeleteRegTree(HKEY hive, const std::wstring& subkey, REGSAM view) {
    const std::size_t split = subkey.rfind(L'\\');
    UniqueRegKey parent;
    if (RegOpenKeyExW(hive, subkey.substr(0, split).c_str(), 0, KEY_ALL_ACCESS | view, parent.put()) == ERROR_SUCCESS) {
        RegDeleteTreeW(parent.get(), subkey.substr(split + 1).c_str());
    }
}

bool KeyExists(HKEY hive, const std::wstring& subkey, REGSAM view) {
    UniqueRegKey key;
    return RegOpenKeyExW(hive, subkey.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

// Writes a .lnk at link that points at target with the given arguments, creating its folder first.
// The shell link object needs COM, which DiscoveryTest::SetUp starts on this thread.
void MakeShortcut(const fs::path& link, const fs::path& target, const std::wstring& arguments) {
    fs::create_directories(link.parent_path());
    IShellLinkW* shellLink = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&shellLink))));
    shellLink->SetPath(target.c_str());
    shellLink->SetArguments(arguments.c_str());
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Save(link.c_str(), TRUE)));
    file->Release();
    shellLink->Release();
}

// Roots in list order, so the tests check the order in which the sources found them as well as
// what was found.
std::vector<std::wstring> Roots() {
    std::vector<std::wstring> roots;
    for (const ObsInstallation& installation : installations) {
        roots.push_back(installation.root.native());
    }
    return roots;
}

// Starts a fixture obs64.exe that lives until the object goes.
class RunningObs {
public:
    // The command line starts with the quoted exe path as argv[0], followed by 60. It is built in
    // a mutable string because CreateProcessW may write into that buffer. started_ records whether
    // there is a process to clean up.
    explicit RunningObs(const fs::path& exe) {
        std::wstring command = L"\"" + exe.native() + L"\" 60";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process_) != FALSE;
    }
    // Kills the process and waits up to ten seconds for it to end, so a scan made after the object
    // is gone no longer sees it.
    ~RunningObs() {
        if (started_) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    bool started() const { return started_; }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// Each case gets a single-threaded COM apartment for shell links. It starts with an empty
// installations list and obsRunning false, since discovery fills both globals. CoUninitialize
// balances the CoInitializeEx in SetUp.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        installations.clear();
        obsRunning = false;
    }
    void TearDown() override {
        installations.clear();
        CoUninitialize();
    }
    TempFolder temp;
};

// Only the whole words --portable and -p count, in any case and at any position. A switch with a
// value, a single-dash long form, or -p inside a quoted path does not count.
TEST(HasPortableSwitch, WholeWordsIgnoringCase) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"--portable", true},      {L"-P", true},
        {L"--Portable --verbose", true},
        {L"\"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe\" -p", true},
        {L"--portable=1", false},   {L"-portable", false},
        {L"", false},               {L"\"C:\\obs\\-p\\obs64.exe\"", false},
        {L"--startstreaming", false},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(HasPortableSwitch(arguments), expected) << test::Utf8(arguments);
    }
}

// A quoted command yields the text between the quotes, and an unclosed quote yields nothing.
// Otherwise the path runs up to and including .exe in any case, so ,0 and --x are cut off. Text
// without .exe, such as an .ico path, gives an empty path.
TEST(ExecutablePathFromCommand, QuotedOrUpToDotExe) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe,0", L"C:\\Program Files\\obs-studio\\bin\\64bit\\obs64.exe"},
        {L"\"D:\\OBS\\bin\\64bit\\obs64.exe\",0", L"D:\\OBS\\bin\\64bit\\obs64.exe"},
        {L"\"D:\\OBS\\unclosed", L""},
        {L"D:\\OBS\\BIN\\64BIT\\OBS64.EXE --x", L"D:\\OBS\\BIN\\64BIT\\OBS64.EXE"},
        {L"D:\\OBS\\icon.ico", L""},
        {L"", L""},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(ExecutablePathFromCommand(command).native(), expected) << test::Utf8(command);
    }
}

TEST_F(DiscoveryTest, QueryProcessCommandLineOfOwnProcess) {
    // Under wine, WMI answers only for the calling process.
    const std::wstring commandLine = QueryProcessCommandLine(GetCurrentProcessId());
    // The test binary's own name must appear in its command line, which carries no portable
    // switch.
    EXPECT_NE(ToLowerCopy(commandLine).find(L"setup_core_obs_tests"), std::wstring::npos) << test::Utf8(commandLine);
    EXPECT_FALSE(HasPortableSwitch(commandLine));
    // A process id that no process has gives an empty command line rather than an error.
    EXPECT_EQ(QueryProcessCommandLine(0xFFFFFFF0u), L"");
}

// The running process and one uninstall entry name the same root. DetectObsInstallations puts the
// running find first, marks it running and merges the registry find into it, then appends the
// other registry root.
TEST_F(DiscoveryTest, RunningObsComesFirstAndMergesRegistryFinds) {
    const fs::path root = temp / L"obs-running";
    MakeObsRoot(root, L"obs64_v33");
    const std::wstring entry = std::wstring(kUninstall) + L"\\CorvelTest_Running";
    SetRegText(HKEY_LOCAL_MACHINE, entry, L"DisplayName", L"OBS Studio", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, entry, L"InstallLocation", root.native(), KEY_WOW64_64KEY);

    const fs::path other = temp / L"obs-registry";
    MakeObsRoot(other, L"obs64_v32");
    const std::wstring otherEntry = std::wstring(kUninstall) + L"\\CorvelTest_Aaa";
    SetRegText(HKEY_LOCAL_MACHINE, otherEntry, L"DisplayName", L"OBS Studio 32.0", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, otherEntry, L"InstallLocation", other.native(), KEY_WOW64_64KEY);
    {
        RunningObs running(root / L"bin\\64bit\\obs64.exe");
        ASSERT_TRUE(running.started());
        Sleep(300);
        DetectObsInstallations();
        EXPECT_TRUE(obsRunning);
        ASSERT_GE(installations.size(), 2u);
        EXPECT_EQ(installations[0].root.native(), root.native());
        EXPECT_TRUE(installations[0].running);
        EXPECT_EQ(installations[0].majorVersion, 33);
        EXPECT_EQ(installations[1].root.native(), other.native());
        EXPECT_FALSE(installations[1].running);
    }
    DeleteRegTree(HKEY_LOCAL_MACHINE, entry, KEY_WOW64_64KEY);
    DeleteRegTree(HKEY_LOCAL_MACHINE, otherEntry, KEY_WOW64_64KEY);

    // Once the scope has ended the process is gone, so a fresh scan finds nothing and leaves
    // obsRunning false.
    obsRunning = false;
    ScanRunningObs();
    EXPECT_FALSE(obsRunning) << "the process has ended";
}

// Which roots each source returns shows both the filter and the order. First come HKLM's 64-bit
// Uninstall entries (r1 by InstallLocation, r2 by a quoted DisplayIcon), then App Paths in the
// 64-bit view (r0), then the 32-bit Uninstall view (r5, by an unquoted DisplayIcon), then HKCU
// (r6).
TEST_F(DiscoveryTest, RegistrySourcesInHiveAndViewOrder) {
    std::vector<fs::path> roots;
    for (int i = 0; i < 8; ++i) {
        roots.push_back(temp / (L"r" + std::to_wstring(i)).c_str());
        MakeObsRoot(roots.back());
    }
    const std::wstring k1 = std::wstring(kUninstall) + L"\\CorvelTest_A";
    const std::wstring k2 = std::wstring(kUninstall) + L"\\CorvelTest_B";
    const std::wstring k3 = std::wstring(kUninstall) + L"\\CorvelTest_C";
    const std::wstring k4 = std::wstring(kUninstall) + L"\\CorvelTest_D";
    const std::wstring k5 = std::wstring(kUninstall) + L"\\CorvelTest_E";
    SetRegText(HKEY_LOCAL_MACHINE, k1, L"DisplayName", L"OBS Studio", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k1, L"InstallLocation", roots[1].native(), KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k2, L"DisplayName", L"obs studio (beta)", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k2, L"DisplayIcon", L"\"" + roots[2].native() + L"\\bin\\64bit\\obs64.exe\",0",
               KEY_WOW64_64KEY);
    // r3 and r4 are complete roots too. Only their display names keep them out, while the
    // lower-case and numbered names around them are accepted.
    SetRegText(HKEY_LOCAL_MACHINE, k3, L"DisplayName", L"OBS Studio-Portable", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k3, L"InstallLocation", roots[3].native(), KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k4, L"DisplayName", L"Open Broadcaster", KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k4, L"InstallLocation", roots[4].native(), KEY_WOW64_64KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k5, L"DisplayName", L"OBS Studio 31.0", KEY_WOW64_32KEY);
    SetRegText(HKEY_LOCAL_MACHINE, k5, L"DisplayIcon", roots[5].native() + L"\\bin\\64bit\\obs64.exe,0",
               KEY_WOW64_32KEY);
    SetRegText(HKEY_LOCAL_MACHINE, kAppPaths, nullptr, roots[0].native() + L"\\bin\\64bit\\obs64.exe",
               KEY_WOW64_64KEY);
    // The value named Default is a source; the key's unnamed default value is not.
    SetRegText(HKEY_CURRENT_USER, L"SOFTWARE\\OBS Studio", L"Default", roots[6].native(), KEY_WOW64_64KEY);
    SetRegText(HKEY_CURRENT_USER, L"SOFTWARE\\OBS Studio", nullptr, roots[7].native(), KEY_WOW64_64KEY);

    // Whether HKCU already has an Uninstall key decides which expectation applies, and whether the
    // test may delete that key afterwards.
    const bool hkcuUninstallExisted = KeyExists(HKEY_CURRENT_USER, kUninstall, KEY_WOW64_64KEY);
    if (!hkcuUninstallExisted) {
        // Without an Uninstall key in HKCU, HKCU's other values are not read either.
        ScanUninstallRegistry();
        EXPECT_EQ(Roots(), (std::vector<std::wstring>{roots[1].native(), roots[2].native(), roots[0].native(),
                                                      roots[5].native()}));
        installations.clear();
        // An unrelated entry creates HKCU's Uninstall key. After that, the Default value under
        // SOFTWARE\\OBS Studio is read and r6 is appended.
        SetRegText(HKEY_CURRENT_USER, std::wstring(kUninstall) + L"\\CorvelTest_Empty", L"DisplayName", L"Other",
                   KEY_WOW64_64KEY);
    }
    ScanUninstallRegistry();
    EXPECT_EQ(Roots(), (std::vector<std::wstring>{roots[1].native(), roots[2].native(), roots[0].native(),
                                                  roots[5].native(), roots[6].native()}));

    for (const std::wstring& key : {k1, k2, k3, k4}) {
        DeleteRegTree(HKEY_LOCAL_MACHINE, key, KEY_WOW64_64KEY);
    }
    DeleteRegTree(HKEY_LOCAL_MACHINE, k5, KEY_WOW64_32KEY);
    DeleteRegTree(HKEY_LOCAL_MACHINE, kAppPaths, KEY_WOW64_64KEY);
    DeleteRegTree(HKEY_CURRENT_USER, L"SOFTWARE\\OBS Studio", KEY_WOW64_64KEY);
    if (!hkcuUninstallExisted) {
        DeleteRegTree(HKEY_CURRENT_USER, kUninstall, KEY_WOW64_64KEY);
    }
}

// The reader keeps lines on which a quoted path key is followed by a non-empty quoted value, with
// CRLF or LF endings, and decodes UTF-8 to wide text. The value is taken as written, so doubled
// backslashes stay doubled. A line with text before the key still counts, and its value runs to
// the line's last quote, keeping the inner quote.
TEST(SteamLibraryList, LineRules) {
    TempFolder temp;
    const fs::path vdf = temp / L"libraryfolders.vdf";
    test::WriteBytes(vdf,
                     "\"libraryfolders\"\r\n{\r\n"
                     "\t\"0\"\r\n\t{\r\n"
                     "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n"
                     "\t\t\"label\"\t\t\"\"\r\n"
                     "\t}\r\n"
                     "\t\t\"path\"\r\n"
                     "\t\t\"path\"\t\t\"E:\\\\Gry \xC5\xBC\"\n"
                     "\"path\"\"\"\n"
                     "x\"path\"\"F:\\Lib\"trailing\"\n");
    const std::vector<fs::path> libraries = ReadSteamLibraryPaths(vdf);
    std::vector<std::wstring> texts;
    for (const fs::path& library : libraries) {
        texts.push_back(library.native());
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"D:\\\\SteamLibrary", L"E:\\\\Gry \u017C", L"F:\\Lib\"trailing"}));

    test::WriteBytes(vdf, "\"path\" \"C:\\\\Bad\xC3\x28\"\n");
    // One malformed UTF-8 sequence fails the whole read with this message, while a missing file
    // gives an empty list.
    EXPECT_EQ(MessageOf([&] { ReadSteamLibraryPaths(vdf); }), "Invalid UTF-8 path");
    EXPECT_TRUE(ReadSteamLibraryPaths(temp / L"missing.vdf").empty());
}

// Creates a root in each file-system source, in the order detection must report them. Both Program
// Files folders are deleted afterwards, so the case skips rather than remove one that already
// exists.
TEST_F(DiscoveryTest, FoldersShortcutsSteamAndSetupFolderInSourceOrder) {
    std::vector<fs::path> cleanup;
    const fs::path programFiles = KnownFolderPath(FOLDERID_ProgramFilesX64) / L"obs-studio";
    const fs::path programFilesX86 = KnownFolderPath(FOLDERID_ProgramFilesX86) / L"obs-studio";
    if (fs::exists(programFiles) || fs::exists(programFilesX86)) {
        GTEST_SKIP() << "an obs-studio folder already exists under Program Files";
    }
    MakeObsRoot(programFiles, L"obs64_v33");
    MakeObsRoot(programFilesX86, L"obs64_v32");
    cleanup.push_back(programFiles);
    cleanup.push_back(programFilesX86);

    const fs::path found = temp / L"by-link";
    const fs::path tooDeep = temp / L"too-deep";
    const fs::path badName = temp / L"bad-name";
    const fs::path portable = temp / L"portable-link";
    for (const fs::path& root : {found, tooDeep, badName, portable}) {
        MakeObsRoot(root);
    }
    const fs::path commonPrograms = KnownFolderPath(FOLDERID_CommonPrograms) / L"CorvelTest";
    cleanup.push_back(commonPrograms);
    // A shortcut target four folders below CommonPrograms (CorvelTest\\L1\\L2\\L3) is found, one a
    // folder deeper is not, and Studio.lnk's target is not found either.
    MakeShortcut(commonPrograms / L"L1\\L2\\L3\\My OBS.lnk", found / L"bin\\64bit\\obs64.exe", L"");
    MakeShortcut(commonPrograms / L"L1\\L2\\L3\\L4\\Deep OBS.lnk", tooDeep / L"bin\\64bit\\obs64.exe", L"");
    MakeShortcut(commonPrograms / L"Studio.lnk", badName / L"bin\\64bit\\obs64.exe", L"");
    const fs::path desktopLink = KnownFolderPath(FOLDERID_Desktop) / L"CorvelTest OBS portable.lnk";
    cleanup.push_back(desktopLink);
    MakeShortcut(desktopLink, portable / L"bin\\64bit\\obs64.exe", L"--portable");

    const fs::path steam = temp / L"Steam";
    MakeObsRoot(steam / L"steamapps\\common\\OBS Studio");
    const fs::path library = temp / L"Library";
    MakeObsRoot(library / L"steamapps\\common\\OBS Studio");
    // The library path goes into libraryfolders.vdf with each backslash doubled. The expected root
    // below uses single ones, so the doubled separators do not survive into the list.
    std::string libraryText = Utf8FromWide(library.native());
    std::string doubled;
    for (char c : libraryText) {
        doubled += c;
        if (c == '\\') {
            doubled += '\\';  // as Steam writes it
        }
    }
    test::WriteBytes(steam / L"steamapps\\libraryfolders.vdf", "\t\t\"path\"\t\t\"" + doubled + "\"\r\n");
    // SteamPath in HKCU leads discovery to the OBS Studio folder under steamapps\\common and to
    // the library list in steamapps.
    SetRegText(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", steam.native(), KEY_WOW64_64KEY);

    // A root next to the setup executable comes last, listed in lexically normal form.
    const fs::path besideSetup = ParentPathOf(SetupExePath()) / L"obs-studio";
    MakeObsRoot(besideSetup);
    cleanup.push_back(besideSetup);

    // The failure is captured, not asserted, so the registry value, folders and links are removed
    // before any assertion can end the case.
    const std::string failure = MessageOf([] { DetectObsInstallations(); });

    DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", KEY_WOW64_64KEY);
    for (const fs::path& path : cleanup) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    ASSERT_EQ(failure, "");
    EXPECT_EQ(Roots(), (std::vector<std::wstring>{programFiles.native(), programFilesX86.native(), found.native(),
                                                  portable.native(),
                                                  (steam / L"steamapps\\common\\OBS Studio").native(),
                                                  (library / L"steamapps\\common\\OBS Studio").native(),
                                                  LexicallyNormalText(besideSetup)}));
    // Seven entries means nothing else on the system was found. Entry 0 comes from the v33 root,
    // and only the desktop shortcut carries --portable.
    ASSERT_EQ(installations.size(), 7u);
    EXPECT_EQ(installations[0].majorVersion, 33);
    EXPECT_FALSE(installations[2].portable);
    EXPECT_TRUE(installations[3].portable) << "the shortcut's --portable switch";
    EXPECT_FALSE(obsRunning);
}

}  // namespace
}  // namespace corvel::setup

namespace corvel::setup {
namespace {

// A malformed UTF-8 sequence in the library list aborts DetectObsInstallations with this message.
// The root under SteamPath was found before the list was read, so it stays as the last entry.
TEST_F(DiscoveryTest, InvalidUtf8InTheSteamLibraryListEndsTheDetection) {
    const fs::path steam = temp / L"Steam";
    MakeObsRoot(steam / L"steamapps\\common\\OBS Studio");
    test::WriteBytes(steam / L"steamapps\\libraryfolders.vdf", "\"path\" \"D:\\\\Lib\xC3\x28\"\n");
    SetRegText(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", steam.native(), KEY_WOW64_64KEY);
    const std::string message = MessageOf([] { DetectObsInstallations(); });
    // The value is removed before the assertions, so a failing check cannot leave it behind.
    DeleteRegTree(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", KEY_WOW64_64KEY);
    EXPECT_EQ(message, "Invalid UTF-8 path");
    ASSERT_FALSE(installations.empty()) << "what was found before the failure stays";
    EXPECT_EQ(installations.back().root.native(), (steam / L"steamapps\\common\\OBS Studio").native());
}

}  // namespace
}  // namespace corvel::setup
