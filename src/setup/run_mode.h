// Which of Setup's two runs a command line selects.
#pragma once

namespace corvel::setup {

// True only for exactly one argument equal to "/uninstall" (case-sensitive); every other
// command line, none included, opens the installer window.
bool IsUninstallCommandLine(const wchar_t* commandLine);

}  // namespace corvel::setup
