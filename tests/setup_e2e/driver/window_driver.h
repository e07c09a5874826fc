// Drives a running Setup process through its window and message boxes from another process,
// the way a person would: pick a combo item, click buttons, read and answer boxes.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win_handle.h"

namespace corvel::setup::driver {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every wait of the driver ends: nothing waits for an unseen dialog for ever.
inline constexpr std::chrono::milliseconds kDefaultWait = 60s;

// A started program; the process is ended when this is destroyed while it still runs.
class RunningProgram {
public:
    RunningProgram(const fs::path& exe, const std::wstring& arguments);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    DWORD processId() const { return processId_; }
    bool running() const;
    // The exit code, or nothing when the process still runs after the wait.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds wait = kDefaultWait) const;

private:
    win::UniqueHandle process_;
    DWORD processId_ = 0;
};

// Loads a DLL into a running process (a thread of its own calls LoadLibraryW there); true
// when the DLL's initialisation succeeded.
bool LoadLibraryInto(DWORD processId, const fs::path& dll);

// Starts a program and waits for it (for tools such as wineboot).
std::optional<DWORD> RunAndWait(const fs::path& exe, const std::wstring& arguments,
                                std::chrono::milliseconds wait = kDefaultWait);

// A visible top-level window of the process with this class ("#32770" for message boxes).
HWND FindProcessWindow(DWORD processId, const wchar_t* className);
HWND WaitForProcessWindow(DWORD processId, const wchar_t* className, std::chrono::milliseconds wait = kDefaultWait);

// A message box of the process: its text and how to answer it.
struct MessageBoxView {
    HWND window = nullptr;
    std::wstring text;
};
std::optional<MessageBoxView> WaitForMessageBox(DWORD processId, std::chrono::milliseconds wait = kDefaultWait);
// Presses the box's button with this id (IDOK, IDYES, IDNO) and waits until the box is gone.
void AnswerMessageBox(const MessageBoxView& box, int buttonId);

// Text of a window of another process, read through WM_GETTEXT with a timeout.
std::wstring WindowText(HWND window);
// The same, or nothing while the window's thread does not answer (busy, or counted as hung
// because it has not asked for messages for a while).
std::optional<std::wstring> WindowTextIfAnswering(HWND window);

// The installer window of a running Setup and its controls, in creation order.
class SetupWindow {
public:
    SetupWindow(DWORD processId, std::chrono::milliseconds wait = kDefaultWait);

    HWND window() const { return window_; }
    HWND control(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    std::wstring statusText() const;
    // The status text, or nothing while Setup's thread is busy: detection and installation
    // run inside a window message and answer no other message meanwhile.
    std::optional<std::wstring> statusTextIfAnswering() const;
    std::wstring obsLabelText() const;
    std::wstring locationsText() const;
    std::vector<std::wstring> comboItems() const;
    int comboSelection() const;
    bool portableChecked() const;
    bool portableEnabled() const;
    bool installEnabled() const;

    // Waits until the first (or a requested) detection has finished.
    std::wstring waitForDetection(std::chrono::milliseconds wait = kDefaultWait) const;
    // Waits until the status text satisfies the test; returns the last text seen.
    template <typename Predicate>
    std::wstring waitForStatus(Predicate&& done, std::chrono::milliseconds wait = kDefaultWait) const;

    void selectObs(int index) const;       // CB_SETCURSEL plus CBN_SELCHANGE, as a click would
    void clickPortable() const;            // toggles the check box
    void clickDetectAgain() const;         // posted: a failure opens a box
    bool clickInstall() const;             // posted; false (nothing clicked) when Install is disabled
    void postCommand(int controlId) const; // WM_COMMAND for a control id, without the control
    void clickClose() const;

    static constexpr int kObsLabelIndex = 5;
    static constexpr int kPortableIndex = 6;
    static constexpr int kLocationsIndex = 8;
    static constexpr int kStatusIndex = 9;
    static constexpr int kInstallIndex = 10;
    static constexpr int kComboIndex = 3;
    static constexpr int kDetectIndex = 4;
    static constexpr int kCloseIndex = 11;

private:
    HWND window_ = nullptr;
    std::vector<HWND> controls_;
};

void SleepFor(std::chrono::milliseconds duration);

template <typename Predicate>
std::wstring SetupWindow::waitForStatus(Predicate&& done, std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const std::optional<std::wstring> text = statusTextIfAnswering();
        if (text && done(*text)) {
            return *text;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return text ? *text : statusText();  // a window still busy raises here
        }
        SleepFor(50ms);
    }
}

}  // namespace corvel::setup::driver
