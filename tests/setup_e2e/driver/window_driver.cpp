#include "window_driver.h"

#include <stdexcept>
#include <thread>

#include "main_window.h"  // the window's class name and control ids

namespace corvel::setup::driver {

namespace {

constexpr UINT kSendTimeoutMs = 5000;
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr std::size_t kSetupControlCount = 12;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return out;
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) {
        return TRUE;
    }
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    if (std::wstring_view(name) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
        throw std::runtime_error("the window did not answer message " + std::to_string(message));
    }
    return static_cast<LRESULT>(result);
}

}  // namespace

void SleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

RunningProgram::RunningProgram(const fs::path& exe, const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // wine on a heavily loaded machine sometimes fails a start with an internal error (1359);
    // a second start a moment later succeeds.
    constexpr int kStartAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) {
            throw std::runtime_error("cannot start " + Narrow(exe.wstring()) + ": error " + std::to_string(error));
        }
        SleepFor(std::chrono::milliseconds(1000));
    }
    corvel::win::UniqueHandle thread(info.hThread);
    process_.reset(info.hProcess);
    processId_ = info.dwProcessId;
}

RunningProgram::~RunningProgram() {
    if (running()) {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 10000);
    }
}

bool RunningProgram::running() const {
    return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> RunningProgram::waitForExit(std::chrono::milliseconds wait) const {
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

bool LoadLibraryInto(DWORD processId, const fs::path& dll) {
    win::UniqueHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
    if (!process) {
        return false;
    }
    const std::wstring& path = dll.native();
    const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process.get(), nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) {
        return false;
    }
    bool loaded = false;
    // kernel32 lies at the same address in every process of the session.
    const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    if (WriteProcessMemory(process.get(), remote, path.c_str(), bytes, nullptr)) {
        win::UniqueHandle thread(CreateRemoteThread(process.get(), nullptr, 0, loadLibrary, remote, 0, nullptr));
        DWORD module = 0;  // the low half of the module handle: 0 when the load failed
        loaded = thread && WaitForSingleObject(thread.get(), 30000) == WAIT_OBJECT_0 &&
                 GetExitCodeThread(thread.get(), &module) && module != 0;
    }
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return loaded;
}

std::optional<DWORD> RunAndWait(const fs::path& exe, const std::wstring& arguments, std::chrono::milliseconds wait) {
    RunningProgram program(exe, arguments);
    return program.waitForExit(wait);
}

HWND FindProcessWindow(DWORD processId, const wchar_t* className) {
    WindowSearch search{processId, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForProcessWindow(DWORD processId, const wchar_t* className, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (HWND window = FindProcessWindow(processId, className)) {
            return window;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return nullptr;
        }
        SleepFor(50ms);
    }
}

std::optional<MessageBoxView> WaitForMessageBox(DWORD processId, std::chrono::milliseconds wait) {
    HWND box = WaitForProcessWindow(processId, L"#32770", wait);
    if (box == nullptr) {
        return std::nullopt;
    }
    // The static text may be filled in just after the box appears, and a thread that has just
    // finished a long install answers only once the box's own loop runs.
    MessageBoxView view{box, {}};
    for (int attempt = 0; attempt < 200 && view.text.empty(); ++attempt) {
        if (HWND text = GetDlgItem(box, kMessageBoxTextId)) {
            view.text = WindowTextIfAnswering(text).value_or(std::wstring());
        }
        if (view.text.empty()) {
            SleepFor(50ms);
        }
    }
    return view;
}

void AnswerMessageBox(const MessageBoxView& box, int buttonId) {
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box.window, buttonId)));
    for (int attempt = 0; attempt < 200 && IsWindow(box.window); ++attempt) {
        SleepFor(25ms);
    }
}

std::wstring WindowText(HWND window) {
    const auto length = static_cast<std::size_t>(SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    const auto copied = static_cast<std::size_t>(
        SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(copied, length));
    return text;
}

std::optional<std::wstring> WindowTextIfAnswering(HWND window) {
    try {
        return WindowText(window);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

SetupWindow::SetupWindow(DWORD processId, std::chrono::milliseconds wait) {
    window_ = WaitForProcessWindow(processId, kSetupWindowClass, wait);
    if (window_ == nullptr) {
        throw std::runtime_error("the Setup window did not appear");
    }
    for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        controls_.push_back(child);
    }
    if (controls_.size() != kSetupControlCount) {
        throw std::runtime_error("the Setup window has " + std::to_string(controls_.size()) + " controls");
    }
}

std::wstring SetupWindow::statusText() const {
    return WindowText(control(kStatusIndex));
}

std::optional<std::wstring> SetupWindow::statusTextIfAnswering() const {
    return WindowTextIfAnswering(control(kStatusIndex));
}

std::wstring SetupWindow::obsLabelText() const {
    return WindowText(control(kObsLabelIndex));
}

std::wstring SetupWindow::locationsText() const {
    return WindowText(control(kLocationsIndex));
}

std::vector<std::wstring> SetupWindow::comboItems() const {
    HWND combo = control(kComboIndex);
    const auto count = SendWithTimeout(combo, CB_GETCOUNT, 0, 0);
    std::vector<std::wstring> items;
    for (LRESULT i = 0; i < count; ++i) {
        const auto length = static_cast<std::size_t>(SendWithTimeout(combo, CB_GETLBTEXTLEN, i, 0));
        std::wstring text(length + 1, L'\0');
        SendWithTimeout(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        items.push_back(text);
    }
    return items;
}

int SetupWindow::comboSelection() const {
    return static_cast<int>(SendWithTimeout(control(kComboIndex), CB_GETCURSEL, 0, 0));
}

bool SetupWindow::portableChecked() const {
    return SendWithTimeout(control(kPortableIndex), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool SetupWindow::portableEnabled() const {
    return IsWindowEnabled(control(kPortableIndex)) != FALSE;
}

bool SetupWindow::installEnabled() const {
    return IsWindowEnabled(control(kInstallIndex)) != FALSE;
}

std::wstring SetupWindow::waitForDetection(std::chrono::milliseconds wait) const {
    return waitForStatus([](const std::wstring& text) { return !text.empty() && text != L"Detecting OBS Studio..."; },
                         wait);
}

void SetupWindow::selectObs(int index) const {
    SendWithTimeout(control(kComboIndex), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendWithTimeout(window_, WM_COMMAND, MAKEWPARAM(kIdObsCombo, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(control(kComboIndex)));
}

void SetupWindow::clickPortable() const {
    const bool checked = portableChecked();
    SendWithTimeout(control(kPortableIndex), BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    SendWithTimeout(window_, WM_COMMAND, MAKEWPARAM(kIdPortableCheckbox, BN_CLICKED),
                    reinterpret_cast<LPARAM>(control(kPortableIndex)));
}

void SetupWindow::clickDetectAgain() const {
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdDetectAgain, BN_CLICKED),
                 reinterpret_cast<LPARAM>(control(kDetectIndex)));
}

bool SetupWindow::clickInstall() const {
    // A person cannot click a disabled button.
    if (!installEnabled()) {
        return false;
    }
    PostMessageW(control(kInstallIndex), BM_CLICK, 0, 0);
    return true;
}

void SetupWindow::postCommand(int controlId) const {
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), 0);
}

void SetupWindow::clickClose() const {
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(kIdClose, BN_CLICKED), reinterpret_cast<LPARAM>(control(kCloseIndex)));
}

}  // namespace corvel::setup::driver
