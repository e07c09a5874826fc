/*
 * Checks the shared-audio protocol helpers: the magic's byte order, the mapping of frame counters
 * to ring slots and byte offsets, the saturating queue length, the accepted source-rate range and
 * the 64-bit shared accessors, then the handle wrapper's move and close behavior.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ca = corvel::audio;

TEST(Protocol, MagicIsCrvlInMemoryOrder) {
    char bytes[4];
    std::memcpy(bytes, &ca::kMagic, 4);
    EXPECT_EQ(0, std::memcmp(bytes, "CRVL", 4));
}

TEST(Protocol, FramePositionsAndByteOffsets) {
    auto byteOffsetOfFrame = [](std::int64_t frame) {
        return offsetof(ca::SharedAudioMemory, samples) + 8u * ca::ringPosition(frame);
    };
    // Frame 32767 takes the last 8-byte slot; frame 32768 lands at byte 160, the offset of
    // samples, so the position wraps there.
    EXPECT_EQ(byteOffsetOfFrame(32767), ca::kSharedAudioMemoryBytes - 8);
    EXPECT_EQ(byteOffsetOfFrame(32768), 160u);
    // Foreign writers may leave any value: the position stays inside the ring.
    EXPECT_EQ(ca::ringPosition(-1), 32767u);
    EXPECT_EQ(ca::ringPosition(INT64_MIN), 0u);
    EXPECT_EQ(ca::ringPosition(INT64_MAX), 32767u);
}

TEST(Protocol, QueueLength) {
    struct Case { std::int64_t write, read, expected; };
    // A negative difference, or one that would overflow int64, yields 0; 5 - (-5) gives 10.
    const Case cases[] = {
        {1200, 1000, 200},
        {1000, 1200, 0},
        {INT64_MAX, -1, 0},           // would overflow
        {INT64_MIN, 1, 0},            // would overflow
        {INT64_MAX, 0, INT64_MAX},    // large but representable: callers handle it
        {5, -5, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ca::queuedFramesBetween(c.write, c.read), c.expected) << c.write << " - " << c.read;
    }
}

TEST(Protocol, SupportedRatesAndSharedHelpers) {
    EXPECT_FALSE(ca::isSupportedSourceRate(7999));
    EXPECT_TRUE(ca::isSupportedSourceRate(8000));
    EXPECT_TRUE(ca::isSupportedSourceRate(384000));
    EXPECT_FALSE(ca::isSupportedSourceRate(384001));

    volatile std::int64_t field = 41;
    // The increment returns the new value: 41 becomes 42.
    EXPECT_EQ(ca::incrementShared64(&field), 42);
    ca::storeShared64(&field, -7);
    EXPECT_EQ(ca::loadShared64(&field), -7);
}

#include "win_handle.h"

TEST(WinHandle, ClosesOnceAndMoves) {
    corvel::win::UniqueHandle a(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    ASSERT_TRUE(a);
    HANDLE raw = a.get();
    corvel::win::UniqueHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    b.reset();
    EXPECT_FALSE(b);
    // INVALID_HANDLE_VALUE also counts as empty.
    corvel::win::UniqueHandle invalid(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(invalid);
}
