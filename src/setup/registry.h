// Registry reads and writes with explicit views, and the restorable snapshot of Setup's keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvel::setup {

// Setup's two keys under HKEY_LOCAL_MACHINE, 64-bit view.
inline constexpr wchar_t kProductKey[] = L"SOFTWARE\\Corvel\\Tandrel";
inline constexpr wchar_t kUninstallEntryKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tandrel";

// Owns an open registry key.
class UniqueRegKey {
public:
    UniqueRegKey() noexcept = default;
    explicit UniqueRegKey(HKEY key) noexcept : key_(key) {}
    ~UniqueRegKey() { reset(); }
    UniqueRegKey(UniqueRegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    UniqueRegKey& operator=(UniqueRegKey&& other) noexcept;
    UniqueRegKey(const UniqueRegKey&) = delete;
    UniqueRegKey& operator=(const UniqueRegKey&) = delete;

    HKEY get() const noexcept { return key_; }
    HKEY* put() noexcept { reset(); return &key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }
    void reset() noexcept;

private:
    HKEY key_ = nullptr;
};

// A REG_SZ / REG_EXPAND_SZ value (the latter expanded); "" on any failure. valueName null
// reads the key's unnamed default value. view: KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0.
std::wstring ReadRegString(HKEY root, const std::wstring& subkey, const wchar_t* valueName,
                           REGSAM view);

// Creates the key under HKLM (64-bit view) when missing and sets a REG_SZ value. Raises
// "Cannot register the installation. " + WindowsErrorText.
void WriteRegString(const std::wstring& subkey, const std::wstring& valueName,
                    const std::wstring& text);

struct RegistryValueSnapshot {
    std::wstring name;  // empty for the default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegistryKeySnapshot {
    std::wstring subkey;  // under HKEY_LOCAL_MACHINE
    bool existed = false;
    std::vector<RegistryValueSnapshot> values;
};

// Saved values of HKLM keys (64-bit view). Unless `committed` is set, destruction deletes
// each key and recreates it with exactly its saved values (or leaves it deleted when it did
// not exist). Moving transfers the duty to restore.
class RegistrySnapshot {
public:
    RegistrySnapshot() = default;
    ~RegistrySnapshot();
    RegistrySnapshot(RegistrySnapshot&& other) noexcept;
    RegistrySnapshot& operator=(RegistrySnapshot&&) = delete;
    RegistrySnapshot(const RegistrySnapshot&) = delete;
    RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

    std::vector<RegistryKeySnapshot> keys;
    bool committed = false;
};

// Restores the keys now unless the snapshot is committed, then marks it committed so that
// destruction does nothing more. Never raises.
void RestoreRegistry(RegistrySnapshot& snapshot) noexcept;

// Snapshot of the product key, then the uninstall entry. Raises "Cannot back up existing
// installer registration." or "Cannot read existing installer registration.".
RegistrySnapshot SnapshotSetupRegistry();

}  // namespace corvel::setup
