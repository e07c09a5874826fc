// Discovery source: running obs64.exe processes, their command lines read through WMI.
#include "obs_discovery.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <wbemidl.h>

#include "com_owners.h"
#include "obs_candidate.h"
#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

namespace {

// Buffer size in wide characters for the image path. QueryFullProcessImageNameW receives this size
// and writes back how many characters it used.
constexpr DWORD kImagePathUnits = 32768;
// How long Next waits for the first query row, in milliseconds.
constexpr long kWmiTimeoutMs = 1500;

}  // namespace

// Asks WMI for one process's command line in a chain of steps: locator, connection to ROOT\CIMV2,
// query, first row, CommandLine property. Any failed step returns an empty string. Without COM
// initialized on the thread, CoCreateInstance fails and the result is also empty.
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
    // Sets call-level authentication with impersonation on the services proxy before querying. Its
    // return value is not checked.
    CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    const OwnedBstr language(L"WQL");
    // The query is built from the numeric id. For example, id 4812 gives "SELECT CommandLine FROM
    // Win32_Process WHERE ProcessId=4812".
    const OwnedBstr query(L"SELECT CommandLine FROM Win32_Process WHERE ProcessId=" + std::to_wstring(processId));
    ComRef<IEnumWbemClassObject> enumerator;
    if (FAILED(services->ExecQuery(language.get(), query.get(), WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                   nullptr, enumerator.put()))) {
        return {};
    }
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    // Only one row is read. A process that exited after the snapshot yields no row and an empty
    // string.
    if (FAILED(enumerator->Next(kWmiTimeoutMs, 1, object.put(), &returned)) || returned == 0 ||
        object.get() == nullptr) {
        return {};
    }
    OwnedVariant value;
    if (FAILED(object->Get(L"CommandLine", 0, &value.value, nullptr, nullptr)) || value.value.vt != VT_BSTR ||
        value.value.bstrVal == nullptr) {
        return {};
    }
    // The length comes from SysStringLen, so the copy keeps the whole BSTR instead of stopping at
    // an embedded NUL.
    return std::wstring(value.value.bstrVal, SysStringLen(value.value.bstrVal));
}

// A dummy program name is put in front because CommandLineToArgvW parses its first word by
// program-name rules. The loop starts at 1 to skip that word. Matching ignores case, so
// "--Portable" or "-P" count. A full WMI command line already starts with the exe, which then sits
// at index 1 and simply fails the comparison.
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

// Walks a process snapshot. Each obs64.exe marks obsRunning and, when its image path can be read,
// becomes a candidate flagged as running. Its portable flag comes from its WMI command line.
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
        // This is set before OpenProcess, so a process that cannot be opened still counts as
        // running.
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
        // On success, units holds the characters written without the NUL, so resizing drops the
        // buffer's padding.
        image.resize(units);
        const bool portable = HasPortableSwitch(QueryProcessCommandLine(entry.th32ProcessID));
        AddObsCandidate(fs::path(image), portable, true);
    }
}

}  // namespace corvel::setup
