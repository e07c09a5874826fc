/*
 * Makes install changes file by file with a journal, so that a failed run can be undone.
 * ApplyTarget checks a destination, copies an existing file to a numbered backup, journals the
 * change and then writes and verifies the file or deletes it. RollBack walks the journal
 * backwards, putting backups back and removing files that did not exist before. The
 * FileTransaction destructor rolls back unless committed is set, and RollBack sets it itself, so
 * the files are undone once at most. CheckFilesNotInUse and CheckDestinationPath only check and
 * change nothing.
 */
#include "file_transaction.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "setup_fs.h"
#include "setup_paths.h"
#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

namespace {

// Reads and writes go in 1 MiB pieces because ReadFile and WriteFile take a DWORD count; a 3.5 MiB
// file takes four writes, the last one of 0.5 MiB.
constexpr DWORD kIoChunkBytes = 1u << 20;

}  // namespace

FileTransaction::FileTransaction(fs::path backupFolder) : backupDir(std::move(backupFolder)) {}

FileTransaction::~FileTransaction() {
    if (!committed) {
        RollBack(*this);
    }
}

void CheckDestinationPath(const fs::path& path) {
    // Lexically normal: the root name as its normal form writes it (a network or device root
    // with backslashes), and no "." or ".." element; other separators may be '/' or doubled.
    const PathParts parts = SplitPath(path.native());
    const bool normal =
        SplitPath(LexicallyNormalText(path)).rootName == parts.rootName &&
        std::none_of(parts.elements.begin(), parts.elements.end(),
                     [](const std::wstring& element) { return element == L"." || element == L".."; });
    if (!IsAbsoluteWindowsPath(path) || !normal) {
        ThrowMessage(L"Invalid destination path: " + path.native());
    }
    // The walk starts at the full path and climbs one parent at a time, so C:\A\B tests C:\A\B,
    // then C:\A, and stops at C:\. An element that does not exist yet reads
    // INVALID_FILE_ATTRIBUTES and passes, so a path to a file not yet created is accepted.
    fs::path current = path;
    for (;;) {
        fs::path parent = ParentPathOf(current);
        if (parent.native() == current.native()) {
            break;  // the root itself is never tested
        }
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ThrowMessage(L"Installation path contains a junction or symbolic link: " + current.native());
        }
        current = std::move(parent);
    }
}

// Reads until ReadFile reports zero bytes; the size is only a reserve hint, so a size query that
// fails still gives the whole file. Others may hold the file open for reading or writing while it
// is read.
std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
    win::UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        ThrowMessage(L"Cannot read: " + path.native());
    }
    std::vector<std::uint8_t> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle.get(), &size)) {
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    std::vector<std::uint8_t> chunk(kIoChunkBytes);
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(handle.get(), chunk.data(), kIoChunkBytes, &done, nullptr)) {
            ThrowMessage(L"Cannot read: " + path.native());
        }
        if (done == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + done);
    }
}

// The block scope closes the write handle before the read-back. Every byte is then compared with
// the source, so a short or altered write raises. When count is 0 the result is an empty file and
// memcmp is skipped.
void WriteAndVerifyFile(const fs::path& path, const void* bytes, std::uint64_t count) {
    CreateDirectories(ParentPathOf(path));
    {
        // Opened and truncated rather than recreated: recreating an existing hidden or system
        // file (a bundle's desktop.ini often is) fails unless the same attributes are given.
        win::UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        // OPEN_ALWAYS leaves the file pointer at 0, so SetEndOfFile there cuts away the old
        // content before the new bytes go in.
        if (!handle || !SetEndOfFile(handle.get())) {
            ThrowMessage(L"Cannot write: " + path.native());
        }
        const auto* next = static_cast<const unsigned char*>(bytes);
        std::uint64_t left = count;
        while (left > 0) {
            // piece is at most kIoChunkBytes, so the narrowing to DWORD cannot lose bits.
            const DWORD piece = static_cast<DWORD>(std::min<std::uint64_t>(left, kIoChunkBytes));
            DWORD done = 0;
            if (!WriteFile(handle.get(), next, piece, &done, nullptr) || done != piece) {
                ThrowMessage(L"Cannot write: " + path.native());
            }
            next += piece;
            left -= piece;
        }
    }
    const std::vector<std::uint8_t> written = ReadFileBytes(path);
    if (written.size() != count || (count > 0 && std::memcmp(written.data(), bytes, written.size()) != 0)) {
        ThrowMessage(L"File verification failed: " + path.native());
    }
}

