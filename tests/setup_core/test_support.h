// Helpers of the Setup core tests: temporary folders inside the prefix's drive C (paths under
// Z:\ show as reparse points), the fake OBS fixture files, and real links made with the
// host's ln (wine cannot make them itself).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "setup_text.h"

namespace corvel::setup::test {

namespace fs = std::filesystem;

// A fresh folder under the user's temp folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        path_ = fs::path(base) / (L"corvel_setup_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                                  std::to_wstring(GetTickCount64()) + L"_" + std::to_wstring(++counter));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        // Read-only files would stay behind: remove_all does not delete them.
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            const DWORD attributes = GetFileAttributesW(it->path().c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                SetFileAttributesW(it->path().c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
            }
        }
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const wchar_t* relative) const { return path_ / relative; }

private:
    fs::path path_;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path.string();
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file built by tests/setup_fixtures, e.g. Fixture(L"obs64_v32/obs64.exe").
inline fs::path Fixture(const wchar_t* relative) {
    return fs::path(L"Z:" + WideFromUtf8(CORVEL_SETUP_FIXTURES_DIR)) / relative;
}

// Lays out an OBS root: bin/64bit/obs64.exe from the named exe fixture folder and
// bin/64bit/obs.dll from the named dll fixture folder (empty name: left out).
inline void MakeObsRoot(const fs::path& root, const wchar_t* exeFixture = L"obs64_v32",
                        const wchar_t* dllFixture = L"obs_dll_x64") {
    const fs::path bin = root / L"bin" / L"64bit";
    fs::create_directories(bin);
    if (exeFixture != nullptr && *exeFixture != 0) {
        fs::copy_file(Fixture(exeFixture) / L"obs64.exe", bin / L"obs64.exe", fs::copy_options::overwrite_existing);
    }
    if (dllFixture != nullptr && *dllFixture != 0) {
        fs::copy_file(Fixture(dllFixture) / L"obs.dll", bin / L"obs.dll", fs::copy_options::overwrite_existing);
    }
}

// The host path of a Windows path (wine's own conversion).
inline std::string UnixPathOf(const fs::path& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return {};
    }
    char* unixPath = convert(path.c_str());
    if (unixPath == nullptr) {
        return {};
    }
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// Runs a host program (wine starts it detached) and waits for `done` to hold.
inline bool RunHostUntil(const wchar_t* program, std::wstring command, const std::function<bool()>& done) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 100; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Makes `link` a host symbolic link to the folder `target` (both inside drive C), which
// wine shows as a reparse point. Returns false when that is not possible here.
inline bool MakeFolderLink(const fs::path& target, const fs::path& link) {
    const std::string unixTarget = UnixPathOf(target);
    const std::string unixLink = UnixPathOf(link);
    if (unixTarget.empty() || unixLink.empty()) {
        return false;
    }
    return RunHostUntil(L"Z:\\bin\\ln",
                        L"/bin/ln -sfn \"" + WideFromUtf8(unixTarget) + L"\" \"" + WideFromUtf8(unixLink) + L"\"",
                        [&] {
                            const DWORD attributes = GetFileAttributesW(link.c_str());
                            return attributes != INVALID_FILE_ATTRIBUTES &&
                                   (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                        });
}

// Removes a link made by MakeFolderLink (the target stays). Do it before the folder that
// holds it is removed: the library's recursive removal does not stop at such a link.
inline void RemoveFolderLink(const fs::path& link) {
    const std::string unixLink = UnixPathOf(link);
    RunHostUntil(L"Z:\\bin\\rm", L"/bin/rm -f \"" + WideFromUtf8(unixLink) + L"\"",
                 [&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// The message of the std::exception a call raises ("" when it raises none).
inline std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

inline std::string Utf8(const std::wstring& text) {
    return Utf8FromWide(text);
}

}  // namespace corvel::setup::test
