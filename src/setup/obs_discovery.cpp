#include "obs_discovery.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <wbemidl.h>

#include <string_view>
#include <system_error>
#include <utility>

#include "obs_candidate.h"
#include "registry.h"
#include "setup_fs.h"
#include "setup_paths.h"
#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

bool obsRunning = false;

namespace {

constexpr DWORD kImagePathUnits = 32768;
constexpr DWORD kLinkTextUnits = 32768;
constexpr DWORD kSubkeyNameUnits = 512;
constexpr long kWmiTimeoutMs = 1500;
constexpr std::int32_t kDeepestShortcutLevel = 4;
constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kObsStudioKey[] = L"SOFTWARE\\OBS Studio";
constexpr wchar_t kObsAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\obs64.exe";
constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";
constexpr wchar_t kSteamObsFolder[] = L"steamapps/common/OBS Studio";
constexpr std::string_view kVdfPathKey = "\"path\"";

// Owns one COM interface pointer.
template <typename T>
class ComRef {
public:
    ComRef() noexcept = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    T** put() noexcept { reset(); return &pointer_; }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }
    void reset() noexcept {
        if (pointer_ != nullptr) {
            std::exchange(pointer_, nullptr)->Release();
        }
    }

private:
    T* pointer_ = nullptr;
};

// Owns a BSTR.
class OwnedBstr {
public:
    explicit OwnedBstr(const std::wstring& text) : value_(SysAllocString(text.c_str())) {}
    ~OwnedBstr() { SysFreeString(value_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR get() const noexcept { return value_; }

private:
    BSTR value_;
};

// Owns a VARIANT.
struct OwnedVariant {
    VARIANT value;
    OwnedVariant() noexcept { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
};

// Whether the entry itself (links not followed) is a symbolic link. Junctions are not.
bool IsSymbolicLink(const fs::path& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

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
    shellLink->GetPath(target.data(), static_cast<int>(kLinkTextUnits), nullptr, SLGP_RAWPATH);
    shellLink->GetArguments(arguments.data(), static_cast<int>(kLinkTextUnits));
    const fs::path targetPath(std::wstring(target.c_str()));
    if (ToLowerCopy(FileNameOf(targetPath)) == L"obs64.exe") {
        AddObsCandidate(targetPath, HasPortableSwitch(arguments.c_str()), false);
    }
}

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
            if (status == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (status != ERROR_SUCCESS) {
                continue;
            }
            const std::wstring subkey = std::wstring(kUninstallRoot) + L"\\" + name;
            const std::wstring displayName = ToLowerCopy(ReadRegString(hive, subkey, L"DisplayName", view));
            if (displayName != L"obs studio" && displayName.rfind(L"obs studio ", 0) != 0) {
                continue;
            }
            AddObsCandidate(ReadRegString(hive, subkey, L"InstallLocation", view), false, false);
            AddObsCandidate(ExecutablePathFromCommand(ReadRegString(hive, subkey, L"DisplayIcon", view)), false,
                            false);
        }
    }
    AddObsCandidate(ReadRegString(hive, kObsStudioKey, L"Default", view), false, false);
    AddObsCandidate(ExecutablePathFromCommand(ReadRegString(hive, kObsAppPathsKey, nullptr, view)), false, false);
}

}  // namespace

std::wstring QueryProcessCommandLine(std::uint32_t processId) {
    ComRef<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.putVoid()))) {
        return {};
    }
    ComRef<IWbemServices> services;
    const OwnedBstr wmiNamespace(L"ROOT\\CIMV2");
    if (FAILED(locator->ConnectServer(wmiNamespace.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.put()))) {
        return {};
    }
    CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    const OwnedBstr language(L"WQL");
    const OwnedBstr query(L"SELECT CommandLine FROM Win32_Process WHERE ProcessId=" + std::to_wstring(processId));
    ComRef<IEnumWbemClassObject> enumerator;
    if (FAILED(services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, enumerator.put()))) {
        return {};
    }
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    if (FAILED(enumerator->Next(kWmiTimeoutMs, 1, object.put(), &returned)) || returned == 0 ||
        object.get() == nullptr) {
        return {};
    }
    OwnedVariant value;
    if (FAILED(object->Get(L"CommandLine", 0, &value.value, nullptr, nullptr)) || value.value.vt != VT_BSTR ||
        value.value.bstrVal == nullptr) {
        return {};
    }
    return std::wstring(value.value.bstrVal, SysStringLen(value.value.bstrVal));
}

bool HasPortableSwitch(const std::wstring& arguments) {
    const std::wstring commandLine = L"obs64.exe " + arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(commandLine.c_str(), &count);
    if (words == nullptr) {
        return false;
    }
    bool found = false;
    for (int i = 1; i < count; ++i) {
        const std::wstring word = ToLowerCopy(words[i]);
        if (word == L"--portable" || word == L"-p") {
            found = true;
        }
    }
    LocalFree(words);
    return found;
}

void ScanRunningObs() {
    win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (ToLowerCopy(entry.szExeFile) != L"obs64.exe") {
            continue;
        }
        obsRunning = true;
        win::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) {
            continue;
        }
        std::wstring image(kImagePathUnits, L'\0');
        DWORD units = kImagePathUnits;
        if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &units)) {
            continue;
        }
        image.resize(units);
        const bool portable = HasPortableSwitch(QueryProcessCommandLine(entry.th32ProcessID));
        AddObsCandidate(fs::path(image), portable, true);
    }
}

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

void ScanUninstallRegistry() {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY)}) {
            ScanUninstallView(hive, view);
        }
    }
}

void ScanShortcuts(const fs::path& folder, std::int32_t depth) {
    if (depth > kDeepestShortcutLevel) {
        return;
    }
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) {
        return;  // missing, not a folder or not readable: no entries
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            throw fs::filesystem_error("directory_iterator::operator++", folder, error);
        }
        const fs::path entry = it->path();
        if (IsSymbolicLink(entry)) {
            continue;
        }
        if (IsFolder(entry)) {
            ScanShortcuts(entry, depth + 1);
            continue;
        }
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
    const std::wstring steamPath = ReadRegString(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", KEY_WOW64_64KEY);
    if (steamPath.empty()) {
        return;
    }
    const fs::path steam(steamPath);
    AddObsCandidate(steam / kSteamObsFolder, false, false);
    for (const fs::path& library : ReadSteamLibraryPaths(steam / L"steamapps/libraryfolders.vdf")) {
        AddObsCandidate(library / kSteamObsFolder, false, false);
    }
}

void DetectObsInstallations() {
    installations.clear();
    obsRunning = false;
    ScanRunningObs();
    ScanUninstallRegistry();
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFilesX64, &FOLDERID_ProgramFilesX86}) {
        AddObsCandidate(KnownFolderPath(*id) / L"obs-studio", false, false);
    }
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_CommonPrograms, &FOLDERID_Programs, &FOLDERID_PublicDesktop, &FOLDERID_Desktop}) {
        ScanShortcuts(KnownFolderPath(*id), 0);
    }
    ScanSteamLibraries();
    const fs::path setupFolder = ParentPathOf(SetupExePath());
    AddObsCandidate(setupFolder, false, false);
    AddObsCandidate(setupFolder / L"obs-studio", false, false);
}

}  // namespace corvel::setup
