// Geometry of the installer window at a given client size and DPI, and the run-mode choice.
#include <gtest/gtest.h>

#include "run_mode.h"
#include "window_layout.h"

namespace corvel::setup {
namespace {

TEST(WindowLayout, ScrollOffsetStaysWithinContentMinusClient) {
    struct Case {
        int dpi, clientHeight, requested, expected;
    };
    const Case cases[] = {
        {96, 400, 500, 234},  {96, 400, -10, 0},    {96, 400, 100, 100},
        {96, 634, 50, 0},     {96, 900, 50, 0},     {144, 400, 1000, 951 - 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampScrollPos(c.requested, c.clientHeight, c.dpi), c.expected)
            << "dpi " << c.dpi << " client " << c.clientHeight << " requested " << c.requested;
    }
}

TEST(WindowLayout, WheelMovesWholeNotchesOnly) {
    // One notch away from the user at 30 ends at the top.
    EXPECT_EQ(ClampScrollPos(ScrollPosAfterWheel(30, 120, 96), 400, 96), 0);
    EXPECT_EQ(ScrollPosAfterWheel(50, 60, 96), 50);       // half a notch moves nothing
    EXPECT_EQ(ScrollPosAfterWheel(0, -240, 96), 120);     // two notches toward the user
    EXPECT_EQ(ScrollPosAfterWheel(0, -239, 96), 60);      // the partial notch is dropped
    EXPECT_EQ(ScrollPosAfterWheel(0, -120, 144), 90);
}

TEST(WindowLayout, ScrollBarRequests) {
    EXPECT_EQ(ScrollPosAfterRequest(SB_LINEDOWN, 10, 400, 0, 96), 40);
    EXPECT_EQ(ScrollPosAfterRequest(SB_LINEUP, 100, 400, 0, 144), 55);
    EXPECT_EQ(ScrollPosAfterRequest(SB_PAGEDOWN, 10, 400, 0, 96), 410);
    EXPECT_EQ(ScrollPosAfterRequest(SB_PAGEUP, 410, 400, 0, 96), 10);
    EXPECT_EQ(ScrollPosAfterRequest(SB_THUMBTRACK, 10, 400, 123, 96), 123);
    for (int unchanged : {SB_THUMBPOSITION, SB_TOP, SB_BOTTOM, SB_ENDSCROLL}) {
        EXPECT_EQ(ScrollPosAfterRequest(unchanged, 77, 400, 5, 96), 77) << unchanged;
    }
}

TEST(WindowLayout, ScrollBarCoversContentWithClientPage) {
    EXPECT_EQ(ScrollBarFor(400, 100, 96), (ScrollBarState{0, 633, 400, 100}));
    // A client at least as tall as the content: the page covers the whole range.
    const ScrollBarState tall = ScrollBarFor(700, ClampScrollPos(80, 700, 96), 96);
    EXPECT_EQ(tall.position, 0);
    EXPECT_GE(tall.page, tall.maximum - tall.minimum + 1);
}

TEST(WindowLayout, ControlsScaleWithDpiAndMoveWithScroll) {
    const DesignRect install{398, 576, 156, 38};
    EXPECT_EQ(PlaceControl(install, 96, 0), (PixelRect{398, 576, 156, 38}));
    EXPECT_EQ(PlaceControl(install, 144, 0), (PixelRect{597, 864, 234, 57}));
    EXPECT_EQ(PlaceControl(install, 96, 234), (PixelRect{398, 342, 156, 38}));
    EXPECT_EQ(PlaceControl(DesignRect{24, 20, 700, 40}, 120, 10), (PixelRect{30, 15, 875, 50}));
}

TEST(WindowLayout, MinimumSizeAndFirstClientArea) {
    EXPECT_EQ(MinimumTrackSize(96).cx, 774);
    EXPECT_EQ(MinimumTrackSize(96).cy, 360);
    EXPECT_EQ(MinimumTrackSize(144).cx, 1161);
    EXPECT_EQ(MinimumTrackSize(144).cy, 540);
    const RECT client = DesignClientRect(144);
    EXPECT_EQ(client.right, 1122);
    EXPECT_EQ(client.bottom, 951);
}

TEST(WindowLayout, WindowIsCentredAndLimitedToWorkAreaHeight) {
    // Fits: centred.
    EXPECT_EQ(InitialWindowPlacement(RECT{0, 0, 1920, 1040}, RECT{-8, -31, 756, 642}),
              (PixelRect{578, 183, 764, 673}));
    // A low work area: 16 pixels less than it, the top edge 8 pixels below its top.
    const PixelRect low = InitialWindowPlacement(RECT{0, 40, 1280, 640}, RECT{0, 0, 764, 673});
    EXPECT_EQ(low.height, 584);
    EXPECT_EQ(low.y, 48);
    // A narrow work area: the width is kept and the left edge lies outside.
    const PixelRect narrow = InitialWindowPlacement(RECT{0, 0, 600, 1040}, RECT{0, 0, 764, 673});
    EXPECT_EQ(narrow.width, 764);
    EXPECT_EQ(narrow.x, -82);
}

TEST(RunMode, OnlyTheExactSingleArgumentUninstalls) {
    struct Case {
        const wchar_t* commandLine;
        bool uninstall;
    };
    const Case cases[] = {
        {L"Setup.exe /uninstall", true},
        {L"\"C:\\Program Files\\Tandrel\\Tandrel_Uninstall.exe\" /uninstall", true},
        {L"Setup.exe \"/uninstall\"", true},
        {L"Setup.exe", false},
        {L"Setup.exe /Uninstall", false},
        {L"Setup.exe /UNINSTALL", false},
        {L"Setup.exe /uninstall now", false},
        {L"Setup.exe /uninstallx", false},
        {L"Setup.exe uninstall", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUninstallCommandLine(c.commandLine), c.uninstall) << testing::PrintToString(std::wstring(c.commandLine));
    }
}

}  // namespace
}  // namespace corvel::setup
