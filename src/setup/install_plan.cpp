/*
 * Works out where each installed piece goes for one OBS installation. ComputeInstallPlan gathers
 * three known folders and the window's current selection, then hands them to BuildInstallPlan,
 * which touches no disk and only joins paths. The OBS major version and the portable flag pick one
 * of three layouts. The layout tag chooses which manifest rows go into OBS.
 */
#include "install_plan.h"

#include "setup_text.h"
#include "window_state.h"

namespace corvel::setup {

namespace {

constexpr std::int32_t kOldestSupportedObsMajor = 32;
constexpr std::int32_t kFirstPluginsFolderObsMajor = 33;

}  // namespace

InstallPlan ComputeInstallPlan() {
    const fs::path programData = KnownFolderPath(FOLDERID_ProgramData);
    const fs::path commonFilesX64 = KnownFolderPath(FOLDERID_ProgramFilesCommonX64);
    const fs::path programFilesX64 = KnownFolderPath(FOLDERID_ProgramFilesX64);
    const ObsInstallation selection = SelectedInstallation();
    return BuildInstallPlan(selection, programFilesX64, commonFilesX64, programData);
}

InstallPlan BuildInstallPlan(const ObsInstallation& selection, const fs::path& programFilesX64,
                             const fs::path& commonFilesX64, const fs::path& programData) {
    // An installation whose version resource could not be read has majorVersion 0, so it is
    // refused here like any OBS older than 32.
    if (selection.majorVersion < kOldestSupportedObsMajor) {
        ThrowMessage(kObsTooOldMessage);
    }
    InstallPlan plan;
    plan.installDir = programFilesX64 / L"Tandrel";
    plan.vst3Bundle = commonFilesX64 / L"VST3" / L"CorvelDAWBridge.vst3";
    const fs::path& root = selection.root;
    // Only OBS 32 reaches this branch. Example: a non-portable OBS 32 gets
    // ProgramData\obs-studio/plugins/corvel-obs/bin/64bit/corvel-obs.dll with the obs3233 layout.
    // A portable OBS 32 keeps its plug-ins inside its own root.
    if (selection.majorVersion < kFirstPluginsFolderObsMajor) {
        if (selection.portable) {
            plan.obsModule = root / L"obs-plugins/64bit/corvel-obs.dll";
            plan.obsData = root / L"data/obs-plugins/corvel-obs";
            plan.layout = kLayoutObs32Legacy;
        } else {
            const fs::path base = programData / L"obs-studio/plugins/corvel-obs";
            plan.obsModule = base / L"bin/64bit/corvel-obs.dll";
            plan.obsData = base / L"data";
            plan.layout = kLayoutObs3233;
        }
    } else {
        // OBS 33 and newer share one flat plugins layout, both portable and not. Only the base
        // folder differs: the OBS root for a portable install, ProgramData otherwise.
        const fs::path base = selection.portable ? root / L"plugins" / L"corvel-obs"
                                                 : programData / L"obs-studio/plugins" / L"corvel-obs";
        plan.obsModule = base / L"corvel-obs.dll";
        plan.obsData = base / L"data";
        plan.layout = kLayoutObs34;
    }
    return plan;
}

}  // namespace corvel::setup
