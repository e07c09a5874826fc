/*
 * Turns exception messages into UTF-16 text and shows it in error boxes that carry Setup's
 * caption.
 */
#include "error_display.h"

#include "setup_text.h"

namespace corvel::setup {

std::wstring ExceptionText(const std::exception& error) {
    return WideFromUtf8Lenient(error.what());
}

void ShowErrorBox(HWND owner, const std::wstring& text) noexcept {
    MessageBoxW(owner, text.c_str(), kSetupCaption, MB_ICONERROR);
}

}  // namespace corvel::setup
