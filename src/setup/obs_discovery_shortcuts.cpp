// Discovery source: start-menu and desktop shortcuts that launch obs64.exe.
#include "obs_discovery.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>

#include "com_owners.h"
#include "obs_candidate.h"
#include "setup_fs.h"
#include "setup_paths.h"
#include "setup_text.h"

namespace corvel::setup {

namespace {

// Buffer size in characters for a shortcut's target and its arguments.
constexpr DWORD kLinkTextUnits = 32768;
// ScanShortcuts returns without reading any folder whose depth exceeds this value.
constexpr std::int32_t kDeepestShortcutLevel = 4;

// Whether the entry itself (links not followed) is a symbolic link. Junctions are not.
bool IsSymbolicLink(const fs::path& path) {
    // When the reparse-point attribute is set, FindFirstFileW reports the reparse tag in
    // dwReserved0. An entry that cannot be found counts as not a link.
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// Loads one .lnk file through the shell link object. Its target becomes a candidate only when the
// file name is obs64.exe in any case, flagged portable by the shortcut's arguments and never as
// running.
void ScanShortcutFile(const fs::path& link) {
    ComRef<IShellLinkW> shellLink;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.putVoid()))) {
        return;
    }
    ComRef<IPersistFile> persistFile;
    if (FAILED(shellLink->QueryInterface(IID_IPersistFile, persistFile.putVoid())) ||
        FAILED(persistFile->Load(link.c_str(), STGM_READ))) {
        return;
    }
    std::wstring target(kLinkTextUnits, L'\0');
    std::wstring arguments(kLinkTextUnits, L'\0');
    // SLGP_RAWPATH returns the stored path without expanding environment strings. The return
    // values of GetPath and GetArguments are not checked, so a failed read leaves the zero-filled
    // buffer, and the empty target fails the name test.
    shellLink->GetPath(target.data(), static_cast<int>(kLinkTextUnits), nullptr, SLGP_RAWPATH);
    shellLink->GetArguments(arguments.data(), static_cast<int>(kLinkTextUnits));
    // Building from c_str cuts at the first NUL, dropping the buffer's padding.
    const fs::path targetPath(std::wstring(target.c_str()));
    if (ToLowerCopy(FileNameOf(targetPath)) == L"obs64.exe") {
        AddObsCandidate(targetPath, HasPortableSwitch(arguments.c_str()), false);
    }
}

}  // namespace

void ScanShortcuts(const fs::path& folder, std::int32_t depth) {
    if (depth > kDeepestShortcutLevel) {
        return;
    }
    std::error_code error;
    // With skip_permission_denied, unreadable subfolders do not stop the walk. Failing to open
    // this folder itself ends the scan quietly.
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return;  // missing, not a folder or not readable: no entries
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            // Once the folder is open, an iteration error is raised instead of being ignored.
            throw fs::filesystem_error("directory_iterator::operator++", folder, error);
        }
        const fs::path entry = it->path();
        // Symbolic links are skipped, so they cannot lead the walk elsewhere. Junctions are still
        // entered, bounded only by the depth limit.
        if (IsSymbolicLink(entry)) {
            continue;
        }
        if (IsFolder(entry)) {
            ScanShortcuts(entry, depth + 1);
            continue;
        }
        // Only .lnk files whose stem contains "obs" in any case are opened, for example "OBS
        // Studio.lnk".
        if (ToLowerCopy(entry.extension().native()) != L".lnk" ||
            ToLowerCopy(entry.stem().native()).find(L"obs") == std::wstring::npos) {
            continue;
        }
        ScanShortcutFile(entry);
    }
    if (error) {
        throw fs::filesystem_error("directory_iterator::operator++", folder, error);
    }
}

}  // namespace corvel::setup
