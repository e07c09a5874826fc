// Paths of built files, handed in by the build as Linux paths and used under wine.
#pragma once

#include <filesystem>
#include <string>

namespace corvel::test {

// "/work/x/y" as "Z:\work\x\y" (wine maps Z: to the root); other paths unchanged.
inline std::filesystem::path windowsPath(const std::string& built) {
    if (built.empty() || built[0] != '/') {
        return std::filesystem::path(built);
    }
    std::string path = "Z:" + built;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return std::filesystem::path(path);
}

inline std::filesystem::path pluginBundle() { return windowsPath(CORVEL_PLUGIN_BUNDLE); }

}  // namespace corvel::test
