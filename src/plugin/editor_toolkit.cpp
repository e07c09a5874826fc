#include "editor_toolkit.h"

void startEditorToolkit(void* /*moduleHandle*/) {}

void stopEditorToolkit() {}
