// Setup's error convention and its text, error and path routines.
//
// Every failure Setup raises itself is a std::runtime_error whose message is UTF-8, made by
// ThrowMessage from a UTF-16 text. The catch sites convert the message back to UTF-16.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// Raises std::runtime_error carrying the UTF-8 form of the message.
[[noreturn]] void ThrowMessage(const std::wstring& message);

// UTF-16 to UTF-8; never fails (unpaired surrogates become U+FFFD).
std::string Utf8FromWide(std::wstring_view text);

// Strict UTF-8 to UTF-16; raises std::runtime_error("Invalid UTF-8 path") on any invalid
// sequence. An empty input gives an empty result.
std::wstring WideFromUtf8(std::string_view text);

// Lenient UTF-8 to UTF-16 for showing exception texts: invalid sequences become U+FFFD
// instead of raising (a file-system error may carry a path in another code page).
std::wstring WideFromUtf8Lenient(std::string_view text);

// The system's text for a Windows error code (its CR LF kept), then " (code)".
// "Unknown Windows error (code)" when the system has no text.
std::wstring WindowsErrorText(std::uint32_t code);

// Lower-cases the ASCII capitals only (the classic locale's towlower).
std::wstring ToLowerCopy(std::wstring text);

// The lines of a text file's bytes: split at LF, a CR before it dropped (CR LF files read
// the same as LF files); the text after the last LF is a line too unless it is empty.
std::vector<std::string_view> SplitLines(std::string_view bytes);

// Full path of the running executable; raises "Cannot locate Setup.exe.".
fs::path SetupExePath();

// Path of a known folder; raises "Windows could not locate a system folder.".
fs::path KnownFolderPath(const KNOWNFOLDERID& id);

// True when path lies strictly inside folder: both lexically normalised (drive and network
// paths alike), ASCII case ignored.
bool IsPathUnder(const fs::path& path, const fs::path& folder);

}  // namespace corvel::setup
