// What the module does on its first InitDll and last ExitDll.
#include "editor_toolkit.h"

#include "sdk/module_entry.h"

bool InitModule() {
    startEditorToolkit(moduleHandle);
    return true;
}

bool DeinitModule() {
    stopEditorToolkit();
    return true;
}
