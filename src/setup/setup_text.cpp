/*
 * Holds the conversions behind Setup's error convention: ThrowMessage turns a UTF-16 message into
 * a UTF-8 runtime_error, and WideFromUtf8Lenient turns such a text back for display. WideFromUtf8
 * and the lenient form share ConvertUtf8, differing only in whether invalid sequences fail. The
 * other routines are small helpers the flows share: system error text, ASCII lower-casing, line
 * splitting, the executable's and known folders' paths, and IsPathUnder, whose containment test
 * rests on LexicallyNormalText from setup_paths.
 */
#include "setup_text.h"

#include <cwctype>
#include <stdexcept>

#include "setup_paths.h"

namespace corvel::setup {

void ThrowMessage(const std::wstring& message) {
    throw std::runtime_error(Utf8FromWide(message));
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // The first call only sizes the output and the second fills it; a sizing result of 0 leaves an
    // empty string.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), bytes, nullptr, nullptr);
    }
    return result;
}

namespace {

std::wstring ConvertUtf8(std::string_view text, DWORD flags) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    // With MB_ERR_INVALID_CHARS any invalid sequence makes the sizing call return 0; with flags 0
    // invalid bytes are replaced instead.
    if (units == 0) {
        throw std::runtime_error("Invalid UTF-8 path");
    }
    std::wstring result(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), length, result.data(), units);
    return result;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
    return ConvertUtf8(text, MB_ERR_INVALID_CHARS);
}

std::wstring WideFromUtf8Lenient(std::string_view text) {
    try {
        return ConvertUtf8(text, 0);
    } catch (const std::runtime_error&) {
        // Should even the lenient conversion fail, the whole text becomes a single U+FFFD.
        return L"\uFFFD";
    }
}

std::wstring WindowsErrorText(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and write its address
    // through the pointer, hence the cast of &buffer and the LocalFree afterwards.
    const DWORD length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (buffer != nullptr) {
        text.assign(buffer, length);
        LocalFree(buffer);
    } else {
        text = L"Unknown Windows error";
    }
    return text + L" (" + std::to_wstring(code) + L")";
}

std::wstring ToLowerCopy(std::wstring text) {
    // Setup never changes the C locale, so towlower maps 'A'..'Z' only; spelled out so the
    // result does not depend on the C runtime's notion of the classic locale.
    for (wchar_t& unit : text) {
        if (unit >= L'A' && unit <= L'Z') {
            unit = static_cast<wchar_t>(unit - L'A' + L'a');
        }
    }
    return text;
}

std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // "a\r\nb\n" gives {"a", "b"} and "a\n\nb" gives {"a", "", "b"}; an empty input gives no
        // lines.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

fs::path SetupExePath() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
        ThrowMessage(L"Cannot locate Setup.exe.");
    }
    // The path is rebuilt from c_str() so that it stops at the first null and drops the zero
    // padding of the buffer.
    return fs::path(std::wstring(buffer.c_str()));
}

fs::path KnownFolderPath(const KNOWNFOLDERID& id) {
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
    if (FAILED(result)) {
        // SHGetKnownFolderPath's output is freed on failure as well as on success.
        CoTaskMemFree(raw);
        ThrowMessage(L"Windows could not locate a system folder.");
    }
    fs::path path(raw);
    CoTaskMemFree(raw);
    return path;
}

bool IsPathUnder(const fs::path& path, const fs::path& folder) {
    const std::wstring pathText = ToLowerCopy(LexicallyNormalText(path));
    std::wstring folderText = ToLowerCopy(LexicallyNormalText(folder));
    if (folderText.empty()) {
        return false;
    }
    if (folderText.back() != L'\\') {
        folderText.push_back(L'\\');
    }
    return pathText.size() > folderText.size() && pathText.compare(0, folderText.size(), folderText) == 0;
}

}  // namespace corvel::setup
