/*
 * Owns registry handles, reads string values with an explicit WOW64 view and environment
 * expansion, writes REG_SZ values under HKLM, and takes and restores snapshots of Setup's two
 * keys. A snapshot records whether each key existed and every value's name, type and bytes.
 * Restoring deletes each key tree and rewrites the saved values. The committed flag decides
 * whether destruction restores: it is set while the snapshot is being built, cleared once it is
 * complete, and set again by RestoreRegistry so a restore runs at most once. Moving passes the
 * duty to the new object.
 */
#include "registry.h"

#include <utility>

#include "setup_text.h"

namespace corvel::setup {

namespace {

// Values larger than this many bytes are read as empty.
constexpr DWORD kMaxStringValueBytes = 65535;
// Size in characters of the buffer for expanded REG_EXPAND_SZ text.
constexpr DWORD kExpandBufferUnits = 32768;
// The registry's own limit for value names (16383 characters) and the terminating NUL.
constexpr DWORD kValueNameUnits = 16384;

// Deletes the whole key tree, subkeys included, and recreates the key only when it existed,
// holding just its saved values. Failures are ignored so the function stays noexcept. If creation
// fails, the key stays deleted.
void RestoreKey(const RegistryKeySnapshot& key) noexcept {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.subkey.c_str());
    if (!key.existed) {
        return;
    }
    UniqueRegKey created;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE | KEY_WOW64_64KEY, nullptr, created.put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    for (const RegistryValueSnapshot& value : key.values) {
        RegSetValueExW(created.get(), value.name.c_str(), 0, value.type, value.data.data(),
                       static_cast<DWORD>(value.data.size()));
    }
}

}  // namespace

UniqueRegKey& UniqueRegKey::operator=(UniqueRegKey&& other) noexcept {
    // The self-move guard stops reset from closing the handle that is about to be kept.
    if (this != &other) {
        reset();
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

void UniqueRegKey::reset() noexcept {
    if (key_ != nullptr) {
        RegCloseKey(std::exchange(key_, nullptr));
    }
}

// Reads in two calls: the first gets type and size, the second gets the data into a buffer sized
// from that.
std::wstring ReadRegString(HKEY root, const std::wstring& subkey, const wchar_t* valueName, REGSAM view) {
    UniqueRegKey key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) {
        return {};
    }
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0 || bytes > kMaxStringValueBytes) {
        return {};
    }
    // One zero unit more than the value can fill, so a value stored without its NUL ends too.
    std::wstring buffer(bytes / 2 + 1, L'\0');
    DWORD readBytes = bytes;
    if (RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &readBytes) !=
        ERROR_SUCCESS) {
        return {};
    }
    // Building from c_str cuts at the first NUL, dropping the terminator and the spare unit.
    std::wstring text(buffer.c_str());
    if (type == REG_EXPAND_SZ && !text.empty()) {
        std::wstring expanded(kExpandBufferUnits, L'\0');
        const DWORD units = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), kExpandBufferUnits);
        // The return value is the needed size including the NUL. A value above the buffer size
        // means the text did not fit, and 0 means failure; both give "".
        if (units == 0 || units > kExpandBufferUnits) {
            return {};
        }
        text.assign(expanded.c_str());
    }
    return text;
}

void WriteRegString(const std::wstring& subkey, const std::wstring& valueName, const std::wstring& text) {
    UniqueRegKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr);
    if (status == ERROR_SUCCESS) {
        // The size includes the terminating NUL. For example, "abc" is stored as 8 bytes.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    }
    if (status != ERROR_SUCCESS) {
        ThrowMessage(L"Cannot register the installation. " + WindowsErrorText(static_cast<std::uint32_t>(status)));
    }
}

RegistrySnapshot::~RegistrySnapshot() {
    RestoreRegistry(*this);
}

void RestoreRegistry(RegistrySnapshot& snapshot) noexcept {
    // A committed snapshot is skipped, so explicit restoring and destruction never both write.
    if (snapshot.committed) {
        return;
    }
    for (const RegistryKeySnapshot& key : snapshot.keys) {
        RestoreKey(key);
    }
    snapshot.committed = true;
}

// The source is emptied and marked committed, so only the new object restores.
RegistrySnapshot::RegistrySnapshot(RegistrySnapshot&& other) noexcept
    : keys(std::move(other.keys)), committed(other.committed) {
    other.keys.clear();
    other.committed = true;
}

namespace {

// Opens each key in the 64-bit view and enumerates its values by index. Each value's bytes are
// read with RegQueryValueExW. A key that cannot be opened is recorded as not existing, with no
// values.
RegistrySnapshot SnapshotRegistryKeys(const std::vector<std::wstring>& subkeys) {
    RegistrySnapshot snapshot;
    // Until it is complete the snapshot must not restore anything.
    snapshot.committed = true;
    for (const std::wstring& subkey : subkeys) {
        RegistryKeySnapshot entry;
        entry.subkey = subkey;
        UniqueRegKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, key.put()) ==
            ERROR_SUCCESS) {
            entry.existed = true;
            std::wstring name(kValueNameUnits, L'\0');
            for (DWORD index = 0;; ++index) {
                DWORD nameUnits = kValueNameUnits;
                DWORD type = 0;
                DWORD bytes = 0;
                // This call fetches the name, type and size only; the data is read separately
                // below.
                const LSTATUS status =
                    RegEnumValueW(key.get(), index, name.data(), &nameUnits, nullptr, &type, nullptr, &bytes);
                if (status == ERROR_NO_MORE_ITEMS) {
                    break;
                }
                if (status != ERROR_SUCCESS) {
                    // A throw here destroys the snapshot while it is still committed, so nothing
                    // is restored.
                    ThrowMessage(L"Cannot back up existing installer registration.");
                }
                RegistryValueSnapshot value;
                // On success, nameUnits holds the name length without the NUL.
                value.name.assign(name.c_str(), nameUnits);
                value.type = type;
                value.data.assign(bytes, 0);
                DWORD readBytes = bytes;
                if (RegQueryValueExW(key.get(), value.name.c_str(), nullptr, nullptr,
                                     bytes == 0 ? nullptr : value.data.data(), &readBytes) != ERROR_SUCCESS) {
                    ThrowMessage(L"Cannot read existing installer registration.");
                }
                entry.values.push_back(std::move(value));
            }
        }
        snapshot.keys.push_back(std::move(entry));
    }
    // Only after every key is read does the snapshot take on the duty to restore.
    snapshot.committed = false;
    return snapshot;
}

}  // namespace

// Takes the product key first, then the uninstall entry.
RegistrySnapshot SnapshotSetupRegistry() {
    return SnapshotRegistryKeys({kProductKey, kUninstallEntryKey});
}

}  // namespace corvel::setup
