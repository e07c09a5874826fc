// Fake OBS Studio installations in the wine prefix, placed and registered as OBS's own
// installers would, and the reset of everything Setup may have left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup::driver {

namespace fs = std::filesystem;

// Where the test-built OBS files are: an obs64.exe per major version and an x64 obs.dll.
struct FakeObsFiles {
    fs::path obs64Exe;
    fs::path obsDll;
};

// Copies obs64.exe and obs.dll into root\bin\64bit (replacing what is there).
void PlaceObsFiles(const fs::path& root, const FakeObsFiles& files);

// A standard installation: the files, the uninstall entry "OBS Studio" and the
// "SOFTWARE\OBS Studio" key, as the OBS installer writes them.
void InstallStandardObs(const fs::path& root, const FakeObsFiles& files);

// A portable copy: the files and a start-menu shortcut that launches it with --portable.
void InstallPortableObs(const fs::path& root, const FakeObsFiles& files);

// Removes the fake OBS registrations and shortcuts of the functions above.
void RemoveObsRegistrations();

// Removes every file, folder and key that Setup writes, so that each test starts clean.
void RemoveSetupTraces();

// Copies a file over an existing one.
void CopyOver(const fs::path& from, const fs::path& to);

// Deletes a folder tree; missing is fine.
void RemoveTree(const fs::path& folder);

// Known folders of the prefix.
fs::path ProgramFilesDir();
fs::path CommonFilesDir();
fs::path ProgramDataDir();
fs::path CommonProgramsDir();

// Registry helpers (HKLM, 64-bit view).
std::wstring ReadMachineString(const std::wstring& subkey, const std::wstring& name);
bool MachineKeyExists(const std::wstring& subkey);
std::vector<std::wstring> MachineValueNames(const std::wstring& subkey);
void WriteMachineString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
// Deletes the key, or the registry link of that name.
void DeleteMachineKey(const std::wstring& subkey);
// Puts a registry link in the key's place whose target does not exist: opening or creating
// the key then fails with "file not found", as a damaged registry would.
void MakeBrokenMachineKeyLink(const std::wstring& subkey);
void WriteUserString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
void DeleteUserKey(const std::wstring& subkey);

// Whole files as bytes; empty when the file cannot be read.
std::string ReadWholeFile(const fs::path& file);
void WriteWholeFile(const fs::path& file, const std::string& bytes);

}  // namespace corvel::setup::driver
