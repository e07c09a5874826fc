// Detection: every discovery source asked in its order, all adding to one list of candidates.
#include "obs_discovery.h"

#include <windows.h>
#include <shlobj.h>

#include "obs_candidate.h"
#include "setup_paths.h"
#include "setup_text.h"

namespace corvel::setup {

bool obsRunning = false;

void DetectObsInstallations() {
    // Each run starts from an empty list. Sources that come earlier fix the order in which entries
    // appear, since a repeat only merges into the first entry.
    installations.clear();
    obsRunning = false;
    ScanRunningObs();
    ScanUninstallRegistry();
    // Both Program Files folders are tried. A folder without OBS is simply dropped by
    // AddObsCandidate.
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFilesX64, &FOLDERID_ProgramFilesX86}) {
        AddObsCandidate(KnownFolderPath(*id) / L"obs-studio", false, false);
    }
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_CommonPrograms, &FOLDERID_Programs, &FOLDERID_PublicDesktop, &FOLDERID_Desktop}) {
        // Shortcut folders are scanned from depth 0, which is the top of each folder.
        ScanShortcuts(KnownFolderPath(*id), 0);
    }
    ScanSteamLibraries();
    // Setup's own folder is tried, and so is an obs-studio folder next to it.
    const fs::path setupFolder = ParentPathOf(SetupExePath());
    AddObsCandidate(setupFolder, false, false);
    AddObsCandidate(setupFolder / L"obs-studio", false, false);
}

}  // namespace corvel::setup
