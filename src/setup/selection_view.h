// The OBS combo box and the view of the selected installation: what will be installed where,
// or why nothing can be installed.
#pragma once

#include <string>

#include "install_plan.h"
#include "obs_candidate.h"

namespace corvel::setup {

inline constexpr wchar_t kStatusDetecting[] = L"Detecting OBS Studio...";
inline constexpr wchar_t kStatusReady[] = L"Ready. Close OBS and your DAW, then click Install.";
inline constexpr wchar_t kStatusNoSelection[] =
    L"Start OBS once, then click Detect again. Setup will find the running OBS automatically.";
inline constexpr wchar_t kLocationsNone[] =
    L"No files will be installed until a supported OBS installation is detected.";

// The texts of the view, from the selection and its plan.
std::wstring ComboItemText(const ObsInstallation& installation);
std::wstring ModeText(bool portable);
std::wstring ObsLabelText(const ObsInstallation& selection);
std::wstring LocationsText(const InstallPlan& plan);

// Detects again and refills the combo box. When the detection fails, the list in use goes
// back to the one the combo box shows, and the failure is raised.
void RefreshDetection();

// Refreshes the check box, the label, the locations, Install and the status line for the
// current selection. sync resets the check box to the detected mode first.
void UpdateSelectionView(bool sync);

}  // namespace corvel::setup
