/*
 * Checks whether a path is a usable 64-bit OBS Studio and records the accepted ones.
 * AddObsCandidate reduces a candidate to its root with CanonicalObsRoot. It requires
 * bin/64bit/obs64.exe to be an x64 PE image and obs.dll to be present, then reads the version and
 * looks for portable markers. Roots that differ only in letter case are merged into one entry of
 * the shared installations list. ValidateSelectedObs repeats the obs.dll check later, for the
 * chosen root.
 */
#include "obs_candidate.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <exception>

#include "setup_fs.h"
#include "setup_paths.h"
#include "setup_text.h"
#include "win_handle.h"

namespace corvel::setup {

std::vector<ObsInstallation> installations;

namespace {

constexpr std::uint16_t kDosSignature = 0x5A4D;      // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kOptionalMagicPe32Plus = 0x020B;
constexpr DWORD kDosHeaderBytes = 64;
constexpr long kLfanewOffset = 60;
// Signature, COFF file header and the PE32+ optional header.
constexpr DWORD kNtHeadersBytes = 4 + 20 + 240;
// Caps the buffer size reported for a version resource, so an oversized value is refused instead
// of being allocated.
constexpr DWORD kMaxVersionInfoBytes = 0x1000000;
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// Markers of a portable OBS root, tested in this order.
constexpr std::array<const wchar_t*, 3> kPortableMarkers = {L"portable_mode.txt", L"portable_mode",
                                                            L"config/obs-studio"};

template <typename T>
T ReadLittleEndian(const unsigned char* bytes) {
    // memcpy avoids unaligned access. The value is read in host byte order, which is little-endian
    // on x64 Windows.
    T value{};
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

bool ReadExactly(HANDLE file, unsigned char* buffer, DWORD count) {
    DWORD done = 0;
    // A short read counts as failure, so a truncated file never looks like a valid header.
    return ReadFile(file, buffer, count, &done, nullptr) && done == count;
}

bool LastElementIs(const fs::path& path, const wchar_t* lowerName) {
    return ToLowerCopy(FileNameOf(path)) == lowerName;
}

}  // namespace

fs::path CanonicalObsRoot(const fs::path& candidate) {
    fs::path path = candidate;
    // This strips trailing separators. For "C:\OBS\" the file name is empty, so the path becomes
    // "C:\OBS".
    while (FileNameOf(path).empty()) {
        fs::path parent = ParentPathOf(path);
        if (parent.native() == path.native()) {
            break;  // a bare root stays
        }
        path = std::move(parent);
    }
    if (LastElementIs(path, L"obs64.exe")) {
        path = ParentPathOf(path);
    }
    // Example: "C:\OBS\bin\64bit\obs64.exe" becomes "C:\OBS\bin\64bit" above, and then "C:\OBS"
    // here.
    if (LastElementIs(path, L"64bit") && LastElementIs(ParentPathOf(path), L"bin")) {
        path = ParentPathOf(ParentPathOf(path));
    }
    return fs::path(LexicallyNormalText(AbsolutePath(path)));
}

bool IsX64PeImage(const fs::path& file) {
    win::UniqueHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        return false;
    }
    std::array<unsigned char, kDosHeaderBytes> dos{};
    if (!ReadExactly(handle.get(), dos.data(), kDosHeaderBytes) ||
        ReadLittleEndian<std::uint16_t>(dos.data()) != kDosSignature) {
        return false;
    }
    const auto lfanew = ReadLittleEndian<std::int32_t>(dos.data() + kLfanewOffset);
    // The offset is read as signed, so a value with its top bit set is refused rather than sent as
    // a huge seek.
    if (lfanew < 0) {
        return false;
    }
    LARGE_INTEGER offset{};
    offset.QuadPart = lfanew;
    if (!SetFilePointerEx(handle.get(), offset, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::array<unsigned char, kNtHeadersBytes> nt{};
    if (!ReadExactly(handle.get(), nt.data(), kNtHeadersBytes)) {
        return false;
    }
    // The machine field sits 4 bytes in, just after the signature. The optional-header magic sits
    // at 24, after the 20-byte COFF header.
    return ReadLittleEndian<std::uint32_t>(nt.data()) == kPeSignature &&
           ReadLittleEndian<std::uint16_t>(nt.data() + 4) == kMachineAmd64 &&
           ReadLittleEndian<std::uint16_t>(nt.data() + 24) == kOptionalMagicPe32Plus;
}

ObsVersion ReadObsVersion(const fs::path& exe) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    if (size == 0 || size > kMaxVersionInfoBytes) {
        return {};
    }
    std::vector<unsigned char> info(size, 0);
    if (!GetFileVersionInfoW(exe.c_str(), 0, size, info.data())) {
        return {};
    }
    void* block = nullptr;
    UINT blockBytes = 0;
    if (!VerQueryValueW(info.data(), L"\\", &block, &blockBytes) || block == nullptr ||
        blockBytes < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, block, sizeof(fixed));
    if (fixed.dwSignature != kFixedFileInfoSignature) {
        return {};
    }
    const DWORD major = HIWORD(fixed.dwFileVersionMS);
    const DWORD minor = LOWORD(fixed.dwFileVersionMS);
    const DWORD patch = HIWORD(fixed.dwFileVersionLS);
    ObsVersion version;
    version.majorVersion = static_cast<std::int32_t>(major);
    version.versionText = std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(patch);
    return version;
}

void AddObsCandidate(fs::path candidate, bool portableHint, bool running) {
    if (candidate.empty()) {
        return;
    }
    try {
        const fs::path root = CanonicalObsRoot(candidate);
        const fs::path exe = root / L"bin/64bit/obs64.exe";
        if (!IsRegularFile(exe) || !IsX64PeImage(exe)) {
            return;
        }
        if (!IsRegularFile(root / L"bin/64bit/obs.dll")) {
            return;
        }
        ObsVersion version = ReadObsVersion(exe);
        // A portable hint from the caller stands. Otherwise the first marker found inside the root
        // makes the candidate portable.
        bool portable = portableHint;
        if (!portable) {
            for (const wchar_t* marker : kPortableMarkers) {
                if (PathExists(root / marker)) {
                    portable = true;
                    break;
                }
            }
        }
        // Matching is case-insensitive. A repeat keeps the first entry's root and version, and
        // only adds the portable and running flags to it.
        const std::wstring key = ToLowerCopy(root.native());
        for (ObsInstallation& existing : installations) {
            if (ToLowerCopy(existing.root.native()) == key) {
                existing.portable = existing.portable || portable;
                existing.running = existing.running || running;
                return;
            }
        }
        ObsInstallation entry;
        entry.root = root;
        entry.majorVersion = version.majorVersion;
        entry.versionText = std::move(version.versionText);
        entry.portable = portable;
        entry.running = running;
        installations.push_back(std::move(entry));
    } catch (const std::exception&) {
        // Detection shows only what it accepted; a candidate that cannot be checked is dropped.
    }
}

void ValidateSelectedObs(const fs::path& root) {
    const fs::path dll = root / L"bin/64bit/obs.dll";
    // Checked again at install time because the folder may have changed since detection.
    if (IsRegularFile(dll) && IsX64PeImage(dll)) {
        return;
    }
    ThrowMessage(kIncompleteObsMessage);
}

}  // namespace corvel::setup
