/*
 * Builds the helpers the end-to-end tests share: paths read from two environment variables, the
 * fixed install places, a text snapshot of the files and registry values Setup may touch, and
 * drivers that start Setup or its uninstaller and answer their message boxes. MachineState turns
 * each watched folder into sorted lines of path, size and hash, then appends the registry dump, so
 * two snapshots compare as plain strings. SetupSession ties a running process to its window, and
 * LaunchSetup waits for the first detection before returning, so later clicks act on a settled
 * window. SetupE2E runs the same clean-up before and after each test.
 */
#include "e2e_support.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace corvel::setup::e2e {

namespace {

// Throws instead of returning an empty path, so a missing or empty variable stops the test with
// the variable's name.
fs::path FromEnvironment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (value == nullptr || *value == L'\0') {
        throw std::runtime_error("environment variable missing: " + Utf8(name));
    }
    return fs::path(value);
}

// A 64-bit xor-then-multiply hash over each byte; it only fingerprints file contents in the state
// text, so equal bytes give equal lines.
std::uint64_t Fnv1a(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Writes one line per regular file: absolute path, byte count and hex hash. std::dec switches back
// so the next line's size is not printed in hex.
void Describe(std::ostringstream& out, const fs::path& folder) {
    for (const auto& [relative, bytes] : FilesBelow(folder)) {
        out << Utf8((folder / relative).wstring()) << " " << bytes.size() << " " << std::hex << Fnv1a(bytes) << std::dec
            << "\n";
    }
}

}  // namespace

// Two calls: the first, with a null buffer, returns the needed byte count, and the second fills a
// string of exactly that size.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

fs::path SetupExe() { return FromEnvironment(L"CORVEL_SETUP_EXE"); }

fs::path Fixture(const std::wstring& folder, const std::wstring& file) {
    return FromEnvironment(L"CORVEL_SETUP_FIXTURES") / folder / file;
}

// The exe comes from the given version folder, while obs.dll is the same fixture for every
// version.
FakeObsFiles ObsFiles(const std::wstring& versionFolder) {
    return FakeObsFiles{Fixture(versionFolder, L"obs64.exe"), Fixture(L"obs_dll_x64", L"obs.dll")};
}

fs::path InstallDir() { return ProgramFilesDir() / L"Tandrel"; }
fs::path Uninstaller() { return InstallDir() / L"Tandrel_Uninstall.exe"; }
fs::path StandardObsRoot() { return fs::path(L"C:\\OBS Studio 32"); }
fs::path PortableObsRoot() { return fs::path(L"C:\\PortableApps\\OBS"); }

