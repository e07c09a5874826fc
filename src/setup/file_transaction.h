// Journaled file changes with numbered backups, verified writes and rollback, and the
// checks every destination passes first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "payload.h"

namespace corvel::setup {

namespace fs = std::filesystem;

struct JournalEntry {
    fs::path target;
    fs::path backupPath;   // backupDir \ "<journal position>.bak"
    bool existed = false;  // the target existed and was copied to backupPath
    bool applied = false;  // the change may have been made
};

// One install or uninstall run. Rolls back on destruction unless `committed` is set.
class FileTransaction {
public:
    explicit FileTransaction(fs::path backupFolder);
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    fs::path backupDir;
    std::vector<JournalEntry> entries;
    bool committed = false;
};

// Backs up the destination when it exists, journals the change, then writes and verifies the
// target's bytes, or deletes the destination when deleteTarget is set. Raises on failure.
void ApplyTarget(FileTransaction& transaction, const InstallTarget& target, bool deleteTarget);

// Writes the whole file (creating its folder) and compares a read-back. Raises
// "Cannot write: " / "File verification failed: " + path or "create_directories".
void WriteAndVerifyFile(const fs::path& path, const void* bytes, std::uint64_t count);

// The whole file; raises "Cannot read: " + path.
std::vector<std::uint8_t> ReadFileBytes(const fs::path& path);

// Undoes every applied entry, last first. Returns "\r\n" + path for each target that could
// not be restored ("" when all were); a target that still holds its backup's bytes counts as
// restored. Sets `committed`.
std::wstring RollBack(FileTransaction& transaction);

// The sentence a failure message ends with when RollBack could not restore every file:
// "\r\nSome files could not be restored. Backups: " + backupDir + notRestored; "" when
// notRestored is empty.
std::wstring NotRestoredText(const std::wstring& notRestored, const fs::path& backupDir);

// Raises "Close OBS Studio and your DAW, then retry. Cannot update:\r\n" + path + "\r\n" +
// WindowsErrorText for the first existing destination that cannot be opened exclusively.
void CheckFilesNotInUse(const std::vector<InstallTarget>& targets);

// "YYYYMMDD_hhmmss_<pid>" from the local time and the process id.
std::wstring BackupFolderStamp();

// The text of destinations.txt for the journal.
std::string DescribeBackups(const FileTransaction& transaction);

// Raises "Invalid destination path: " + path unless the path is absolute and lexically
// normal, and "Installation path contains a junction or symbolic link: " + element when the
// path or one of its ancestors (not the root) is a reparse point.
void CheckDestinationPath(const fs::path& path);

}  // namespace corvel::setup
