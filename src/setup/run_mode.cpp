/*
 * Splits the command line with CommandLineToArgvW and frees the array with LocalFree.
 */
#include "run_mode.h"

#include <windows.h>
#include <shellapi.h>

#include <string_view>

namespace corvel::setup {

bool IsUninstallCommandLine(const wchar_t* commandLine) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) {
        return false;  // a failed split counts as no arguments
    }
    // A count of 2 means the program name plus exactly one argument.
    const bool uninstall = count == 2 && std::wstring_view(arguments[1]) == L"/uninstall";
    LocalFree(arguments);
    return uninstall;
}

}  // namespace corvel::setup
