// Mouse buttons and modifier keys of a mouse event, and what a view answers to one.
#pragma once

#include <cstdint>

namespace VSTGUI {

// Buttons, modifiers and the double-click flag share one int. Bit 0 is not used by any flag.
enum CButton : int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
};

// Modifiers and the double-click flag are left out.
inline constexpr int32_t kAllMouseButtons = kLButton | kMButton | kRButton | kButton4 | kButton5;

class CButtonState {
public:
    // Implicit, so raw flag ints can be passed wherever a state is expected.
    constexpr CButtonState(int32_t state = 0) : state_(state) {}

    // Example: kLButton | kShift (2 | 16 = 18) gives a button state of 2 and a modifier state of
    // 16.
    constexpr int32_t getButtonState() const { return state_ & kAllMouseButtons; }
    constexpr int32_t getModifierState() const { return state_ & (kShift | kControl | kAlt | kApple); }
    constexpr bool isLeftButton() const { return (state_ & kLButton) != 0; }
    constexpr bool isRightButton() const { return (state_ & kRButton) != 0; }
    constexpr bool isDoubleClick() const { return (state_ & kDoubleClick) != 0; }
    constexpr operator int32_t() const { return state_; }
    constexpr int32_t operator&(int32_t mask) const { return state_ & mask; }

private:
    int32_t state_;
};

// In CFrame, only kMouseEventHandled from a press captures the view for the moves and the release
// that follow.
enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

}  // namespace VSTGUI
