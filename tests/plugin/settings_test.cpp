// The settings vocabulary: the 36-byte state record and the parameter mappings.
#include "settings.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace CorvelRimo;
using corvel::test::FakeStream;
using corvel::test::stateRecordBytes;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every field differs from the default record {0, 256, 128, 128, 4, 0, 48000}, so a field that is
// reset or overwritten shows up in the comparisons.
TransportSettings custom() {
    TransportSettings s;
    s.bufferMode = 4;
    s.queueFrames = 1024;
    s.tapBufferFrames = 3008;
    s.sendChunkFrames = 512;
    s.jitterProtectionMs = 12;
    s.sampleRateMode = 1;
    s.manualSourceRate = 96000;
    return s;
}

TEST(StateRecord, DefaultRecordHasExactBytes) {
    FakeStream stream;
    ASSERT_EQ(writeStateRecord(&stream, TransportSettings{}), Steinberg::kResultOk);
    EXPECT_EQ(stream.writes, 1);
    // 36 bytes: the magic, the version and seven 32-bit fields, in the order bufferMode,
    // queueFrames, tapBufferFrames, sendChunkFrames, jitterProtectionMs, sampleRateMode,
    // manualSourceRate.
    EXPECT_EQ(stream.bytes, stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}));
    EXPECT_EQ(std::string(stream.bytes.data(), 4), "CRVT");
}

TEST(StateRecord, WriteFailsOnMissingFailedOrShortStream) {
    EXPECT_EQ(writeStateRecord(nullptr, TransportSettings{}), Steinberg::kResultFalse);
    FakeStream failing;
    failing.fail = true;
    EXPECT_EQ(writeStateRecord(&failing, TransportSettings{}), Steinberg::kResultFalse);
    FakeStream shortWrite;
    // The stream takes only 20 of the 36 bytes; a short write counts as a failure.
    shortWrite.writeLimit = 20;
    EXPECT_EQ(writeStateRecord(&shortWrite, TransportSettings{}), Steinberg::kResultFalse);
    EXPECT_EQ(shortWrite.writes, 1);  // no second attempt
}

TEST(StateRecord, RoundTripKeepsEveryField) {
    FakeStream stream;
    ASSERT_EQ(writeStateRecord(&stream, custom()), Steinberg::kResultOk);
    TransportSettings loaded;
    ASSERT_TRUE(readStateRecord(&stream, loaded));
    EXPECT_EQ(loaded, custom());
}

// The header or the length is bad in each case, so the whole record is refused: the target keeps
// its custom() values instead of being partly loaded.
TEST(StateRecord, RejectedRecordsLeaveSettingsUntouched) {
    struct Case {
        const char* name;
        std::vector<char> bytes;
        Steinberg::int32 readLimit;
        bool fail;
    };
    const std::vector<Case> cases = {
        {"35 bytes", [] { auto b = stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}); b.pop_back(); return b; }(), 1 << 30, false},
        {"short read of a whole record", stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}), 20, false},
        {"version 2", stateRecordBytes(0x54565243u, 2, {0, 256, 128, 128, 4, 0, 48000}), 1 << 30, false},
        {"wrong magic", stateRecordBytes(0x4C565243u, 1, {0, 256, 128, 128, 4, 0, 48000}), 1 << 30, false},
        {"failed read", stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}), 1 << 30, true},
    };
    for (const Case& c : cases) {
        FakeStream stream;
        stream.bytes = c.bytes;
        stream.readLimit = c.readLimit;
        stream.fail = c.fail;
        TransportSettings settings = custom();
        EXPECT_FALSE(readStateRecord(&stream, settings)) << c.name;
        EXPECT_EQ(settings, custom()) << c.name;
        EXPECT_EQ(stream.reads, 1) << c.name;  // one read, never a second
    }
    TransportSettings settings = custom();
    EXPECT_FALSE(readStateRecord(nullptr, settings));
    EXPECT_EQ(settings, custom());
}

