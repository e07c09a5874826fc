// The editor tests run from a folder laid out like a plug-in bundle
// (<dir>/Contents/x86_64-win/<program>, resources in <dir>/Contents/Resources), so the
// toolkit finds corvel.uidesc the way it does inside the plug-in.
#include "vstgui/vstgui_init.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    VSTGUI::init(GetModuleHandleW(nullptr));
    const int result = RUN_ALL_TESTS();
    VSTGUI::exit();
    return result;
}
