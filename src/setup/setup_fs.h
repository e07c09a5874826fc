// File-system queries and changes through Win32, raising std::filesystem::filesystem_error
// whose text names the operation ("exists", "status", "create_directories", "copy_file",
// "remove", "absolute") and the paths, as the user is to see it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace corvel::setup {

namespace fs = std::filesystem;

// True for the error codes that mean "no such object": file or path not found, invalid
// name, invalid directory name, missing network path.
bool IsAbsenceError(std::uint32_t code);

// Whether any object exists at the path (links followed); absence is "false", any other
// failure raises "exists".
bool PathExists(const fs::path& path);

// Whether the path is a regular file (links followed); absence is "false", any other
// failure raises "status".
bool IsRegularFile(const fs::path& path);

// Whether the path is a folder (links and junctions followed); false when it cannot be told.
bool IsFolder(const fs::path& path) noexcept;

// Creates the folder and every missing parent; raises "create_directories" naming it.
void CreateDirectories(const fs::path& folder);

// Copies without overwriting (an existing target is an error); raises "copy_file".
void CopyFileNoOverwrite(const fs::path& from, const fs::path& to);

// Copies over an existing target; returns false on failure.
bool CopyFileOverwrite(const fs::path& from, const fs::path& to) noexcept;

// Deletes a file; absent counts as done (returns false); other failures raise "remove".
bool RemoveFile(const fs::path& path);

// Full path resolution (GetFullPathNameW); raises "absolute".
fs::path AbsolutePath(const fs::path& path);

}  // namespace corvel::setup
