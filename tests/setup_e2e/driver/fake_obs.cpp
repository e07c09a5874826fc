#include "fake_obs.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace corvel::setup::driver {

namespace {

constexpr wchar_t kObsUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OBS Studio";
constexpr wchar_t kObsKey[] = L"SOFTWARE\\OBS Studio";
constexpr wchar_t kPortableShortcut[] = L"OBS Studio (portable).lnk";

fs::path KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR text = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &text))) {
        throw std::runtime_error("known folder missing");
    }
    fs::path folder(text);
    CoTaskMemFree(text);
    return folder;
}

void Check(LSTATUS status, const char* what) {
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
    }
}

void WriteString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    Check(RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                          nullptr),
          "RegCreateKeyExW");
    const LSTATUS status =
        RegSetValueExW(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
    Check(status, "RegSetValueExW");
}

void CreateShortcut(const fs::path& link, const fs::path& target, const std::wstring& arguments) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* shellLink = nullptr;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&shellLink));
    if (SUCCEEDED(result)) {
        shellLink->SetPath(target.c_str());
        shellLink->SetArguments(arguments.c_str());
        IPersistFile* file = nullptr;
        result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        if (SUCCEEDED(result)) {
            result = file->Save(link.c_str(), TRUE);
            file->Release();
        }
        shellLink->Release();
    }
    if (SUCCEEDED(init)) {
        CoUninitialize();
    }
    if (FAILED(result)) {
        throw std::runtime_error("cannot create the shortcut");
    }
}

}  // namespace

void CopyOver(const fs::path& from, const fs::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy to " + to.string() + ": error " + std::to_string(GetLastError()));
    }
}

fs::path ProgramFilesDir() { return KnownFolder(FOLDERID_ProgramFilesX64); }
fs::path CommonFilesDir() { return KnownFolder(FOLDERID_ProgramFilesCommonX64); }
fs::path ProgramDataDir() { return KnownFolder(FOLDERID_ProgramData); }
fs::path CommonProgramsDir() { return KnownFolder(FOLDERID_CommonPrograms); }

void PlaceObsFiles(const fs::path& root, const FakeObsFiles& files) {
    const fs::path bin = root / L"bin" / L"64bit";
    fs::create_directories(bin);
    CopyOver(files.obs64Exe, bin / L"obs64.exe");
    CopyOver(files.obsDll, bin / L"obs.dll");
}

void InstallStandardObs(const fs::path& root, const FakeObsFiles& files) {
    PlaceObsFiles(root, files);
    const fs::path exe = root / L"bin" / L"64bit" / L"obs64.exe";
    WriteString(HKEY_LOCAL_MACHINE, kObsUninstallKey, L"DisplayName", L"OBS Studio");
    WriteString(HKEY_LOCAL_MACHINE, kObsUninstallKey, L"DisplayIcon", exe.wstring());
    WriteString(HKEY_LOCAL_MACHINE, kObsUninstallKey, L"InstallLocation", root.wstring());
    WriteString(HKEY_LOCAL_MACHINE, kObsUninstallKey, L"UninstallString", (root / L"uninstall.exe").wstring());
    WriteString(HKEY_LOCAL_MACHINE, kObsUninstallKey, L"Publisher", L"OBS Project");
    WriteString(HKEY_LOCAL_MACHINE, kObsKey, L"", root.wstring());
}

void InstallPortableObs(const fs::path& root, const FakeObsFiles& files) {
    PlaceObsFiles(root, files);
    CreateShortcut(CommonProgramsDir() / kPortableShortcut, root / L"bin" / L"64bit" / L"obs64.exe", L"--portable");
}

void RemoveObsRegistrations() {
    DeleteMachineKey(kObsUninstallKey);
    DeleteMachineKey(kObsKey);
    std::error_code ignored;
    fs::remove(CommonProgramsDir() / kPortableShortcut, ignored);
}

void RemoveTree(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void RemoveSetupTraces() {
    RemoveTree(ProgramFilesDir() / L"Tandrel");
    RemoveTree(CommonFilesDir() / L"VST3" / L"CorvelDAWBridge.vst3");
    RemoveTree(ProgramDataDir() / L"obs-studio");
    DeleteMachineKey(L"SOFTWARE\\Corvel\\Tandrel");
    DeleteMachineKey(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tandrel");
}

std::wstring ReadMachineString(const std::wstring& subkey, const std::wstring& name) {
    wchar_t buffer[4096] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                     buffer, &size) != ERROR_SUCCESS) {
        return {};
    }
    return buffer;
}

bool MachineKeyExists(const std::wstring& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

std::vector<std::wstring> MachineValueNames(const std::wstring& subkey) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384] = {};
        DWORD length = 16384;
        if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

void WriteMachineString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    WriteString(HKEY_LOCAL_MACHINE, subkey, name, value);
}

void DeleteMachineKey(const std::wstring& subkey) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, subkey.c_str());
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), KEY_WOW64_64KEY, 0);
    HKEY link = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_WOW64_64KEY, &link) ==
        ERROR_SUCCESS) {
        RegDeleteKeyW(link, L"");
        RegCloseKey(link);
    }
}

void MakeBrokenMachineKeyLink(const std::wstring& subkey) {
    DeleteMachineKey(subkey);
    HKEY link = nullptr;
    Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                          nullptr, &link, nullptr),
          "RegCreateKeyExW (link)");
    const std::wstring target = L"\\Registry\\Machine\\SOFTWARE\\Corvel-missing\\Target";
    const LSTATUS status = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                          reinterpret_cast<const BYTE*>(target.data()),
                                          static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    RegCloseKey(link);
    Check(status, "RegSetValueExW (link)");
}

void WriteUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) {
    WriteString(HKEY_CURRENT_USER, subkey, name, value);
}

void DeleteUserKey(const std::wstring& subkey) {
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey.c_str());
    RegDeleteKeyExW(HKEY_CURRENT_USER, subkey.c_str(), KEY_WOW64_64KEY, 0);
}

std::string ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvel::setup::driver
