/*
 * Maps manifest rows to destination files for an install plan, checks that the required files are
 * present, and lists old copies of the OBS module that may be deleted. Each row is first checked
 * for a root or a ".." element. Rows are then routed by group: "vst" goes beside the VST3 bundle,
 * the group equal to plan.layout goes to the OBS folders, "support" goes to the install folder,
 * and every other group is dropped. OBS rows go to the module path by file name, or under the data
 * folder by what follows "data/".
 */
#include "payload.h"

#include <cstring>
#include <string>

#include "setup_fs.h"
#include "setup_paths.h"
#include "setup_text.h"

namespace corvel::setup {

namespace {

constexpr char kVstGroup[] = "vst";
constexpr char kSupportGroup[] = "support";
constexpr wchar_t kObsModuleFileName[] = L"corvel-obs.dll";
// Marks where the data-relative part of an OBS row begins.
constexpr wchar_t kDataMarker[] = L"data/";
// Stripped after the marker, so rows in the obs-plugins/corvel-obs layout land directly under
// obsData.
constexpr wchar_t kLegacyDataPrefix[] = L"obs-plugins/corvel-obs/";

// A row path must stay inside its destination folder: no root of any kind (which joining
// would let replace or escape the folder) and no ".." element.
void CheckRowPath(const fs::path& relative) {
    if (HasRootOrDrive(relative)) {
        ThrowMessage(kInvalidPayloadPathMessage);
    }
    // Any ".." element is rejected, even one that would stay inside, such as "a/../b".
    for (const std::wstring& element : SplitPath(relative.native()).elements) {
        if (element == L"..") {
            ThrowMessage(kInvalidPayloadPathMessage);
        }
    }
}

fs::path ObsDestination(const InstallPlan& plan, const fs::path& relative) {
    // The module is matched by file name alone, wherever it sits in the row path.
    if (FileNameOf(relative) == kObsModuleFileName) {
        return plan.obsModule;
    }
    std::wstring text = relative.native();
    for (wchar_t& c : text) {
        // Separators are made uniform so the marker is found whether the row uses '/' or '\'.
        if (c == L'\\') {
            c = L'/';
        }
    }
    const std::size_t marker = text.find(kDataMarker);
    if (marker == std::wstring::npos) {
        ThrowMessage(kInvalidObsDataPathMessage);
    }
    // For example, "x/data/obs-plugins/corvel-obs/locale/en-US.ini" gives
    // "obs-plugins/corvel-obs/locale/en-US.ini", and after the prefix is stripped,
    // "locale/en-US.ini".
    std::wstring rest = text.substr(marker + std::wcslen(kDataMarker));
    if (rest.rfind(kLegacyDataPrefix, 0) == 0) {
        rest.erase(0, std::wcslen(kLegacyDataPrefix));
    }
    // What follows "data/" is joined on its own: "data//x" or "data/D:/x" would leave obsData.
    CheckRowPath(rest);
    return plan.obsData / rest;
}

}  // namespace

std::vector<InstallTarget> ResolvePayloadTargets(const InstallPlan& plan, const PayloadManifest& manifest) {
    std::vector<InstallTarget> targets;
    for (std::uint32_t row = 0; row < manifest.count; ++row) {
        const PayloadEntry& entry = manifest.entries[row];
        const fs::path relative(WideFromUtf8(entry.relativePath));
        // Every row is checked before its group is looked at, so one bad row fails every plan,
        // even a plan that would drop it.
        CheckRowPath(relative);
        fs::path destination;
        if (std::strcmp(entry.group, kVstGroup) == 0) {
            destination = ParentPathOf(plan.vst3Bundle) / relative;
        } else if (plan.layout == entry.group) {
            destination = ObsDestination(plan, relative);
        } else if (std::strcmp(entry.group, kSupportGroup) == 0) {
            destination = plan.installDir / relative;
        } else {
            // Rows for other OBS layouts produce no target.
            continue;
        }
        targets.push_back(InstallTarget{std::move(destination), entry.data, entry.size});
    }
    const bool hasModule = HasPayloadTarget(targets, plan.obsModule);
    // Requires the OBS module, the plug-in binary inside the VST3 bundle and the English locale
    // file. Each must have a non-zero size to count.
    if (!hasModule || !HasPayloadTarget(targets, plan.vst3Bundle / L"Contents/x86_64-win/CorvelDAWBridge.vst3") ||
        !HasPayloadTarget(targets, plan.obsData / L"locale/en-US.ini")) {
        ThrowMessage(kIncompletePackageMessage);
    }
    return targets;
}

bool HasPayloadTarget(const std::vector<InstallTarget>& targets, const fs::path& path) {
    for (const InstallTarget& target : targets) {
        // A zero-size target does not count, so an empty row cannot stand in for a required file.
        if (target.size != 0 && PathEquals(target.destination, path)) {
            return true;
        }
    }
    return false;
}

// Builds five fixed candidate paths: two under ProgramData and three under the OBS root. It then
// filters them by the plan's module path, the portable flag and whether each exists as a regular
// file.
std::vector<fs::path> ListStaleModulePaths(const ObsInstallation& selection, const InstallPlan& plan) {
    const fs::path& root = selection.root;
    std::vector<fs::path> candidates;
    candidates.push_back(KnownFolderPath(FOLDERID_ProgramData) / L"obs-studio/plugins/corvel-obs/corvel-obs.dll");
    candidates.push_back(KnownFolderPath(FOLDERID_ProgramData) /
                         L"obs-studio/plugins/corvel-obs/bin/64bit/corvel-obs.dll");
    candidates.push_back(root / L"obs-plugins/64bit/corvel-obs.dll");
    candidates.push_back(root / L"plugins/corvel-obs/corvel-obs.dll");
    candidates.push_back(root / L"plugins/corvel-obs/bin/64bit/corvel-obs.dll");

    std::vector<fs::path> stale;
    for (fs::path& candidate : candidates) {
        // The path this install writes is never treated as stale.
        if (PathEquals(candidate, plan.obsModule)) {
            continue;
        }
        // Portable installs only remove copies inside their own root, so the ProgramData copies
        // stay.
        if (selection.portable && !IsPathUnder(candidate, root)) {
            continue;
        }
        // Standard installs leave copies under root/plugins alone. Of the root candidates, only
        // root/obs-plugins/64bit/corvel-obs.dll remains.
        if (!selection.portable && IsPathUnder(candidate, root / L"plugins")) {
            continue;
        }
        if (IsRegularFile(candidate)) {
            stale.push_back(std::move(candidate));
        }
    }
    return stale;
}

}  // namespace corvel::setup
