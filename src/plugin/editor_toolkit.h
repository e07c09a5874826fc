// Start and stop of the editor's drawing toolkit on the module handle, from the module's
// first InitDll and last ExitDll.
#pragma once

void startEditorToolkit(void* moduleHandle);
void stopEditorToolkit();
