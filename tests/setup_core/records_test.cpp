// The path-list records on real files: format, reading rules, and records that exist but
// cannot be read.
#include <windows.h>

#include <gtest/gtest.h>

#include "install_records.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::MessageOf;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

std::vector<std::wstring> Texts(const std::vector<fs::path>& paths) {
    std::vector<std::wstring> out;
    for (const fs::path& path : paths) {
        out.push_back(path.native());
    }
    return out;
}

TEST(PathList, FormatsOncePerPathIgnoringAsciiCase) {
    const std::vector<fs::path> paths = {L"C:\\A\\x.dll",       L"c:\\a\\X.DLL",     L"C:\\\u00C4\\x.dll",
                                         L"C:\\\u00E4\\x.dll", L"C:\\a/x.dll",      L"C:\\U\u017Cytkownik\\y.ini"};
    EXPECT_EQ(FormatPathList(paths),
              "C:\\A\\x.dll\nC:\\\xC3\x84\\x.dll\nC:\\\xC3\xA4\\x.dll\nC:\\a/x.dll\nC:\\U\xC5\xBCytkownik\\y.ini\n");
    EXPECT_EQ(FormatPathList({}), "");
}

TEST(PathList, RoundTripThroughAFile) {
    TempFolder temp;
    const fs::path record = temp / L"InstallData\\installed-files.txt";
    const std::string bytes = FormatPathList({L"C:\\Program Files\\Tandrel\\Tandrel.ico", L"D:\\OBS\\plugins/x.dll",
                                              L"C:\\Users\\\u0141ucja\\a b .txt"});
    WriteBytes(record, bytes);
    EXPECT_EQ(FormatPathList(ReadPathList(record)), bytes);
    EXPECT_EQ(Texts(ReadPathList(record))[2], L"C:\\Users\\\u0141ucja\\a b .txt") << "blanks are part of the path";
}

TEST(PathList, ReadingRules) {
    TempFolder temp;
    const fs::path record = temp / L"record.txt";
    const std::pair<std::string, std::vector<std::wstring>> cases[] = {
        {"a\r\nb\r\n", {L"a", L"b"}},
        {"a\nb", {L"a", L"b"}},                       // last line without LF
        {"\n\r\n\r\na\r\r\n\n", {L"a\r"}},              // blank and lone-CR lines go; one CR is removed
        {"", {}},
        {"\xEF\xBB\xBF" "C:\\x\n", {L"\uFEFFC:\\x"}},    // a byte-order mark stays part of the path
    };
    for (const auto& [bytes, expected] : cases) {
        WriteBytes(record, bytes);
        EXPECT_EQ(Texts(ReadPathList(record)), expected);
    }
    WriteBytes(record, FormatPathList({L"", L"C:\\x"}));
    EXPECT_EQ(Texts(ReadPathList(record)), std::vector<std::wstring>{L"C:\\x"});

    WriteBytes(record, "C:\\ok\nC:\\bad\xC3\x28\n");
    EXPECT_EQ(MessageOf([&] { ReadPathList(record); }), "Invalid UTF-8 path");
}

TEST(PathList, MissingRecordIsEmpty) {
    TempFolder temp;
    EXPECT_TRUE(ReadPathList(temp / L"missing.txt").empty());
    EXPECT_TRUE(ReadPathList(temp / L"no-folder\\missing.txt").empty());
}

// A record that exists but cannot be read must not pass for a short list: the install
// would write the shortened list back and the uninstaller would leave files behind.
TEST(PathList, UnreadableRecordRaisesInsteadOfShrinking) {
    TempFolder temp;
    const fs::path record = temp / L"installed-files.txt";
    WriteBytes(record, "C:\\a\nC:\\b\n");
    const std::string prefix = "Cannot read the installation record: " + test::Utf8(record.native()) + "\r\n";

    {
        // Held open by another program without sharing.
        HANDLE exclusive = CreateFileW(record.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
        const std::string message = MessageOf([&] { ReadPathList(record); });
        CloseHandle(exclusive);
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_NE(message.find("(32)"), std::string::npos) << message;
    }
    {
        // Opened, but its bytes are locked.
        HANDLE locker = CreateFileW(record.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(locker, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(LockFile(locker, 0, 0, 1024, 0));
        const std::string message = MessageOf([&] { ReadPathList(record); });
        UnlockFile(locker, 0, 0, 1024, 0);
        CloseHandle(locker);
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    }
    {
        const fs::path folder = temp / L"folder-record";
        fs::create_directories(folder);
        EXPECT_EQ(MessageOf([&] { ReadPathList(folder); }).rfind("Cannot read the installation record: ", 0), 0u);
    }
    {
        // A NUL would cut the path short for every Windows call that takes it.
        const fs::path tampered = temp / L"tampered.txt";
        WriteBytes(tampered, std::string("C:\\a\nC:\\Windows") + '\0' + "\\Program Files\\Tandrel\\x.txt\n");
        const std::string message = MessageOf([&] { ReadPathList(tampered); });
        EXPECT_EQ(message.rfind("Cannot read the installation record: " + test::Utf8(tampered.native()) + "\r\n", 0), 0u)
            << message;
    }
    EXPECT_EQ(ReadPathList(record).size(), 2u) << "readable again";
}

}  // namespace
}  // namespace corvel::setup
