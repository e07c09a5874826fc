/*
 * Splits and rewrites Windows path text without touching the disk, treating '/' and '\' alike as
 * separators and writing '\' in any text it builds. RootNameLength recognises drive, NT-namespace,
 * device and network prefixes, and every public routine rests on it: IsAbsoluteWindowsPath and
 * HasRootOrDrive call it directly, ParentPathOf and FileNameOf go through RootLength, and
 * LexicallyNormalText and PathEquals go through SplitPath. The results feed the file-system
 * wrappers and the containment tests in setup_text and the uninstall flow.
 */
#include "setup_paths.h"

namespace corvel::setup {

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Length of the root name at the start of the text (0 when there is none).
std::size_t RootNameLength(const std::wstring& text) {
    const std::size_t size = text.size();
    // Any ASCII letter before a colon counts as a drive: "d:x" has a 2-character root name.
    if (size >= 2 && IsDriveLetter(text[0]) && text[1] == L':') {
        return 2;
    }
    if (size >= 4 && IsSeparator(text[0]) && text[1] == L'?' && text[2] == L'?' && IsSeparator(text[3])) {
        return 3;  // \??\ (NT object namespace)
    }
    if (size >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
        if (size >= 4 && (text[2] == L'?' || text[2] == L'.') && IsSeparator(text[3])) {
            return 3;  // \\?\ or \\.\ (device and namespace prefixes)
        }
        if (size >= 3 && !IsSeparator(text[2])) {
            std::size_t end = 2;
            while (end < size && !IsSeparator(text[end])) {
                ++end;
            }
            // The root name runs to the next separator: \\srv\share\x gives 5 ("\\srv"), and share
            // is the first element; three leading separators give no root name.
            return end;  // \\server
        }
    }
    return 0;
}

// Length of the root name plus the run of separators after it.
std::size_t RootLength(const std::wstring& text) {
    // C:\\a gives 4: the 2-character drive plus both separators.
    std::size_t end = RootNameLength(text);
    while (end < text.size() && IsSeparator(text[end])) {
        ++end;
    }
    return end;
}

std::wstring WithBackslashes(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return text;
}

}  // namespace

PathParts SplitPath(const std::wstring& text) {
    PathParts parts;
    const std::size_t nameLength = RootNameLength(text);
    parts.rootName = text.substr(0, nameLength);
    std::size_t position = nameLength;
    parts.hasRootSeparator = position < text.size() && IsSeparator(text[position]);
    while (position < text.size()) {
        while (position < text.size() && IsSeparator(text[position])) {
            ++position;
        }
        std::size_t end = position;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        if (end > position) {
            parts.elements.push_back(text.substr(position, end - position));
        }
        position = end;
    }
    return parts;
}

std::wstring LexicallyNormalText(const fs::path& path) {
    const std::wstring& text = path.native();
    if (text.empty()) {
        return {};
    }
    const PathParts parts = SplitPath(text);
    std::vector<std::wstring> kept;
    for (const std::wstring& element : parts.elements) {
        if (element == L".") {
            continue;
        }
        // A ".." cancels the last kept ordinary element; with nothing to cancel it is kept in a
        // relative path (..\..\x stays) and dropped under a root (C:\..\x becomes C:\x).
        if (element == L"..") {
            if (!kept.empty() && kept.back() != L"..") {
                kept.pop_back();
                continue;
            }
            if (parts.hasRootSeparator) {
                continue;  // nothing above the root
            }
        }
        kept.push_back(element);
    }
    std::wstring result = WithBackslashes(parts.rootName);
    if (parts.hasRootSeparator) {
        result.push_back(L'\\');
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            result.push_back(L'\\');
        }
        result += kept[i];
    }
    const bool endsInElement = !parts.elements.empty() && (IsSeparator(text.back()) || parts.elements.back() == L"." ||
                                                           parts.elements.back() == L"..");
    // As the path library does: a kept ".." takes no separator after it (..\.. stays ..\..).
    if (!kept.empty() && kept.back() != L".." && endsInElement) {
        result.push_back(L'\\');
    }
    if (result.empty()) {
        // Everything cancelled: a\.. builds "" and returns ".".
        result = L".";
    }
    return result;
}

bool IsAbsoluteWindowsPath(const fs::path& path) {
    const std::wstring& text = path.native();
    const std::size_t nameLength = RootNameLength(text);
    // C:\x and \\srv\share pass; C:x, a bare C: and a bare \\srv fail, because nothing or no
    // separator follows the root name.
    return nameLength > 0 && nameLength < text.size() && IsSeparator(text[nameLength]);
}

bool HasRootOrDrive(const fs::path& path) {
    const std::wstring& text = path.native();
    if (text.empty()) {
        return false;
    }
    // \x, D:foo and \\srv are true; foo\bar is false. Index 1 being ':' is enough, whatever the
    // first character.
    return IsSeparator(text[0]) || RootNameLength(text) > 0 || (text.size() >= 2 && text[1] == L':');
}

bool PathEquals(const fs::path& a, const fs::path& b) {
    const PathParts left = SplitPath(a.native());
    const PathParts right = SplitPath(b.native());
    // A separator after the last element is an empty last element to the path library:
    // C:\a\ and C:\a are different paths.
    const auto endsInSeparator = [](const fs::path& path, const PathParts& parts) {
        return !parts.elements.empty() && IsSeparator(path.native().back());
    };
    // Root names are equal after '/' becomes '\', so //srv matches \\srv, but case counts: c: and
    // C: differ.
    return WithBackslashes(left.rootName) == WithBackslashes(right.rootName) &&
           left.hasRootSeparator == right.hasRootSeparator && left.elements == right.elements &&
           endsInSeparator(a, left) == endsInSeparator(b, right);
}

fs::path ParentPathOf(const fs::path& path) {
    const std::wstring& text = path.native();
    const std::size_t rootLength = RootLength(text);
    if (text.size() <= rootLength) {
        return path;
    }
    std::size_t end = text.size();
    if (!IsSeparator(text[end - 1])) {
        while (end > rootLength && !IsSeparator(text[end - 1])) {
            --end;
        }
    }
    while (end > rootLength && IsSeparator(text[end - 1])) {
        --end;
    }
    return fs::path(text.substr(0, end));
}

std::wstring FileNameOf(const fs::path& path) {
    const std::wstring& text = path.native();
    const std::size_t rootLength = RootLength(text);
    std::size_t start = text.size();
    while (start > rootLength && !IsSeparator(text[start - 1])) {
        --start;
    }
    return text.substr(start);
}

}  // namespace corvel::setup
