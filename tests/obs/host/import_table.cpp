/*
 * Walks the import table of a loaded 64-bit module in memory and lets a caller redirect one
 * imported function. forEachImport finds every import descriptor that names the given DLL and
 * passes each entry's name and address slot to a visitor. ImportReplacement uses it to find the
 * first slot for a named function, saves that slot's value and writes the replacement; its
 * destructor writes the saved value back.
 */
#include "import_table.h"

#include <cstdint>
#include <cstring>

namespace corvel::obstest {

void forEachImport(HMODULE module, const char* dllName, const std::function<void(const std::string&, void**)>& visit) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // e_lfanew is the offset from the module base to the NT headers. All later addresses are
    // relative to the base as well.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import directory has nothing to visit.
    if (dir.Size == 0) {
        return;
    }
    // The descriptor array ends with an entry whose Name is 0.
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
        // DLL names are matched without regard to case.
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), dllName) != 0) {
            continue;
        }
        // OriginalFirstThunk lists the names and FirstThunk holds the matching slots the loader
        // filled with addresses; both are walked in step, and the list ends with a zero entry.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            std::string name;
            // An import by ordinal has no name, so the visitor gets an empty string for it.
            if (!IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                name = reinterpret_cast<const char*>(
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
            }
            visit(name, reinterpret_cast<void**>(&slots->u1.Function));
        }
    }
}

namespace {

// The table may lie in a read-only page.
void writeSlot(void** slot, void* value) {
    DWORD old = 0;
    // The page is made writable only for this single store, and its former protection is put back
    // afterwards.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

ImportReplacement::ImportReplacement(HMODULE module, const char* dllName, const char* functionName, void* replacement) {
    forEachImport(module, dllName, [&](const std::string& name, void** slot) {
        // Only the first slot whose name matches is kept.
        if (slot_ == nullptr && name == functionName) {
            slot_ = slot;
        }
    });
    // When no slot matches, nothing is written and the destructor does nothing.
    if (slot_ != nullptr) {
        original_ = *slot_;
        writeSlot(slot_, replacement);
    }
}

ImportReplacement::~ImportReplacement() {
    if (slot_ != nullptr) {
        writeSlot(slot_, original_);
    }
}

}  // namespace corvel::obstest