// The record itself is accepted here, and each field outside its range falls back to its default
// while valid fields load. Because loaded starts as custom(), the expected defaults show that the
// fallback is the default and not the previous value.
TEST(StateRecord, FieldsOutOfRangeFallBackOneByOne) {
    struct Case {
        std::vector<std::uint32_t> fields;
        TransportSettings expected;
    };
    // Builds a default TransportSettings and applies one change to it, so each expectation names
    // only the fields that differ from the defaults.
    auto with = [](auto change) {
        TransportSettings s;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {{5, 256, 128, 128, 4, 0, 48000}, TransportSettings{}},
        {{0, 63, 128, 128, 4, 0, 48000}, TransportSettings{}},
        {{0, 4097, 128, 128, 4, 0, 48000}, TransportSettings{}},
        {{0, 256, 128, 31, 4, 0, 48000}, TransportSettings{}},
        {{0, 256, 128, 1025, 4, 0, 48000}, TransportSettings{}},
        {{0, 256, 128, 128, 31, 0, 48000}, TransportSettings{}},
        {{0, 256, 128, 128, 4, 2, 48000}, TransportSettings{}},
        {{0, 256, 128, 128, 4, 0, 7999}, TransportSettings{}},
        {{0, 256, 128, 128, 4, 0, 384001}, TransportSettings{}},
        {{0, 256, 63, 128, 4, 0, 48000}, TransportSettings{}},
        {{0, 256, 4097, 128, 4, 0, 48000}, TransportSettings{}},
        // Tap buffer frames load back over the whole range the parameter writes.
        {{0, 256, 2048, 128, 4, 0, 48000}, with([](auto& s) { s.tapBufferFrames = 2048; })},
        {{0, 256, 2080, 128, 4, 0, 48000}, with([](auto& s) { s.tapBufferFrames = 2080; })},
        {{0, 256, 4096, 128, 4, 0, 48000}, with([](auto& s) { s.tapBufferFrames = 4096; })},
        {{0, 256, 3000, 128, 4, 0, 48000}, with([](auto& s) { s.tapBufferFrames = 3000; })},
        {{0, 256, 128, 128, 4, 1, 22050}, with([](auto& s) { s.sampleRateMode = 1; s.manualSourceRate = 22050; })},
        // One bad field does not spoil the others.
        {{9, 100, 128, 999, 30, 1, 8000},
         with([](auto& s) { s.queueFrames = 100; s.sendChunkFrames = 999; s.jitterProtectionMs = 30; s.sampleRateMode = 1; s.manualSourceRate = 8000; })},
    };
    for (const Case& c : cases) {
        FakeStream stream;
        stream.bytes = stateRecordBytes(0x54565243u, 1, c.fields);
        TransportSettings loaded = custom();
        // true even when fields fall back, since only the header and length decide rejection.
        ASSERT_TRUE(readStateRecord(&stream, loaded));
        EXPECT_EQ(loaded, c.expected) << "fields " << ::testing::PrintToString(c.fields);
    }
}

// The index is the normalized value times 4, rounded half to even: 0.5 becomes 0, 1.5 becomes 2,
// 2.5 becomes 2 and 3.5 becomes 4. NaN and values out of range clamp to the ends.
TEST(Mappings, BufferModeAndRatesRoundHalfToEven) {
    EXPECT_EQ(bufferModeIndex(0.125), 0u);
    EXPECT_EQ(bufferModeIndex(0.375), 2u);
    EXPECT_EQ(bufferModeIndex(0.625), 2u);
    EXPECT_EQ(bufferModeIndex(0.875), 4u);
    EXPECT_EQ(bufferModeIndex(kNaN), 0u);
    EXPECT_EQ(bufferModeIndex(1.7), 4u);
    EXPECT_EQ(bufferModeIndex(-3.0), 0u);
    // Manual rates are seven steps in sixths: 0.25 x 6 = 1.5 rounds to index 2 (88200), and NaN
    // gives index 0 (44100).
    EXPECT_EQ(manualRateFromNormalized(0.25), 88200u);
    EXPECT_EQ(manualRateFromNormalized(kNaN), 44100u);
    EXPECT_EQ(manualRateFromNormalized(1.0), 384000u);
    EXPECT_EQ(jitterFromNormalized(0.13333333333333333), 4u);
    EXPECT_EQ(jitterFromNormalized(kNaN), 0u);
    // The rate mode switches at 0.5 inclusive, unlike the half-to-even rounding above.
    EXPECT_EQ(sampleRateModeFromNormalized(0.5), 1u);
    EXPECT_EQ(sampleRateModeFromNormalized(0.49), 0u);
    EXPECT_EQ(sampleRateModeFromNormalized(kNaN), 0u);
}

