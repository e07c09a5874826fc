// Shared set-up of the end-to-end tests: where Setup.exe and the fake OBS files are, a clean
// prefix for every test, and the steps a person takes in the window.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/fake_obs.h"
#include "driver/window_driver.h"
#include "payload.h"

namespace corvel::setup::e2e {

namespace fs = std::filesystem;
using namespace driver;

inline constexpr wchar_t kInstalledMessage[] =
    L"Both plug-ins were installed and their files verified.\r\n\r\n1. Restart your DAW and OBS.\r\n"
    L"2. Add Corvel DAW Bridge to your DAW master bus.\r\n3. In OBS add the source: Corvel DAW Audio.\r\n\r\n"
    L"Keep your normal hardware ASIO output in the DAW.";
inline constexpr wchar_t kInstalledStatus[] =
    L"Installed and verified. Restart your DAW and OBS. Add the OBS source: Corvel DAW Audio.";
inline constexpr wchar_t kFailedStatus[] =
    L"Installation was not completed. See the error message above; no success was recorded.";
inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\Corvel\\Tandrel";
inline constexpr wchar_t kUninstallEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tandrel";

// The built Setup.exe (CORVEL_SETUP_EXE) and a fixture file (CORVEL_SETUP_FIXTURES\<folder>\<file>).
fs::path SetupExe();
fs::path Fixture(const std::wstring& folder, const std::wstring& file);
FakeObsFiles ObsFiles(const std::wstring& versionFolder);  // e.g. L"obs64_v32"

// Fixed places of the prefix.
fs::path InstallDir();          // C:\Program Files\Tandrel
fs::path Uninstaller();         // ...\Tandrel_Uninstall.exe
fs::path StandardObsRoot();     // C:\OBS Studio 32 (registered in the uninstall registry)
fs::path PortableObsRoot();     // C:\PortableApps\OBS (found through its start-menu shortcut)

// Every file below a folder, with its bytes (relative path -> bytes).
std::vector<std::pair<fs::path, std::string>> FilesBelow(const fs::path& folder);
std::vector<fs::path> BackupFolders();  // Backups\* in name order

// The registry values of both keys, as name=value lines, for before/after comparisons.
std::wstring RegistryState();
// A picture of everything Setup may have changed: files with bytes under the install places and keys.
std::string MachineState();
// The same without the lines of the files below one folder (a failed run's backup folder).
std::string MachineStateWithout(const fs::path& folder);

// A started Setup with its window after the first detection.
struct SetupSession {
    std::unique_ptr<RunningProgram> program;
    std::unique_ptr<SetupWindow> window;
    std::wstring firstStatus;

    DWORD pid() const { return program->processId(); }
    // Clicks Install (which must be enabled), answers the box and returns its text.
    std::wstring installAndAnswer();
    // Closes the window and returns the exit code.
    std::optional<DWORD> close();
};
SetupSession LaunchSetup(const fs::path& exe = SetupExe());

// A Setup started, installed for its first entry and closed.
void InstallOnce();
// Clicks Install, expects the failure box and the window's state after a failure (the failure
// status, Install enabled for another try) and returns the box's text.
std::wstring FailedInstall(SetupSession& setup);

// Every target's file holds exactly the target's bytes.
void ExpectPayloadInstalled(const std::vector<InstallTarget>& targets);

// Holds a file open with no sharing, as a program that has it in use would.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const fs::path& file);
    bool held() const { return static_cast<bool>(handle_); }

private:
    win::UniqueHandle handle_;
};

// Runs the uninstaller with /uninstall; answers its question (IDYES/IDNO) and its last box.
struct UninstallRun {
    std::wstring question;
    std::wstring message;
    std::optional<DWORD> exitCode;
};
UninstallRun RunUninstaller(const fs::path& exe, int answer);

// "wineboot -r": what Windows does at a restart, the pending file operations included.
void RestartWindows();

// Each test starts on a machine without Setup's traces or fake OBS installs.
class SetupE2E : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

std::string Utf8(const std::wstring& text);

}  // namespace corvel::setup::e2e
