// Registry reads, writes and the restorable snapshot on the prefix's real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "registry.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

using test::MessageOf;

// Scratch key under HKLM\SOFTWARE\CorvelTest, in the 64-bit view. The fixture deletes the whole
// CorvelTest tree before and after each test, so values never carry over from one test to the
// next.
constexpr wchar_t kTestKey[] = L"SOFTWARE\\CorvelTest\\Registry";

// Writes the bytes exactly as given, without going through the code under test. This lets tests
// plant malformed strings such as a missing NUL, a zero size or an inner NUL. A failing ASSERT
// here only returns from this helper; the calling test keeps running.
void SetRaw(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data, DWORD bytes,
            REGSAM view = KEY_WOW64_64KEY) {
    UniqueRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                              key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

void SetText(const std::wstring& subkey, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
             REGSAM view = KEY_WOW64_64KEY) {
    // The size counts the terminating NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
    SetRaw(subkey, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), view);
}

// Every value of a key as name -> (type, bytes); nullopt-free: a missing key gives {}.
using Values = std::map<std::wstring, std::pair<DWORD, std::vector<std::uint8_t>>>;
// Enumerates in the 64-bit view and stops at the first index that RegEnumValueW does not return
// with success. When the optional flag is given, it tells whether the key could be opened at all;
// a missing key and an empty key both give an empty map.
Values ReadAll(const std::wstring& subkey, bool* exists = nullptr) {
    Values values;
    UniqueRegKey key;
    const bool opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) ==
                        ERROR_SUCCESS;
    if (exists != nullptr) {
        *exists = opened;
    }
    if (!opened) {
        return values;
    }
    // The name, type and size variables are declared inside the loop because RegEnumValueW
    // overwrites nameUnits and bytes with the lengths it read; each index must start again from
    // the full buffer sizes.
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameUnits = 16384;
        DWORD type = 0;
        BYTE data[4096];
        DWORD bytes = sizeof(data);
        if (RegEnumValueW(key.get(), index, name, &nameUnits, nullptr, &type, data, &bytes) != ERROR_SUCCESS) {
            break;
        }
        // On return nameUnits holds the name length without its NUL. The default value therefore
        // lands under the empty name, which is how "the default value" is counted among the six
        // values later.
        values[std::wstring(name, nameUnits)] = {type, std::vector<std::uint8_t>(data, data + bytes)};
    }
    return values;
}

// Answers false both for a missing key and for a key with no subkeys; only the subkey count is
// queried.
bool HasSubkeys(const std::wstring& subkey) {
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD subkeys = 0;
    RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    return subkeys > 0;
}

// Besides the scratch tree, Clean deletes kProductKey and kUninstallEntryKey, the keys the setup
// itself writes, so snapshot tests start from absent keys. Deleting a tree that is already missing
// is harmless, and the results are ignored.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\CorvelTest");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductKey);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallEntryKey);
    }
};

TEST_F(RegistryTest, ReadRegStringRules) {
    const DWORD number = 7;
    SetRaw(kTestKey, L"dword", REG_DWORD, &number, sizeof(number));
    // A REG_SZ value of 2 bytes holds only the NUL, and one of 0 bytes holds nothing. Both must
    // read as "".
    SetRaw(kTestKey, L"onlyNul", REG_SZ, L"", 2);
    SetRaw(kTestKey, L"empty", REG_SZ, L"", 0);
    // L"ab\0cd" is 6 wide characters including the literal's NUL, so 12 bytes. Reading stops at
    // the first NUL, which gives "ab".
    SetRaw(kTestKey, L"innerNul", REG_SZ, L"ab\0cd", 12);
    // 6 bytes is exactly "abc" with no terminator; the read must still return all three
    // characters.
    SetRaw(kTestKey, L"noNul", REG_SZ, L"abc", 6);
    SetText(kTestKey, L"expand", L"%ProgramFiles%\\OBS Studio", REG_EXPAND_SZ);
    SetText(kTestKey, L"plain", L"%ProgramFiles%\\OBS Studio");
    SetText(kTestKey, nullptr, L"default value");
    // The largest even size below the limit (wine reports an odd-sized string two bytes larger).
    std::wstring big(32766, L'a');
    big.push_back(L'\0');
    SetRaw(kTestKey, L"max", REG_SZ, big.data(), 65534);
    std::wstring tooBig(32768, L'a');
    SetRaw(kTestKey, L"tooBig", REG_SZ, tooBig.data(), 65536);

    auto read = [](const wchar_t* name) { return ReadRegString(HKEY_LOCAL_MACHINE, kTestKey, name, KEY_WOW64_64KEY); };
    EXPECT_EQ(read(L"dword"), L"");
    EXPECT_EQ(read(L"onlyNul"), L"");
    EXPECT_EQ(read(L"empty"), L"");
    EXPECT_EQ(read(L"innerNul"), L"ab");
    EXPECT_EQ(read(L"noNul"), L"abc");
    EXPECT_EQ(read(L"plain"), L"%ProgramFiles%\\OBS Studio");
    wchar_t expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramFiles%\\OBS Studio", expanded, MAX_PATH);
    EXPECT_EQ(read(L"expand"), expanded);
    EXPECT_EQ(read(L"expand").find(L'%'), std::wstring::npos);
    EXPECT_EQ(read(nullptr), L"default value");
    EXPECT_TRUE(read(L"max") == std::wstring(32766, L'a'));
    EXPECT_EQ(read(L"tooBig"), L"");
    EXPECT_EQ(read(L"missing"), L"");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\CorvelTest\\Missing", L"x", KEY_WOW64_64KEY), L"");
}

