// Handles a window's messages for a while, as a host's message loop does between events.
#pragma once

#include <windows.h>

#include <chrono>

namespace corvel::test {

// The time is checked after every message: paints slower than the idle timer keep the
// queue from ever running empty.
inline void pumpMessagesFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            Sleep(10);
        }
    }
}

}  // namespace corvel::test
