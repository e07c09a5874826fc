// The path-list records (installed-files.txt, owned-roots.txt): UTF-8, one path per LF line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// Reads a path list. A record that does not exist (the file or its folder missing) is the
// empty list. A record that exists but cannot be opened or read completely raises
// "Cannot read the installation record: " + path + CR LF + WindowsErrorText, so that a
// shortened list is never written back; so does a line holding a NUL character. Invalid
// UTF-8 raises "Invalid UTF-8 path".
// Accepts CR LF line ends, a last line without LF and empty lines.
std::vector<fs::path> ReadPathList(const fs::path& file);

// The file's bytes: each path once (ASCII case ignored, the first kept), UTF-8, LF-ended.
std::string FormatPathList(const std::vector<fs::path>& paths);

}  // namespace corvel::setup
