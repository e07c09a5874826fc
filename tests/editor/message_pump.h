// Handles a window's messages for a while, as a host's message loop does between events.
#pragma once

#include <windows.h>

#include <chrono>

namespace corvel::test {

// Handles messages until one for which handled(msg) holds has been dispatched (true) or
// the deadline has passed (false). The time is checked after every message: paints slower
// than the idle timer keep the queue from ever running empty.
template <typename Predicate>
bool pumpMessagesUntil(std::chrono::steady_clock::time_point deadline, Predicate handled) {
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (handled(msg)) {
                return true;
            }
        } else {
            Sleep(10);
        }
    }
    return false;
}

inline void pumpMessagesFor(std::chrono::milliseconds time) {
    pumpMessagesUntil(std::chrono::steady_clock::now() + time, [](const MSG&) { return false; });
}

}  // namespace corvel::test
