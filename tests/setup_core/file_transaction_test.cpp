// The file transaction on real files: byte-exact backups, journal numbering, rollback in
// reverse order, files in use, and the destination checks (links made with the host's ln).
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "file_transaction.h"
#include "win_handle.h"
#include "setup_fs.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// The length is given explicitly so the embedded NUL survives; together with CR LF and 0xFF these
// bytes expose any text-mode or C-string handling in backup or restore.
const std::string kOld("old\0\r\nbytes\xFF", 13);
const std::string kNew = "new content\n";

// Holds a pointer into the string's bytes, so the string must outlive the target.
InstallTarget Target(const fs::path& destination, const std::string& bytes) {
    return InstallTarget{destination, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// A null data pointer with size 0 marks a removal rather than a write.
InstallTarget Deletion(const fs::path& destination) {
    return InstallTarget{destination, nullptr, 0};
}

// The file held open for reading, as another program would hold it; share says what that
// program lets others do meanwhile.
corvel::win::UniqueHandle HoldOpen(const fs::path& path, DWORD share) {
    return corvel::win::UniqueHandle(
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Each test gets a fresh temporary folder; the backup folder beneath it is not created up front,
// only once a first existing file needs backing up.
class FileTransactionTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path backups = temp / L"Backups\\20260101_000000_1";
};

TEST_F(FileTransactionTest, ReplacingKeepsAByteExactNumberedBackup) {
    const fs::path a = temp / L"dest\\a.bin";
    const fs::path b = temp / L"dest\\b.bin";
    const fs::path c = temp / L"dest\\sub/c.bin";
    WriteBytes(b, kOld);
    WriteBytes(c, kOld + "c");
    FileTransaction transaction(backups);
    // Journal entry 0 has no previous file, so there is no 0.bak and the description lists it as
    // NEW; backup names follow the entry index.
    ApplyTarget(transaction, Target(a, kNew), false);
    EXPECT_FALSE(fs::exists(backups)) << "nothing to back up yet";
    ApplyTarget(transaction, Target(b, kNew), false);
    ApplyTarget(transaction, Target(c, kNew), false);

    EXPECT_EQ(ReadBytes(a), kNew);
    EXPECT_EQ(ReadBytes(b), kNew);
    EXPECT_FALSE(fs::exists(backups / L"0.bak"));
    EXPECT_EQ(ReadBytes(backups / L"1.bak"), kOld);
    EXPECT_EQ(ReadBytes(backups / L"2.bak"), kOld + "c");
    EXPECT_EQ(DescribeBackups(transaction), "Previous files: backup filename -> original destination\n"
                                            "NEW -> " + test::Utf8(a.native()) + "\n"
                                            "1.bak -> " + test::Utf8(b.native()) + "\n"
                                            "2.bak -> " + test::Utf8(c.native()) + "\n");
    // Marked committed so the destructor leaves the files as they are.
    transaction.committed = true;
}

TEST_F(FileTransactionTest, ReplacesHiddenSystemFilesAndShorterContent) {
    const fs::path ini = temp / L"bundle\\desktop.ini";
    WriteBytes(ini, std::string(100, 'x'));
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    FileTransaction transaction(backups);
    ApplyTarget(transaction, Target(ini, kNew), false);
    EXPECT_EQ(ReadBytes(ini), kNew);
    EXPECT_EQ(ReadBytes(backups / L"0.bak"), std::string(100, 'x'));
    // The flags change after the write, so restoring must get past a read-only destination.
    ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(RollBack(transaction), L"") << "a hidden, read-only file is restored too";
    EXPECT_EQ(ReadBytes(ini), std::string(100, 'x'));
}

TEST_F(FileTransactionTest, RollBackUndoesInReverseOrder) {
    const fs::path fresh = temp / L"dest\\new.dll";
    const fs::path twice = temp / L"dest\\twice.dll";
    const fs::path removed = temp / L"dest\\removed.dll";
    const fs::path absent = temp / L"dest\\absent.dll";
    WriteBytes(twice, kOld);
    WriteBytes(removed, kOld);
    FileTransaction transaction(backups);
    // Journal indices: 0 fresh, 1 twice with the original as 1.bak, 2 twice with v1 as 2.bak, 3
    // the removed file, 4 the absent one recorded as not existing.
    ApplyTarget(transaction, Target(fresh, kNew), false);
    ApplyTarget(transaction, Target(twice, "v1"), false);
    ApplyTarget(transaction, Target(twice, "v2"), false);  // backs up v1 as 2.bak
    ApplyTarget(transaction, Deletion(removed), true);
    ApplyTarget(transaction, Deletion(absent), true);
    ASSERT_EQ(transaction.entries.size(), 5u);
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_FALSE(transaction.entries[4].existed);

    // An empty result means every entry was restored; the transaction ends up committed, so its
    // destructor does not roll back again.
    EXPECT_EQ(RollBack(transaction), L"");
    EXPECT_TRUE(transaction.committed);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadBytes(twice), kOld) << "2.bak (v1) first, then 1.bak (the original) over it";
    EXPECT_EQ(ReadBytes(removed), kOld);
    EXPECT_FALSE(fs::exists(absent));
    EXPECT_EQ(ReadBytes(backups / L"2.bak"), "v1") << "backups stay";
}

TEST_F(FileTransactionTest, DestructionRollsBackUnlessCommitted) {
    const fs::path kept = temp / L"kept.txt";
    const fs::path undone = temp / L"undone.txt";
    WriteBytes(undone, kOld);
    {
        FileTransaction transaction(backups);
        ApplyTarget(transaction, Target(kept, kNew), false);
        transaction.committed = true;
    }
    {
        // A separate backup folder, because reusing the first one's 0.bak name would be an error.
        FileTransaction transaction(backups / L"second");
        ApplyTarget(transaction, Target(undone, kNew), false);
    }
    EXPECT_EQ(ReadBytes(kept), kNew);
    EXPECT_EQ(ReadBytes(undone), kOld);
}

TEST_F(FileTransactionTest, RollBackReportsWhatItCouldNotRestore) {
    const fs::path first = temp / L"first.txt";
    const fs::path held = temp / L"held.txt";
    WriteBytes(first, kOld);
    WriteBytes(held, kOld);
    FileTransaction transaction(backups);
    ApplyTarget(transaction, Target(first, kNew), false);
    ApplyTarget(transaction, Target(held, kNew), false);
    // Share mode 0 denies every other access, so restoring the held file fails while the earlier
    // entry is still restored.
    corvel::win::UniqueHandle hold = HoldOpen(held, 0);
    ASSERT_TRUE(hold);
    const std::wstring failures = RollBack(transaction);
    hold.reset();
    // Each unrestored path is preceded by CR LF.
    EXPECT_EQ(failures, L"\r\n" + held.native());
    EXPECT_EQ(ReadBytes(first), kOld) << "the walk goes on after a failure";
    EXPECT_EQ(ReadBytes(held), kNew);
    EXPECT_TRUE(transaction.committed);
}

// A file held open by another program refuses the write and then the copy back; only one
// whose bytes really differ from its backup is reported as not restored. Both keep their
// attributes: the read-only and hidden flags lifted for the copy back are put back.
TEST_F(FileTransactionTest, RollBackNamesOnlyHeldFilesThatDifferFromTheirBackup) {
    const fs::path unchanged = temp / L"unchanged.exe";
    const fs::path changed = temp / L"changed.txt";
    WriteBytes(unchanged, kOld);
    WriteBytes(changed, kOld);
    FileTransaction transaction(backups);
    // Only the changed file is written successfully; the write to the unchanged one fails below
    // but still leaves a journal entry.
    ApplyTarget(transaction, Target(changed, kNew), false);
    for (const fs::path& file : {unchanged, changed}) {
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    const DWORD unchangedAttributes = GetFileAttributesW(unchanged.c_str());
    const DWORD changedAttributes = GetFileAttributesW(changed.c_str());
    corvel::win::UniqueHandle changedHold = HoldOpen(changed, FILE_SHARE_READ);
    corvel::win::UniqueHandle unchangedHold = HoldOpen(unchanged, FILE_SHARE_READ);
    ASSERT_TRUE(changedHold);
    ASSERT_TRUE(unchangedHold);
    EXPECT_EQ(MessageOf([&] { ApplyTarget(transaction, Target(unchanged, kNew), false); }),
              "Cannot write: " + test::Utf8(unchanged.native()));

    const std::wstring failures = RollBack(transaction);
    changedHold.reset();
    unchangedHold.reset();
    // Both held files fail to be copied back, but the unchanged one already equals its backup, so
    // only the changed path is reported.
    EXPECT_EQ(failures, L"\r\n" + changed.native());
    EXPECT_EQ(ReadBytes(unchanged), kOld);
    EXPECT_EQ(ReadBytes(changed), kNew);
    EXPECT_EQ(GetFileAttributesW(unchanged.c_str()), unchangedAttributes);
    EXPECT_EQ(GetFileAttributesW(changed.c_str()), changedAttributes);
}

TEST_F(FileTransactionTest, AFileHeldOpenIsInUseAndCannotBeWritten) {
    const fs::path held = temp / L"corvel-obs.dll";
    const fs::path missing = temp / L"missing.dll";
    WriteBytes(held, kOld);
    corvel::win::UniqueHandle hold = HoldOpen(held, FILE_SHARE_READ);
    ASSERT_TRUE(hold);
    // A removal of a file that does not exist cannot be blocked, so no message.
    EXPECT_EQ(MessageOf([&] { CheckFilesNotInUse({Deletion(missing)}); }), "");
    const std::string message = MessageOf([&] { CheckFilesNotInUse({Deletion(missing), Target(held, kNew)}); });
    EXPECT_EQ(message.rfind("Close OBS Studio and your DAW, then retry. Cannot update:\r\n" + test::Utf8(held.native()) +
                                "\r\n",
                            0),
              0u)
        << message;
    // The message ends with the system error code; 32 is the Windows sharing-violation code.
    EXPECT_EQ(message.substr(message.size() - 5), " (32)");

    FileTransaction transaction(backups);
    EXPECT_EQ(MessageOf([&] { ApplyTarget(transaction, Target(held, kNew), false); }),
              "Cannot write: " + test::Utf8(held.native()));
    // The failed write is journaled as applied, so the rollback compares this file with its
    // backup.
    ASSERT_EQ(transaction.entries.size(), 1u) << "recorded: the rollback must look at it";
    EXPECT_TRUE(transaction.entries[0].applied);
    hold.reset();
    EXPECT_EQ(RollBack(transaction), L"");
    EXPECT_EQ(ReadBytes(held), kOld);
    EXPECT_EQ(MessageOf([&] { CheckFilesNotInUse({Target(held, kNew)}); }), "");
}

TEST_F(FileTransactionTest, ABackupNameTakenByAnEarlierRunIsAnError) {
    const fs::path target = temp / L"x.txt";
    WriteBytes(target, kOld);
    {
        // Both transactions share one backup folder, so the second one's 0.bak name is already
        // taken.
        FileTransaction first(backups);
        ApplyTarget(first, Target(target, "first"), false);
        first.committed = true;
    }
    FileTransaction second(backups);
    const std::string message = MessageOf([&] { ApplyTarget(second, Target(target, "second"), false); });
    EXPECT_NE(message.find("copy_file"), std::string::npos) << message;
    // The clash is detected while copying the backup, before the destination is touched or an
    // entry journaled.
    EXPECT_TRUE(second.entries.empty()) << "nothing changed, nothing journaled";
    EXPECT_EQ(ReadBytes(backups / L"0.bak"), kOld) << "the earlier backup is not overwritten";
    EXPECT_EQ(ReadBytes(target), "first");
}

TEST_F(FileTransactionTest, FileSystemErrorsNameTheOperation) {
    WriteBytes(temp / L"plainfile", "x");
    FileTransaction transaction(backups);
    // The destination lies below a plain file, so creating its folders fails and the message names
    // the filesystem operation.
    const std::string message =
        MessageOf([&] { ApplyTarget(transaction, Target(temp / L"plainfile\\below\\x.txt", kNew), false); });
    EXPECT_NE(message.find("create_directories"), std::string::npos) << message;
    EXPECT_NE(MessageOf([&] { ReadFileBytes(temp / L"missing"); }).find("Cannot read: "), std::string::npos);
}

TEST_F(FileTransactionTest, DestinationChecksRefuseLinksAndUnnormalPaths) {
    // A relative path and paths with ".." or "." components are refused; forward slashes in an
    // absolute path are accepted.
    for (const std::wstring& bad : {std::wstring(L"relative\\x.txt"), temp.path().native() + L"\\a\\..\\x.txt",
                                    temp.path().native() + L"\\.\\x.txt"}) {
        FileTransaction transaction(backups);
        EXPECT_EQ(MessageOf([&] { ApplyTarget(transaction, Target(bad, kNew), false); }),
                  "Invalid destination path: " + test::Utf8(bad));
    }
    EXPECT_EQ(MessageOf([&] { CheckDestinationPath(temp.path().native() + L"/forward/slashes.txt"); }), "");

    const fs::path real = temp / L"real";
    const fs::path link = temp / L"link";
    fs::create_directories(real / L"sub");
    // Without a way to make a folder link here, the link checks below are skipped.
    if (!test::MakeFolderLink(real, link)) {
        GTEST_SKIP() << "no host ln here";
    }
    const fs::path inside = link / L"sub\\x.dll";
    EXPECT_EQ(MessageOf([&] { CheckDestinationPath(inside); }),
              "Installation path contains a junction or symbolic link: " + test::Utf8(link.native()));
    FileTransaction transaction(backups);
    // The link is refused before any write: nothing appears under the real folder and nothing is
    // journaled.
    EXPECT_NE(MessageOf([&] { ApplyTarget(transaction, Target(inside, kNew), false); }), "");
    EXPECT_FALSE(fs::exists(real / L"sub\\x.dll"));
    EXPECT_TRUE(transaction.entries.empty());
    EXPECT_NE(MessageOf([&] { CheckFilesNotInUse({Target(inside, kNew)}); }), "");
    test::RemoveFolderLink(link);
}

TEST(BackupFolderStamp, DateTimeAndProcessId) {
    const std::string stamp = test::Utf8(BackupFolderStamp());
    // The stamp is an eight-digit date beginning with 20, an underscore, a six-digit time, another
    // underscore and the current process id.
    EXPECT_TRUE(std::regex_match(stamp, std::regex("20[0-9]{6}_[0-9]{6}_" + std::to_string(GetCurrentProcessId()))))
        << stamp;
}

}  // namespace
}  // namespace corvel::setup
