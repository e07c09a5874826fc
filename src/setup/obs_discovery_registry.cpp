// Discovery source: the uninstall entries, OBS Studio's own key and App Paths.
#include "obs_discovery.h"

#include <windows.h>

#include "obs_candidate.h"
#include "registry.h"
#include "setup_text.h"

namespace corvel::setup {

namespace {

// Subkey name buffer in characters. A longer name makes RegEnumKeyExW fail for that index, and the
// entry is skipped.
constexpr DWORD kSubkeyNameUnits = 512;
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kObsStudioKey[] = L"SOFTWARE\\OBS Studio";
constexpr wchar_t kObsAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\obs64.exe";

// Scans one hive in one registry view. Each uninstall entry whose DisplayName is "OBS Studio", or
// starts with "OBS Studio " in any case, offers its InstallLocation and the executable in its
// DisplayIcon. After the enumeration, the value named "Default" of OBS Studio's key and the App
// Paths default value are offered.
void ScanUninstallView(HKEY hive, REGSAM view) {
    {
        UniqueRegKey uninstall;
        if (RegOpenKeyExW(hive, kUninstallRoot, 0, KEY_ENUMERATE_SUB_KEYS | view, uninstall.put()) != ERROR_SUCCESS) {
            return;
        }
        for (DWORD index = 0;; ++index) {
            wchar_t name[kSubkeyNameUnits] = {};
            DWORD nameUnits = kSubkeyNameUnits;
            const LSTATUS status =
                RegEnumKeyExW(uninstall.get(), index, name, &nameUnits, nullptr, nullptr, nullptr, nullptr);
            // Only ERROR_NO_MORE_ITEMS ends the walk. Any other failing index is skipped and the
            // next index is tried.
            if (status == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status != ERROR_SUCCESS) {
                continue;
            }
            const std::wstring subkey = std::wstring(kUninstallRoot) + L"\\" + name;
            const std::wstring displayName = ToLowerCopy(ReadRegString(hive, subkey, L"DisplayName", view));
            // The prefix test needs the trailing space. For example, "obs studio extra" matches,
            // while "obs studiox" is rejected.
            if (displayName != L"obs studio" && displayName.rfind(L"obs studio ", 0) != 0) {
                continue;
            }
            // ReadRegString gives "" for a missing value, so empty paths can reach AddObsCandidate
            // here and below.
            AddObsCandidate(ReadRegString(hive, subkey, L"InstallLocation", view), false, false);
            AddObsCandidate(ExecutablePathFromCommand(ReadRegString(hive, subkey, L"DisplayIcon", view)), false,
                            false);
        }
    }
    AddObsCandidate(ReadRegString(hive, kObsStudioKey, L"Default", view), false, false);
    // A null value name reads the App Paths key's unnamed default value.
    AddObsCandidate(ExecutablePathFromCommand(ReadRegString(hive, kObsAppPathsKey, nullptr, view)), false, false);
}

}  // namespace

// A quoted command yields the text between the first two quotes, and an unclosed quote yields an
// empty path. Otherwise the path runs through the first ".exe" in any case. For example,
// C:\OBS\bin\obs64.exe,0 gives C:\OBS\bin\obs64.exe, and text with no ".exe" gives an empty path.
fs::path ExecutablePathFromCommand(const std::wstring& command) {
    if (command.empty()) {
        return {};
    }
    if (command.front() == L'"') {
        const std::size_t close = command.find(L'"', 1);
        if (close == std::wstring::npos) {
            return {};
        }
        return fs::path(command.substr(1, close - 1));
    }
    const std::size_t exe = ToLowerCopy(command).find(L".exe");
    if (exe == std::wstring::npos) {
        return {};
    }
    return fs::path(command.substr(0, exe + 4));
}

// Covers all four hive and view combinations: HKLM 64-bit, HKLM 32-bit, HKCU 64-bit, HKCU 32-bit.
void ScanUninstallRegistry() {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY)}) {
            ScanUninstallView(hive, view);
        }
    }
}

}  // namespace corvel::setup