// The order keeps rollback possible: the backup is copied first, and the entry is journaled and
// marked applied before the write or delete, so a failure in that step is still undone. The backup
// is named after the journal position: entry 0 goes to 0.bak, entry 1 to 1.bak. A delete of a
// target that does not exist changes nothing but is still journaled.
void ApplyTarget(FileTransaction& transaction, const InstallTarget& target, bool deleteTarget) {
    CheckDestinationPath(target.destination);
    const fs::path backupPath = transaction.backupDir / (std::to_wstring(transaction.entries.size()) + L".bak");
    const bool existed = PathExists(target.destination);
    CheckDestinationPath(backupPath);
    if (existed) {
        CreateDirectories(transaction.backupDir);
        CopyFileNoOverwrite(target.destination, backupPath);
    }
    transaction.entries.push_back(JournalEntry{target.destination, backupPath, existed, false});
    transaction.entries.back().applied = true;
    if (!deleteTarget) {
        WriteAndVerifyFile(target.destination, target.data, target.size);
    } else if (existed) {
        RemoveFile(target.destination);
    }
}

namespace {

// Any read error counts as different bytes.
bool SameBytes(const fs::path& a, const fs::path& b) noexcept {
    try {
        return ReadFileBytes(a) == ReadFileBytes(b);
    } catch (const std::exception&) {
        return false;
    }
}

// Puts one entry's target back. A target whose copy-back fails but that still holds its
// backup's bytes is as it was (the lock that refused the change also refuses the copy).
bool RestoreEntry(const JournalEntry& entry) noexcept {
    try {
        // A file that did not exist before the run is removed; a failure to remove it counts as
        // not restored.
        if (!entry.existed) {
            RemoveFile(entry.target);
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return CopyFileOverwrite(entry.backupPath, entry.target) || SameBytes(entry.backupPath, entry.target);
}

}  // namespace

// Entries are restored last first, so when a path was journaled twice its earliest backup, which
// holds the original bytes, is put back last. Entries never applied are skipped. Failures are
// collected instead of stopping, so every file that can be restored still is.
std::wstring RollBack(FileTransaction& transaction) {
    std::wstring failures;
    for (auto entry = transaction.entries.rbegin(); entry != transaction.entries.rend(); ++entry) {
        if (entry->applied && !RestoreEntry(*entry)) {
            failures += L"\r\n" + entry->target.native();
        }
    }
    transaction.committed = true;
    return failures;
}

std::wstring NotRestoredText(const std::wstring& notRestored, const fs::path& backupDir) {
    if (notRestored.empty()) {
        return {};
    }
    return L"\r\nSome files could not be restored. Backups: " + backupDir.wstring() + notRestored;
}

// Share mode 0 makes the open fail while any other process holds the file open. Each handle closes
// at the end of its iteration. Destinations that do not exist yet are skipped.
void CheckFilesNotInUse(const std::vector<InstallTarget>& targets) {
    for (const InstallTarget& target : targets) {
        CheckDestinationPath(target.destination);
        if (!PathExists(target.destination)) {
            continue;
        }
        win::UniqueHandle handle(CreateFileW(target.destination.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            const DWORD error = GetLastError();
            ThrowMessage(L"Close OBS Studio and your DAW, then retry. Cannot update:\r\n" +
                         target.destination.native() + L"\r\n" + WindowsErrorText(error));
        }
    }
}

// The date and time fields are zero-padded to 4 and 2 digits, with the process id unpadded after
// them, so two runs in the same second from different processes get different folders.
std::wstring BackupFolderStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[64] = {};
    std::swprintf(text, std::size(text), L"%04u%02u%02u_%02u%02u%02u_%lu", static_cast<unsigned>(now.wYear),
                  static_cast<unsigned>(now.wMonth), static_cast<unsigned>(now.wDay), static_cast<unsigned>(now.wHour),
                  static_cast<unsigned>(now.wMinute), static_cast<unsigned>(now.wSecond),
                  static_cast<unsigned long>(GetCurrentProcessId()));
    return text;
}

// One line per journal entry, in journal order and in UTF-8; an entry for a file that did not
// exist has no backup and shows NEW instead.
std::string DescribeBackups(const FileTransaction& transaction) {
    std::string text = "Previous files: backup filename -> original destination\n";
    for (const JournalEntry& entry : transaction.entries) {
        text += entry.existed ? Utf8FromWide(FileNameOf(entry.backupPath)) : std::string("NEW");
        text += " -> ";
        text += Utf8FromWide(entry.target.native());
        text += '\n';
    }
    return text;
}

}  // namespace corvel::setup
