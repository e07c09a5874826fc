/*
 * Binds the GUI toolkit to the module's handle at start and releases it at stop.
 */
#include "editor_toolkit.h"

#include "vstgui/vstgui_init.h"

void startEditorToolkit(void* moduleHandle) { VSTGUI::init(static_cast<HINSTANCE>(moduleHandle)); }

void stopEditorToolkit() { VSTGUI::exit(); }