TEST(Mappings, FramesAreMultiplesOf32WithinBounds) {
    EXPECT_EQ(framesFromNormalized(0.25, 64, 4096), 1088u);  // 1072 lies half-way: even quotient 34
    EXPECT_EQ(framesFromNormalized(0.5, 32, 1024), 512u);    // 528 goes to 16 x 32
    EXPECT_EQ(framesFromNormalized(kNaN, 64, 4096), 64u);
    EXPECT_EQ(framesFromNormalized(1.0, 64, 4096), 4096u);
    EXPECT_EQ(framesFromNormalized(7.0, 32, 1024), 1024u);
    // Every multiple of 32 in range survives the round trip; 100 comes back as 96.
    for (std::uint32_t frames = 64; frames <= 4096; frames += 32) {
        TransportSettings s;
        s.queueFrames = frames;
        ASSERT_EQ(framesFromNormalized(normalizedFor(s, kParamQueueSize), 64, 4096), frames);
    }
    TransportSettings s;
    s.queueFrames = 100;
    // 100 is stored unsnapped as (100 - 64) / 4032. Mapping back gives 100, and 100 / 32 = 3.125
    // rounds to 3, so the result is 96.
    EXPECT_DOUBLE_EQ(normalizedFor(s, kParamQueueSize), 36.0 / 4032.0);
    EXPECT_EQ(framesFromNormalized(normalizedFor(s, kParamQueueSize), 64, 4096), 96u);
}

// 46050 lies half way between 44100 and 48000, and 92100 half way between 88200 and 96000; ties
// resolve to the lower rate. Rates below or above the list clamp to 0.0 and 1.0.
TEST(Mappings, NearestSourceRatePrefersTheLowerRateOnTies) {
    EXPECT_EQ(nearestSourceRateNormalized(46050), 0.0);
    EXPECT_EQ(nearestSourceRateNormalized(46051), 0.16666666666666666);
    EXPECT_EQ(manualRateFromNormalized(nearestSourceRateNormalized(92100)), 88200u);
    EXPECT_EQ(manualRateFromNormalized(nearestSourceRateNormalized(288000)), 192000u);
    EXPECT_EQ(nearestSourceRateNormalized(0), 0.0);
    EXPECT_EQ(nearestSourceRateNormalized(1000000), 1.0);
    for (std::uint32_t rate : kManualSourceRates) {
        EXPECT_EQ(manualRateFromNormalized(nearestSourceRateNormalized(rate)), rate);
    }
}

// Worked values: queue 256 gives (256 - 64) / 4032, tap 128 gives 64 / 4032, chunk 128 gives (128
// - 32) / 992, jitter 4 gives 4 / 30, and 48000 is index 1 of 6.
TEST(Mappings, DefaultsMapToTheParameterDefaults) {
    const TransportSettings defaults;
    EXPECT_EQ(normalizedFor(defaults, kParamBufferMode), 0.0);
    EXPECT_EQ(normalizedFor(defaults, kParamQueueSize), 0.047619047619047616);
    EXPECT_EQ(normalizedFor(defaults, kParamTapBufferFrames), 0.015873015873015872);
    EXPECT_EQ(normalizedFor(defaults, kParamSendChunk), 0.0967741935483871);
    EXPECT_EQ(normalizedFor(defaults, kParamJitterProtection), 0.13333333333333333);
    EXPECT_EQ(normalizedFor(defaults, kParamSampleRateMode), 0.0);
    EXPECT_EQ(normalizedFor(defaults, kParamManualSourceRate), 0.16666666666666666);
    TransportSettings back;
    for (Steinberg::Vst::ParamID id = kFirstParamId; id <= kLastParamId; ++id) {
        ASSERT_TRUE(applyNormalized(back, id, normalizedFor(defaults, id)));
    }
    EXPECT_EQ(back, defaults);
    // Applying a value to id 107 is refused.
    EXPECT_FALSE(applyNormalized(back, 107, 0.5));
}

}  // namespace
