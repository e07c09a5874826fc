// How Setup shows a failure to the user: message boxes with Setup's caption.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace corvel::setup {

// The window title, also the caption of every message box.
inline constexpr wchar_t kSetupCaption[] = L"Corvel | Tandrel V12.6.2";

// The message of an exception as UTF-16 (invalid UTF-8 shown as replacement characters).
std::wstring ExceptionText(const std::exception& error);

// An error box with Setup's caption; owner may be null. Never raises.
void ShowErrorBox(HWND owner, const std::wstring& text) noexcept;

}  // namespace corvel::setup
