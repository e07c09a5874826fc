/*
 * Holds the window handles and the completion flag that the setup UI shares. It also builds the
 * user's OBS choice from the combo box's current item and the portable check box.
 */
#include "window_state.h"

#include "setup_text.h"

namespace corvel::setup {

HWND mainWindow = nullptr;
HWND obsCombo = nullptr;
HWND obsInfoLabel = nullptr;
HWND portableCheckbox = nullptr;
HWND locationsEdit = nullptr;
HWND statusEdit = nullptr;
HWND installButton = nullptr;
bool installCompleted = false;

void SetStatusText(const std::wstring& text) {
    // Detection and installation run inside a window message: paint now, the loop won't.
    SetWindowTextW(statusEdit, text.c_str());
    UpdateWindow(statusEdit);
}

ObsInstallation SelectedInstallation() {
    if (obsCombo == nullptr) {
        ThrowMessage(kObsNotFoundMessage);
    }
    // CB_GETCURSEL returns CB_ERR (-1) when nothing is selected. The index is used directly as a
    // position in installations, so both bounds are checked before the copy.
    const auto index = static_cast<int>(SendMessageW(obsCombo, CB_GETCURSEL, 0, 0));
    if (index < 0 || static_cast<std::size_t>(index) >= installations.size()) {
        ThrowMessage(kObsNotFoundMessage);
    }
    ObsInstallation selection = installations[static_cast<std::size_t>(index)];
    selection.portable = SendMessageW(portableCheckbox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return selection;
}

}  // namespace corvel::setup
