#include "install_records.h"

#include <windows.h>

#include <string_view>
#include <unordered_set>

#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

namespace {

constexpr DWORD kReadChunkBytes = 64 * 1024;

[[noreturn]] void ThrowRecordUnreadable(const fs::path& file, DWORD error) {
    ThrowMessage(L"Cannot read the installation record: " + file.native() + L"\r\n" + WindowsErrorText(error));
}

// Reads the whole record into `bytes`; false when it does not exist (file or folder missing).
// A record that exists but cannot be read completely must not pass for a short one: the next
// install would write the shortened list back and the uninstaller would leave files behind.
bool ReadWholeRecord(const fs::path& file, std::string& bytes) {
    win::UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return false;
        }
        ThrowRecordUnreadable(file, error);
    }
    std::string chunk(kReadChunkBytes, '\0');
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(handle.get(), chunk.data(), kReadChunkBytes, &done, nullptr)) {
            ThrowRecordUnreadable(file, GetLastError());
        }
        if (done == 0) {
            return true;
        }
        bytes.append(chunk.data(), done);
    }
}

}  // namespace

std::vector<fs::path> ReadPathList(const fs::path& file) {
    std::vector<fs::path> paths;
    std::string bytes;
    if (!ReadWholeRecord(file, bytes)) {
        return paths;
    }
    for (const std::string_view line : SplitLines(bytes)) {
        if (line.empty()) {
            continue;
        }
        // A path ends at its first NUL for Windows: such a line would name another file than
        // the one it records.
        if (line.find('\0') != std::string_view::npos) {
            ThrowRecordUnreadable(file, ERROR_INVALID_DATA);
        }
        paths.emplace_back(WideFromUtf8(line));
    }
    return paths;
}

std::string FormatPathList(const std::vector<fs::path>& paths) {
    std::string bytes;
    std::unordered_set<std::wstring> seen;
    for (const fs::path& path : paths) {
        if (!seen.insert(ToLowerCopy(path.native())).second) {
            continue;
        }
        bytes += Utf8FromWide(path.native());
        bytes += '\n';
    }
    return bytes;
}

}  // namespace corvel::setup
