// State the window, the selection view, the install plan and the install flow share.
#pragma once

#include <windows.h>

#include <string>

#include "obs_candidate.h"

namespace corvel::setup {

// Control ids the shared state relies on.
inline constexpr int kIdObsCombo = 101;
inline constexpr int kIdPortableCheckbox = 103;
inline constexpr int kIdInstall = 104;

inline constexpr wchar_t kObsNotFoundMessage[] =
    L"OBS Studio was not found. Start OBS once, return here and click Detect again. No folder "
    L"selection is needed.";

// Set while the window handles WM_CREATE; null before. UI thread only.
extern HWND mainWindow;
extern HWND obsCombo;
extern HWND obsInfoLabel;
extern HWND portableCheckbox;
extern HWND locationsEdit;
extern HWND statusEdit;
extern HWND installButton;

// Set by a committed install, never cleared.
extern bool installCompleted;

// Shows the text in statusEdit and paints it at once.
void SetStatusText(const std::wstring& text);

// A copy of the combo box's selected installation with `portable` taken from the check box.
// Raises kObsNotFoundMessage when nothing valid is selected.
ObsInstallation SelectedInstallation();

}  // namespace corvel::setup
