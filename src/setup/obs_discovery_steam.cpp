// Discovery source: Steam's own folder and the libraries of its library list.
#include "obs_discovery.h"

#include <windows.h>

#include <string_view>

#include "obs_candidate.h"
#include "registry.h"
#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

namespace {

constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";
constexpr wchar_t kSteamObsFolder[] = L"steamapps/common/OBS Studio";
// The quoted key searched for in each line, quotes included.
constexpr std::string_view kVdfPathKey = "\"path\"";

}  // namespace

// Reads the whole file as bytes; a file that cannot be opened gives an empty list. For each line
// containing "path", the value runs from the next quote after the key to the line's last quote.
// For example, "path" "D:\\Lib" gives D:\\Lib, with backslash escapes kept as written, then
// converted from UTF-8.
std::vector<fs::path> ReadSteamLibraryPaths(const fs::path& libraryFoldersVdf) {
    std::vector<fs::path> libraries;
    std::string bytes;
    {
        win::UniqueHandle file(CreateFileW(libraryFoldersVdf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            return libraries;
        }
        char chunk[4096];
        DWORD done = 0;
        // The loop stops when ReadFile fails or reads 0 bytes at end of file.
        while (ReadFile(file.get(), chunk, sizeof(chunk), &done, nullptr) && done > 0) {
            bytes.append(chunk, done);
        }
    }
    for (const std::string_view line : SplitLines(bytes)) {
        if (line.size() < kVdfPathKey.size()) {
            continue;
        }
        const std::size_t key = line.find(kVdfPathKey);
        if (key == std::string_view::npos) {
            continue;
        }
        const std::size_t open = line.find('"', key + kVdfPathKey.size());
        // The value ends at the last quote on the line, so quotes inside the value stay part of
        // it.
        const std::size_t close = line.rfind('"');
        if (open == std::string_view::npos || close <= open) {
            continue;
        }
        const std::string_view value = line.substr(open + 1, close - open - 1);
        if (value.empty()) {
            continue;  // an empty value names no library; joined, it would be a relative path
        }
        libraries.emplace_back(WideFromUtf8(value));
    }
    return libraries;
}

void ScanSteamLibraries() {
    // SteamPath is read only from HKCU, in the 64-bit view. Without it, no Steam folder is
    // scanned.
    const std::wstring steamPath = ReadRegString(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", KEY_WOW64_64KEY);
    if (steamPath.empty()) {
        return;
    }
    const fs::path steam(steamPath);
    // Steam's own folder is offered first, then every library listed in libraryfolders.vdf.
    AddObsCandidate(steam / kSteamObsFolder, false, false);
    for (const fs::path& library : ReadSteamLibraryPaths(steam / L"steamapps/libraryfolders.vdf")) {
        AddObsCandidate(library / kSteamObsFolder, false, false);
    }
}

}  // namespace corvel::setup
