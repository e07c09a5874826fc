/*
 * Formats the text for the OBS combo box, the selection label and the install locations, and keeps
 * those controls in step with detection. RefreshDetection runs detection, refills the combo from
 * installations and selects the first entry. UpdateSelectionView then recomputes the plan and
 * resolves the payload targets. Any exception there clears the locations, disables Install and
 * shows the error text.
 */
#include "selection_view.h"

#include <windows.h>

#include <exception>
#include <utility>
#include <vector>

#include "error_display.h"
#include "obs_discovery.h"
#include "payload.h"
#include "window_state.h"

namespace corvel::setup {

std::wstring ComboItemText(const ObsInstallation& installation) {
    // An empty version reads as, for example, "OBS (version unknown) - C:\OBS".
    const std::wstring version = installation.versionText.empty() ? L"(version unknown)" : installation.versionText;
    return L"OBS " + version + L" - " + installation.root.wstring();
}

std::wstring ModeText(bool portable) {
    return portable ? L"  |  Portable mode" : L"  |  Standard installation";
}

std::wstring ObsLabelText(const ObsInstallation& selection) {
    // Unlike the combo text, the label uses versionText as is, even when it is empty.
    return L"OBS " + selection.versionText + ModeText(selection.portable) + L"\r\n" + selection.root.wstring();
}

std::wstring LocationsText(const InstallPlan& plan) {
    return L"VST3: " + plan.vst3Bundle.wstring() + L"\r\nOBS: " + plan.obsModule.wstring() +
           L"\r\nOBS data: " + plan.obsData.wstring();
}

void RefreshDetection() {
    SetStatusText(kStatusDetecting);
    // The combo box shows the list of the last completed detection; a detection that fails
    // part-way must not leave another list behind it, or Install would serve an entry other
    // than the one shown.
    std::vector<ObsInstallation> shown = installations;
    try {
        DetectObsInstallations();
    } catch (...) {
        installations = std::move(shown);
        throw;
    }
    // The combo is cleared only after detection succeeds, so a failure leaves the old list shown.
    SendMessageW(obsCombo, CB_RESETCONTENT, 0, 0);
    for (const ObsInstallation& installation : installations) {
        const std::wstring text = ComboItemText(installation);
        SendMessageW(obsCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // With an empty list nothing is selected, and UpdateSelectionView disables the portable
    // checkbox.
    if (!installations.empty()) {
        SendMessageW(obsCombo, CB_SETCURSEL, 0, 0);
    }
    // Passing true copies the selected entry's portable flag into the checkbox.
    UpdateSelectionView(true);
}

void UpdateSelectionView(bool sync) {
    const int index = static_cast<int>(SendMessageW(obsCombo, CB_GETCURSEL, 0, 0));
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < installations.size();
    // Without sync, the user's checkbox choice is kept.
    if (valid && sync) {
        SendMessageW(portableCheckbox, BM_SETCHECK,
                     installations[static_cast<std::size_t>(index)].portable ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    EnableWindow(portableCheckbox, valid ? TRUE : FALSE);
    try {
        const ObsInstallation selection = SelectedInstallation();
        const InstallPlan plan = ComputeInstallPlan();
        (void)ResolvePayloadTargets(plan);
        SetWindowTextW(obsInfoLabel, ObsLabelText(selection).c_str());
        SetWindowTextW(locationsEdit, LocationsText(plan).c_str());
        // Install stays disabled after an install has completed.
        EnableWindow(installButton, installCompleted ? FALSE : TRUE);
        SetStatusText(kStatusReady);
    } catch (const std::exception& error) {
        SetWindowTextW(obsInfoLabel, ExceptionText(error).c_str());
        SetWindowTextW(locationsEdit, kLocationsNone);
        EnableWindow(installButton, FALSE);
        SetStatusText(kStatusNoSelection);
    }
}

}  // namespace corvel::setup