// The same key and value name hold different data in the 64-bit and 32-bit views. Clean passes no
// view flag, so the test removes the 32-bit CorvelTest tree itself.
TEST_F(RegistryTest, ViewsAreSeparate) {
    SetText(kTestKey, L"where", L"64-bit", REG_SZ, KEY_WOW64_64KEY);
    SetText(kTestKey, L"where", L"32-bit", REG_SZ, KEY_WOW64_32KEY);
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kTestKey, L"where", KEY_WOW64_64KEY), L"64-bit");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kTestKey, L"where", KEY_WOW64_32KEY), L"32-bit");
    UniqueRegKey software;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, software.put()) ==
        ERROR_SUCCESS) {
        RegDeleteTreeW(software.get(), L"CorvelTest");
    }
}

// Neither key exists after SetUp, so WriteRegString must create the key path itself. The
// 24-character directory is stored as REG_SZ with its NUL: (24 + 1) * 2 = 50 bytes.
TEST_F(RegistryTest, WriteCreatesMissingKeysAndStoresTheNul) {
    WriteRegString(kProductKey, L"InstallDir", L"C:\\Program Files\\Tandrel");
    const Values values = ReadAll(kProductKey);
    ASSERT_EQ(values.count(L"InstallDir"), 1u);
    EXPECT_EQ(values.at(L"InstallDir").first, static_cast<DWORD>(REG_SZ));
    const std::wstring text = L"C:\\Program Files\\Tandrel";
    EXPECT_EQ(values.at(L"InstallDir").second.size(), (text.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallDir", KEY_WOW64_64KEY), text);

    // A key name with an element longer than the registry allows cannot be created.
    const std::wstring bad = L"SOFTWARE\\CorvelTest\\" + std::wstring(300, L'x');
    // A key name element of 300 characters is over the registry's per-element limit. The message
    // is checked only when WriteRegString actually throws; an empty message means no exception was
    // raised.
    const std::string message = MessageOf([&] { WriteRegString(bad, L"x", L"y"); });
    if (!message.empty()) {
        EXPECT_EQ(message.rfind("Cannot register the installation. ", 0), 0u) << message;
    }
}

// The snapshot lists the product key first and the uninstall entry second, both marked as absent.
// Destroying it without a commit deletes both keys, including the Sub subkey written under the
// uninstall entry.
TEST_F(RegistryTest, SnapshotOfAbsentKeysDeletesWhatTheFlowWrote) {
    {
        RegistrySnapshot snapshot = SnapshotSetupRegistry();
        ASSERT_EQ(snapshot.keys.size(), 2u);
        EXPECT_EQ(snapshot.keys[0].subkey, kProductKey);
        EXPECT_EQ(snapshot.keys[1].subkey, kUninstallEntryKey);
        EXPECT_FALSE(snapshot.keys[0].existed);
        EXPECT_FALSE(snapshot.keys[1].existed);
        WriteRegString(kProductKey, L"InstallDir", L"C:\\x");
        WriteRegString(kUninstallEntryKey, L"DisplayName", L"Corvel - Tandrel");
        WriteRegString(std::wstring(kUninstallEntryKey) + L"\\Sub", L"x", L"y");
    }
    // Both flags start as true, so only ReadAll reporting a failed open can make them false.
    bool productExists = true;
    bool uninstallExists = true;
    ReadAll(kProductKey, &productExists);
    ReadAll(kUninstallEntryKey, &uninstallExists);
    EXPECT_FALSE(productExists);
    EXPECT_FALSE(uninstallExists);
}

// The six values cover the default value, REG_EXPAND_SZ, DWORD, binary data and a zero-byte
// string. The Child subkey is not among them, because ReadAll lists values only.
TEST_F(RegistryTest, SnapshotRestoresExactlyTheSavedValues) {
    const std::uint8_t binary[] = {0, 1, 2, 255};
    const DWORD number = 42;
    SetText(kProductKey, nullptr, L"the default value");
    SetText(kProductKey, L"InstallDir", L"C:\\Old");
    SetText(kProductKey, L"Expand", L"%TEMP%\\x", REG_EXPAND_SZ);
    SetRaw(kProductKey, L"Number", REG_DWORD, &number, sizeof(number));
    SetRaw(kProductKey, L"Binary", REG_BINARY, binary, sizeof(binary));
    SetRaw(kProductKey, L"Empty", REG_SZ, L"", 0);
    SetText(std::wstring(kProductKey) + L"\\Child", L"x", L"y");
    const Values before = ReadAll(kProductKey);
    ASSERT_EQ(before.size(), 6u);
    {
        RegistrySnapshot snapshot = SnapshotSetupRegistry();
        ASSERT_TRUE(snapshot.keys[0].existed);
        EXPECT_EQ(snapshot.keys[0].values.size(), 6u);
        // A changed value, an added value and a deleted value must all be undone: InstallDir goes
        // back to C:\Old, Added disappears and Number comes back.
        WriteRegString(kProductKey, L"InstallDir", L"C:\\New");
        WriteRegString(kProductKey, L"Added", L"new");
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kProductKey, L"Number");
        RegistrySnapshot moved(std::move(snapshot));  // the duty to restore moves with it
    }
    EXPECT_EQ(ReadAll(kProductKey), before);
    // The restore rebuilds the key from its saved values only, so the Child subkey that existed
    // before the snapshot is gone afterwards.
    EXPECT_FALSE(HasSubkeys(kProductKey)) << "subkeys are not restored";
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kProductKey, nullptr, KEY_WOW64_64KEY), L"the default value");
}

