// Validation of OBS Studio candidates and the list of accepted installations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// One detected OBS Studio installation.
struct ObsInstallation {
    fs::path root;                  // absolute, lexically normal OBS root folder
    std::int32_t majorVersion = 0;  // 0 when the version resource cannot be read
    std::wstring versionText;       // "major.minor.patch"; empty when unreadable
    bool portable = false;
    bool running = false;           // found as a running obs64.exe
};

struct ObsVersion {
    std::int32_t majorVersion = 0;
    std::wstring versionText;
};

// Detected installations in the order they were first accepted (the combo box shows this
// order). Emptied only by DetectObsInstallations. UI thread only.
extern std::vector<ObsInstallation> installations;

inline constexpr wchar_t kIncompleteObsMessage[] =
    L"The selected OBS installation is incomplete or is not x64. Repair OBS, then click Detect "
    L"again. No plug-in files have been changed.";

// Validates a candidate (root, bin\64bit or obs64.exe path) and appends or merges its entry
// in `installations`. Never raises: any failure drops the candidate.
void AddObsCandidate(fs::path candidate, bool portableHint, bool running);

// Reduces a candidate to its OBS root, absolute and lexically normal. Raises the
// file-system error "absolute" when the full path cannot be formed.
fs::path CanonicalObsRoot(const fs::path& candidate);

// True when the file is a PE32+ image for x86-64. False for unreadable or short files.
bool IsX64PeImage(const fs::path& file);

// File version of an obs64.exe; {0, ""} when it cannot be read.
ObsVersion ReadObsVersion(const fs::path& exe);

// Raises kIncompleteObsMessage unless root\bin/64bit/obs.dll is a regular x64 image file.
void ValidateSelectedObs(const fs::path& root);

}  // namespace corvel::setup
