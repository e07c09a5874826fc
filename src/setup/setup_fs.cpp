/*
 * Wraps Win32 file calls in the std::filesystem error style: a failing call raises
 * fs::filesystem_error built from an operation name, the path or paths and the Win32 code in the
 * system category. The queries share ReadFollowedAttributes, which reads a path's attributes and,
 * for a reparse point, opens the object it leads to and reads those instead. IsAbsenceError then
 * sorts failures into "nothing there", reported as false, and every other code, which is raised.
 * CreateDirectories walks up through ParentPathOf from setup_paths; IsFolder and CopyFileOverwrite
 * report failure by return value instead of raising.
 */
#include "setup_fs.h"

#include <windows.h>

#include <system_error>

#include "setup_paths.h"
#include "win_handle.h"

namespace corvel::setup {

namespace {

// The Win32 code is kept as the error_code's value in the system category, so catch sites can read
// it back through code().value(), as CreateDirectories does for a failing parent.
[[noreturn]] void ThrowFsError(const char* operation, const fs::path& path, DWORD code) {
    throw fs::filesystem_error(operation, path, std::error_code(static_cast<int>(code), std::system_category()));
}

[[noreturn]] void ThrowFsError(const char* operation, const fs::path& from, const fs::path& to, DWORD code) {
    throw fs::filesystem_error(operation, from, to, std::error_code(static_cast<int>(code), std::system_category()));
}

// Attributes of the object a path names, links followed. Returns false with the error code
// when they cannot be read.
bool ReadFollowedAttributes(const fs::path& path, DWORD& attributes, DWORD& error) {
    attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
    }
    // A path that is not a reparse point is described fully by GetFileAttributesW, so no handle is
    // opened for it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    // A link: ask the object it leads to.
    win::UniqueHandle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        error = GetLastError();
        return false;
    }
    // CreateFileW was called without FILE_FLAG_OPEN_REPARSE_POINT, so the handle and these
    // attributes belong to the link's target; access 0 with FILE_FLAG_BACKUP_SEMANTICS lets
    // folders be opened too.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        error = GetLastError();
        return false;
    }
    attributes = info.dwFileAttributes;
    return true;
}

}  // namespace

bool IsAbsenceError(std::uint32_t code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
        return true;
    default:
        return false;
    }
}

bool PathExists(const fs::path& path) {
    DWORD attributes = 0;
    DWORD error = 0;
    if (ReadFollowedAttributes(path, attributes, error)) {
        return true;
    }
    // Only the codes IsAbsenceError lists mean false; access denied or a sharing failure raises
    // "exists" rather than passing for absence.
    if (IsAbsenceError(error)) {
        return false;
    }
    ThrowFsError("exists", path, error);
}

bool IsRegularFile(const fs::path& path) {
    DWORD attributes = 0;
    DWORD error = 0;
    if (ReadFollowedAttributes(path, attributes, error)) {
        // Any followed object without the directory bit counts as a regular file.
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    if (IsAbsenceError(error)) {
        return false;
    }
    ThrowFsError("status", path, error);
}

bool IsFolder(const fs::path& path) noexcept {
    DWORD attributes = 0;
    DWORD error = 0;
    // Every failure, absence or otherwise, gives false, which is what lets this function be
    // noexcept.
    return ReadFollowedAttributes(path, attributes, error) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateDirectories(const fs::path& folder) {
    // An existing folder ends the recursion at once; an existing non-folder at this path raises
    // with ERROR_ALREADY_EXISTS.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return;
        }
        ThrowFsError("create_directories", folder, ERROR_ALREADY_EXISTS);
    }
    const fs::path parent = ParentPathOf(folder);
    if (!parent.empty() && parent.native() != folder.native()) {
        try {
            CreateDirectories(parent);
        } catch (const fs::filesystem_error& error) {
            // A parent's failure is raised again naming this folder, with the parent's Win32 code,
            // so the message names the folder the caller asked for.
            ThrowFsError("create_directories", folder, static_cast<DWORD>(error.code().value()));
        }
    }
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        const DWORD now = GetFileAttributesW(folder.c_str());
        // Another process may create the folder between the first check and CreateDirectoryW;
        // "already exists" with a folder now there counts as success.
        if (error == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return;
        }
        ThrowFsError("create_directories", folder, error);
    }
}

void CopyFileNoOverwrite(const fs::path& from, const fs::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        ThrowFsError("copy_file", from, to, GetLastError());
    }
}

bool CopyFileOverwrite(const fs::path& from, const fs::path& to) noexcept {
    // CopyFileW refuses to replace a hidden or read-only file; the copy brings the source's
    // own attributes back. A copy that fails leaves the target as it found it, attributes
    // included: a target that still holds the right bytes then counts as restored.
    constexpr DWORD kBlocking = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    const DWORD attributes = GetFileAttributesW(to.c_str());
    // Only a file's hidden or read-only bits are lifted, and the original attributes are kept so
    // they can be put back.
    const bool lifted = attributes != INVALID_FILE_ATTRIBUTES && (attributes & kBlocking) != 0 &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        SetFileAttributesW(to.c_str(), attributes & ~kBlocking) != FALSE;
    if (CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE) {
        return true;
    }
    // Restores the lifted bits only after a failed copy; a successful copy has already taken the
    // source's attributes.
    if (lifted) {
        SetFileAttributesW(to.c_str(), attributes);
    }
    return false;
}

bool RemoveFile(const fs::path& path) {
    if (DeleteFileW(path.c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    // An already-missing file returns false instead of raising, so deleting twice is not an error.
    if (IsAbsenceError(error)) {
        return false;
    }
    ThrowFsError("remove", path, error);
}

fs::path AbsolutePath(const fs::path& path) {
    if (path.empty()) {
        ThrowFsError("absolute", path, ERROR_INVALID_PARAMETER);
    }
    // 32768 wide characters fits the longest extended-length path; when GetFullPathNameW needs
    // more, it returns the required size, which is reported as ERROR_FILENAME_EXCED_RANGE.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size()) {
        ThrowFsError("absolute", path, length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    }
    buffer.resize(length);
    return fs::path(buffer);
}

}  // namespace corvel::setup