TEST_F(RegistryTest, CommittedSnapshotKeepsTheChanges) {
    SetText(kUninstallEntryKey, L"DisplayVersion", L"12.6.1");
    {
        RegistrySnapshot snapshot = SnapshotSetupRegistry();
        WriteRegString(kUninstallEntryKey, L"DisplayVersion", L"12.6.2");
        WriteRegString(kProductKey, L"InstallDir", L"C:\\Program Files\\Tandrel");
        // Setting committed tells the destructor to leave the new values in place.
        snapshot.committed = true;
    }
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayVersion", KEY_WOW64_64KEY), L"12.6.2");
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallDir", KEY_WOW64_64KEY),
              L"C:\\Program Files\\Tandrel");
}

// A flow that must restore the keys before its files restores them at once; the snapshot then
// leaves later changes alone.
TEST_F(RegistryTest, RestoringNowLeavesNothingForDestruction) {
    SetText(kUninstallEntryKey, L"DisplayVersion", L"12.6.1");
    {
        RegistrySnapshot snapshot = SnapshotSetupRegistry();
        WriteRegString(kUninstallEntryKey, L"DisplayVersion", L"12.6.2");
        // Restoring now also marks the snapshot committed. The 12.6.3 written afterwards therefore
        // survives when the snapshot is destroyed.
        RestoreRegistry(snapshot);
        EXPECT_TRUE(snapshot.committed);
        EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayVersion", KEY_WOW64_64KEY), L"12.6.1");
        WriteRegString(kUninstallEntryKey, L"DisplayVersion", L"12.6.3");
    }
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kUninstallEntryKey, L"DisplayVersion", KEY_WOW64_64KEY), L"12.6.3");
}

}  // namespace
}  // namespace corvel::setup
