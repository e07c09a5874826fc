// The import address table of a loaded module: what it imports from a DLL by name, and a way
// to put a test's function in place of one of those imports while the module runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace corvel::obstest {

// Calls visit with the name and the table slot of every function that module imports from
// dllName (compared without case). Imports by ordinal are passed with an empty name.
void forEachImport(HMODULE module, const char* dllName, const std::function<void(const std::string&, void**)>& visit);

// Replaces one import of a loaded module for as long as the object lives: every call the
// module makes to it reaches the replacement instead.
class ImportReplacement {
public:
    ImportReplacement(HMODULE module, const char* dllName, const char* functionName, void* replacement);
    ~ImportReplacement();
    ImportReplacement(const ImportReplacement&) = delete;
    ImportReplacement& operator=(const ImportReplacement&) = delete;

    bool installed() const { return slot_ != nullptr; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace corvel::obstest
