// The sources in which Setup looks for OBS Studio, and the running-OBS test. Each family of
// sources has a file of its own (obs_discovery_processes, _registry, _shortcuts, _steam);
// DetectObsInstallations (obs_discovery.cpp) asks them in order into one list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// True when the last process scan saw a process named obs64.exe. Cleared by
// DetectObsInstallations and by the install/uninstall flows before their own scan.
extern bool obsRunning;

// Empties `installations`, clears `obsRunning`, then asks every source in order: running
// processes, the registry, Program Files, shortcuts, Steam, Setup's own folder. Raises
// "Windows could not locate a system folder.", "Cannot locate Setup.exe.",
// "Invalid UTF-8 path" (Steam library list) or a directory_iterator error.
void DetectObsInstallations();

// Sets `obsRunning` for every obs64.exe process and adds each one it can query as a
// running candidate. Never raises for platform failures. Needs COM initialised.
void ScanRunningObs();

// Command line of a process through WMI (Win32_Process.CommandLine); "" on any failure.
std::wstring QueryProcessCommandLine(std::uint32_t processId);

// True when the argument string holds the word "--portable" or "-p" (ASCII case ignored).
bool HasPortableSwitch(const std::wstring& arguments);

// Uninstall entries, the OBS key's "Default" value and App Paths, in HKLM then HKCU, 64-bit
// view then 32-bit view.
void ScanUninstallRegistry();

// Executable path at the start of a command or icon string ("" when there is none).
fs::path ExecutablePathFromCommand(const std::wstring& command);

// Targets of ".lnk" files whose name contains "obs" and that point to obs64.exe, down to
// depth 4 below the top folder (depth 0).
void ScanShortcuts(const fs::path& folder, std::int32_t depth);

// The "path" values of a Steam libraryfolders.vdf, by its line rules, in file order. A file
// that cannot be opened gives none; a value that is not UTF-8 raises "Invalid UTF-8 path".
std::vector<fs::path> ReadSteamLibraryPaths(const fs::path& libraryFoldersVdf);

// Steam: SteamPath's OBS folder, then the OBS folder of every library of its list.
void ScanSteamLibraries();

}  // namespace corvel::setup
