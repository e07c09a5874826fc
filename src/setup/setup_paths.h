// Windows path rules that must hold for drive paths and for network paths (\\server\share).
// The standard library's lexical rules fall short for network paths under mingw, so the
// rules Setup depends on are written here, on the path's text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvel::setup {

namespace fs = std::filesystem;

// A path split into its root name (as written: "C:", "\\server\share", "\\?\C:", ...),
// whether a root separator follows it, and its elements (empty elements dropped).
struct PathParts {
    std::wstring rootName;
    bool hasRootSeparator = false;
    std::vector<std::wstring> elements;
};

PathParts SplitPath(const std::wstring& text);

// The lexically normal text: '/' becomes '\', "." elements go, an element followed by ".."
// goes with it, runs of separators merge; the root name's separators become '\'. A path that
// ends in a separator keeps one (C:\a\ stays C:\a\), unless it ends in a kept ".." (..\ is
// ..). The disk is not consulted.
std::wstring LexicallyNormalText(const fs::path& path);

// Absolute in the Windows sense: a drive with a root separator, a network path or a
// device/namespace path (\\?\..., \\.\..., \??\...).
bool IsAbsoluteWindowsPath(const fs::path& path);

// Has any root at all: a leading separator, a drive letter with a colon (D:foo), a network
// or device prefix. Joining such a path to a folder would escape that folder.
bool HasRootOrDrive(const fs::path& path);

// The path library's equality: root names compared as text with '/' and '\' alike, then
// element by element, case-sensitively; runs of separators count as one, and a trailing
// separator counts (C:\a\ is not C:\a).
bool PathEquals(const fs::path& a, const fs::path& b);

// The path without its last element and the separators before it; a bare root stays.
fs::path ParentPathOf(const fs::path& path);

// The last element ("" when the path ends in a separator or is a bare root).
std::wstring FileNameOf(const fs::path& path);

}  // namespace corvel::setup