// An error ends the walk quietly, so a missing folder gives an empty list and adds no lines to
// MachineState. Sorting the pairs puts files in relative-path order, whatever order the directory
// walk returns them in.
std::vector<std::pair<fs::path, std::string>> FilesBelow(const fs::path& folder) {
    std::vector<std::pair<fs::path, std::string>> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            files.emplace_back(fs::relative(it->path(), folder), ReadWholeFile(it->path()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Lists every entry under Backups, files included, in full-path order; a missing Backups folder
// gives an empty list.
std::vector<fs::path> BackupFolders() {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(InstallDir() / L"Backups", error), end; !error && it != end; it.increment(error)) {
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::wstring RegistryState() {
    std::wstring state;
    // A missing key still gets its header line marked missing, so a key that disappears changes
    // the text. Value names are sorted, which is why the expected dumps list values alphabetically
    // rather than in writing order.
    for (const wchar_t* key : {kProductKey, kUninstallEntryKey}) {
        state += std::wstring(L"[") + key + (MachineKeyExists(key) ? L"]\n" : L"] missing\n");
        std::vector<std::wstring> names = MachineValueNames(key);
        std::sort(names.begin(), names.end());
        for (const std::wstring& name : names) {
            state += name + L"=" + ReadMachineString(key, name) + L"\n";
        }
    }
    return state;
}

std::string MachineState() {
    std::ostringstream out;
    Describe(out, InstallDir());
    Describe(out, CommonFilesDir() / L"VST3");
    Describe(out, ProgramDataDir() / L"obs-studio");
    Describe(out, StandardObsRoot());
    Describe(out, PortableObsRoot());
    out << Utf8(RegistryState());
    return out.str();
}

// Drops each line whose text begins with the folder's path, for example the backup folder a failed
// run left, so the rest can be compared with a snapshot taken before that run.
std::string MachineStateWithout(const fs::path& folder) {
    const std::string prefix = Utf8(folder.wstring());
    std::string filtered;
    std::istringstream lines(MachineState());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) filtered += line + "\n";
    }
    return filtered;
}

// Returns an empty string when Install is disabled or no box appears within three minutes;
// ADD_FAILURE records the failure without ending the test, so the caller's comparison also fails.
std::wstring SetupSession::installAndAnswer() {
    if (!window->clickInstall()) {
        ADD_FAILURE() << "Install is disabled";
        return {};
    }
    const auto box = WaitForMessageBox(pid(), std::chrono::minutes(3));
    if (!box) {
        ADD_FAILURE() << "no message box after Install";
        return {};
    }
    AnswerMessageBox(*box, IDOK);
    return box->text;
}

std::optional<DWORD> SetupSession::close() {
    window->clickClose();
    return program->waitForExit();
}

// The window is found through the process id, and the status after the first detection is captured
// here, before any test action.
SetupSession LaunchSetup(const fs::path& exe) {
    SetupSession session;
    session.program = std::make_unique<RunningProgram>(exe, L"");
    session.window = std::make_unique<SetupWindow>(session.program->processId());
    session.firstStatus = session.window->waitForDetection();
    return session;
}

// ASSERT_EQ in a void function returns only from InstallOnce; the calling test goes on.
void InstallOnce() {
    SetupSession setup = LaunchSetup();
    ASSERT_EQ(setup.installAndAnswer(), kInstalledMessage);
    setup.close();
}

// After a failure Install must be enabled again for another try, and the failure status must show.
std::wstring FailedInstall(SetupSession& setup) {
    const std::wstring text = setup.installAndAnswer();
    EXPECT_EQ(setup.window->statusText(), kFailedStatus);
    EXPECT_TRUE(setup.window->installEnabled());
    return text;
}

void ExpectPayloadInstalled(const std::vector<InstallTarget>& targets) {
    for (const InstallTarget& target : targets) {
        // Builds the expected bytes from the target's data pointer and size; streaming the path
        // makes a failure name the file.
        const std::string bytes(reinterpret_cast<const char*>(target.data), static_cast<std::size_t>(target.size));
        EXPECT_TRUE(ReadWholeFile(target.destination) == bytes) << Utf8(target.destination.wstring());
    }
}

// Share mode 0 refuses every other open of the file while this handle lives; OPEN_EXISTING never
// creates the file.
ExclusiveHold::ExclusiveHold(const fs::path& file)
    : handle_(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr)) {}

// The first box counts as a question only when it has a Yes button; otherwise it is stored as the
// message and answered with OK. Only a Yes answer leads to waiting up to three minutes for a
// second, final box.
UninstallRun RunUninstaller(const fs::path& exe, int answer) {
    UninstallRun run;
    RunningProgram program(exe, L"/uninstall");
    if (auto question = WaitForMessageBox(program.processId())) {
        const bool isQuestion = GetDlgItem(question->window, IDYES) != nullptr;
        (isQuestion ? run.question : run.message) = question->text;
        AnswerMessageBox(*question, isQuestion ? answer : IDOK);
        if (isQuestion && answer == IDYES) {
            if (auto last = WaitForMessageBox(program.processId(), std::chrono::minutes(3))) {
                run.message = last->text;
                AnswerMessageBox(*last, IDOK);
            }
        }
    }
    run.exitCode = program.waitForExit();
    return run;
}

// Asserts only that wineboot finished within two minutes, not what its exit code was.
void RestartWindows() {
    const auto code = RunAndWait(L"C:\\windows\\system32\\wineboot.exe", L"-r", std::chrono::minutes(2));
    ASSERT_TRUE(code.has_value()) << "wineboot -r did not finish";
}

// Removes Setup's traces, OBS registrations, both fake OBS roots and one user key and folder, so
// detection sees only what the test itself installs.
void SetupE2E::SetUp() {
    RemoveSetupTraces();
    RemoveObsRegistrations();
    RemoveTree(StandardObsRoot());
    RemoveTree(PortableObsRoot());
    DeleteUserKey(L"Software\\Valve\\Steam");
    RemoveTree(L"C:\\Steam");
}

// Repeats the clean-up so nothing a test installed is left for the next one.
void SetupE2E::TearDown() {
    SetUp();
}

}  // namespace corvel::setup::e2e
