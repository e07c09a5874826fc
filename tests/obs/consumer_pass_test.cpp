// The consumer pass on a section in private memory, with a scripted clock and a
// recording sink: attach, skips, clamps, the ring wrap, timestamps, underruns and
// corrupt counters.
#include "consumer_pass.h"
#include "pass_fixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using corvel::audio::kSharedCapacityFrames;
using namespace corvel::obs;
using namespace corvel::obstest;

// Each test starts with a consumer already attached, at the clock's current time, to a fresh
// section whose producer activity stamp is the current tick.
class ConsumerPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The producer's last tick is set before the attach, so the two-second liveness window is
        // met from the start.
        header().lastProducerQpc = clock.qpc;
        // The attach test shows that readFrame jumps to writeFrame and lastDataNs takes clock.ns,
        // so the underrun gap is measured from here.
        attachConsumer(section.memory(), state, 0x1234, clock);
    }

    corvel::audio::SharedAudioHeader& header() { return section.header(); }
    void setCounters(std::int64_t write, std::int64_t read) {
        header().writeFrame = write;
        header().readFrame = read;
    }
    // Each call is one pass over the shared memory. It updates state and gives the sink at most
    // one packet, as the block test checks.
    PassOutcome pass() { return runConsumerPass(section.memory(), state, clock, sink); }

    // Each frame must be the ring frame at (firstPosition + i) mod capacity.
    static void expectRingFrames(const ReceivedPacket& packet, std::uint32_t firstPosition) {
        // Samples are interleaved stereo int32, two per frame.
        const std::size_t frames = packet.samples.size() / 2;
        for (std::size_t i = 0; i < frames; ++i) {
            // The expected pattern is position on the left and -position-1 on the right, so a
            // frame at position 0 still has a nonzero right sample. The modulo makes a read that
            // wraps expect position 0 after the last ring frame.
            const auto position = static_cast<std::int32_t>((firstPosition + i) % kSharedCapacityFrames);
            ASSERT_EQ(packet.samples[2 * i], position) << "frame " << i;
            ASSERT_EQ(packet.samples[2 * i + 1], -position - 1) << "frame " << i;
        }
    }

    GuardedSection section;
    ScriptedClock clock;
    RecordingSink sink;
    // Consumer-side memory carried from pass to pass: format generation, next timestamp and the
    // time of the last data.
    ConsumerState state;
};

TEST(ConsumerAttach, AnnouncesItselfAndSkipsWhatIsQueued) {
    GuardedSection section;
    ScriptedClock clock;
    ConsumerState state;
    section.header().writeFrame = 5000;
    section.header().formatGeneration = 7;
    // Set to a nonzero value so that the reset to 0 by the attach can be seen.
    state.nextTimestamp = 99;

    // After the attach, the 5000 frames already queued are dropped (readFrame is set to
    // writeFrame), and the generation is copied so that no resync follows.
    attachConsumer(section.memory(), state, 0x5151, clock);

    EXPECT_EQ(section.header().readFrame, 5000);
    EXPECT_EQ(section.header().consumerToken, 0x5151);
    EXPECT_EQ(section.header().consumerOnline, 1u);
    EXPECT_EQ(section.header().lastConsumerQpc, clock.qpc);
    EXPECT_EQ(state.lastFormatGeneration, 7u);
    EXPECT_EQ(state.nextTimestamp, 0u);
    EXPECT_EQ(state.lastDataNs, clock.ns);

    // Leaving clears the online flag and the consumer tick, so others see no consumer.
    leaveSection(section.header());
    EXPECT_EQ(section.header().consumerOnline, 0u);
    EXPECT_EQ(section.header().lastConsumerQpc, 0);
}

TEST(ConsumerAttach, AcceptsOnMagicAndVersionAlone) {
    GuardedSection section;
    // A capacity that does not match is still accepted.
    section.header().capacityFrames = 1234;
    EXPECT_TRUE(acceptsSection(section.header()));
    section.header().version = 3;
    EXPECT_FALSE(acceptsSection(section.header()));
    section.header().version = corvel::audio::kVersion;
    section.header().magic = 0;
    EXPECT_FALSE(acceptsSection(section.header()));
}

TEST(ConsumerAttach, TokenMixesCounterProcessAndThread) {
    // 0x100000000 + 0x10 + 0x3 = 0x100000013; the three parts share no bits, so the sum and the OR
    // give the same value.
    EXPECT_EQ(makeConsumerToken(0x100000000ll, 0x10, 0x3), 0x100000013ll);
}

TEST(ProducerLiveness, FollowsOnlineFlagAndTwoSecondWindow) {
    GuardedSection section;
    auto& header = section.header();
    // 100 seconds' worth of ticks, so now minus two seconds stays positive.
    const std::int64_t now = 100 * kQpcFrequency;
    struct Case {
        std::uint32_t online;
        std::int64_t last;
        bool alive;
    };
    // Exactly two seconds old still counts as alive, one tick older does not. A stamp one tick in
    // the future, a stamp of 0 and an offline flag all count as dead.
    const Case cases[] = {
        {1, now, true},
        {1, now - 2 * kQpcFrequency, true},
        {1, now - 2 * kQpcFrequency - 1, false},
        {1, now + 1, false},
        {1, 0, false},
        {0, now, false},
    };
    for (const Case& c : cases) {
        header.producerOnline = c.online;
        header.lastProducerQpc = c.last;
        EXPECT_EQ(producerRecent(&header, now, kQpcFrequency), c.alive) << c.online << " " << c.last;
    }
    EXPECT_FALSE(producerRecent(nullptr, now, kQpcFrequency));
    // A frequency that is not positive counts as 1 tick per second.
    header.producerOnline = 1;
    header.lastProducerQpc = now - 2;
    // With frequency 0 the window is 2 ticks, so now-2 is alive and now-3 is not.
    EXPECT_TRUE(producerRecent(&header, now, 0));
    header.lastProducerQpc = now - 3;
    EXPECT_FALSE(producerRecent(&header, now, 0));
}

// With a target of 1024 and 2000 frames queued, the passes read 1024 frames (1000 to 2024), then
// 976 (2024 to 3000), then find the ring empty.
TEST_F(ConsumerPassTest, ReadsAtMostOneBlockPerPassAndRefreshesItsTime) {
    header().targetLatencyFrames = 1024;
    setCounters(3000, 1000);
    // The clock moves by 1 ms, so a matching lastConsumerQpc proves the pass refreshed it and did
    // not keep the value from the attach.
    clock.advanceNs(1000000);

    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    EXPECT_EQ(header().lastConsumerQpc, clock.qpc);
    EXPECT_EQ(header().readFrame, 1000 + 1024);
    EXPECT_EQ(header().consumerReadCalls, 1);
    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    ASSERT_EQ(pass(), PassOutcome::kRingEmpty);

    ASSERT_EQ(sink.packets.size(), 2u);
    EXPECT_EQ(sink.packets[0].samples.size(), 2u * 1024);
    EXPECT_EQ(sink.packets[1].samples.size(), 2u * 976);
    expectRingFrames(sink.packets[0], 1000);
    expectRingFrames(sink.packets[1], 2024);
    EXPECT_EQ(header().readFrame, 3000);
    EXPECT_EQ(header().consumerReadCalls, 2);
}

TEST_F(ConsumerPassTest, ReadAcrossTheRingEndTakesTheRestFromTheStart) {
    setCounters(32000 + 1024, 32000);
    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    ASSERT_EQ(sink.packets.size(), 1u);
    // 768 frames from 32000 to the end, then 256 from position 0.
    expectRingFrames(sink.packets[0], 32000);
    // Index 2*768 is the left sample of frame 768, the first frame after the wrap. It must hold
    // position 0, which also shows the ring holds 32768 frames.
    EXPECT_EQ(sink.packets[0].samples[2 * 768], 0);
}

TEST_F(ConsumerPassTest, SkipsAQueueLongerThanFourTargetsToTheNewestTarget) {
    struct Case {
        std::uint32_t targetField;
        std::int64_t queued;
        bool skips;
        std::uint32_t framesPlayed;
    };
    // A queue is skipped only when it exceeds four times the clamped target, which runs from 64 to
    // 4096. A skip keeps the newest clamped target frames, and every case plays at most 1024
    // frames. For example, target 0 acts as 64, so 300 frames (more than 256) skip down to 64,
    // while 256 frames play 256.
    const Case cases[] = {
        {1024, 5000, true, 1024},
        {1024, 4096, false, 1024},
        {0, 300, true, 64},      // a target of 0 acts as 64
        {0, 256, false, 256},
        {10000, 16385, true, 1024},  // a target of 10000 acts as 4096: 4096 frames remain
        {10000, 16384, false, 1024},
    };
    // Starts above the ring size so that positions wrap, and moves by 100000 each case so the
    // cases never share counters.
    std::int64_t base = 40000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.targetField << " queue " << c.queued);
        header().targetLatencyFrames = c.targetField;
        setCounters(base + c.queued, base);
        const std::int64_t skipsBefore = header().consumerSkips;
        // A primed timestamp tells a skip, which must take a new base, from a plain read, which
        // continues from 123.
        state.nextTimestamp = 123;
        sink.packets.clear();

        ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
        ASSERT_EQ(sink.packets.size(), 1u);
        EXPECT_EQ(sink.packets[0].samples.size() / 2, c.framesPlayed);
        EXPECT_EQ(header().consumerSkips - skipsBefore, c.skips ? 1 : 0);
        if (c.skips) {
            const std::uint32_t kept = std::min<std::uint32_t>(std::max(c.targetField, 64u), 4096u);
            // The first frame read is write minus kept. For the first case that is 45000 - 1024 =
            // 43976, or ring position 11208.
            expectRingFrames(sink.packets[0], static_cast<std::uint32_t>((base + c.queued - kept) % kSharedCapacityFrames));
            EXPECT_NE(sink.packets[0].timestampNs, 123u) << "a skip takes a new base";
        } else {
            expectRingFrames(sink.packets[0], static_cast<std::uint32_t>(base % kSharedCapacityFrames));
            EXPECT_EQ(sink.packets[0].timestampNs, 123u);
        }
        base += 100000;
    }
}

TEST_F(ConsumerPassTest, SourceRateIsClampedToTheSupportedRange) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {500000, 384000}, {0, 8000}, {7999, 8000}, {44100, 44100}, {384000, 384000}};
    for (const auto& [field, played] : cases) {
        header().sampleRate = field;
        // Queues 10 new frames from wherever the last case left readFrame, so each pass delivers.
        setCounters(header().readFrame + 10, header().readFrame);
        ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
        EXPECT_EQ(sink.packets.back().sampleRate, played) << field;
    }
}

TEST_F(ConsumerPassTest, FirstPacketTakesTheLongerMarginThenTimestampsContinue) {
    struct Case {
        std::uint32_t target;
        std::uint32_t outputRate;
        std::uint64_t marginNs;
    };
    // The first margin is the longer of a 1024-frame block and the target, taken at the output
    // rate: 1024/48000 s = 21333333 ns, 4096/48000 s = 85333333 ns, 1024/44100 s = 23219954 ns.
    const Case cases[] = {
        {256, 48000, 21333333},   // the 1024-frame mixer block wins
        {4096, 48000, 85333333},  // the target queue wins
        {256, 0, 21333333},       // no output info: 48000 assumed
        {256, 44100, 23219954},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " output " << c.outputRate);
        // A new attach for each case resets nextTimestamp, so the first packet takes a new base.
        attachConsumer(section.memory(), state, 1, clock);
        header().targetLatencyFrames = c.target;
        sink.outputRate = c.outputRate;
        sink.packets.clear();
        const std::uint64_t baseNs = clock.ns;

        for (int i = 0; i < 3; ++i) {
            header().writeFrame = header().writeFrame + 1024;
            ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
            // The 3 ms of clock time between passes does not show in the later timestamps; each
            // one follows on from the end of the previous packet.
            clock.advanceNs(3000000);
        }
        ASSERT_EQ(sink.packets.size(), 3u);
        EXPECT_EQ(sink.packets[0].timestampNs, baseNs + c.marginNs);
        // Each packet starts where the previous ended: 1024 frames at 48000 Hz.
        EXPECT_EQ(sink.packets[1].timestampNs, baseNs + c.marginNs + 21333333);
        EXPECT_EQ(sink.packets[2].timestampNs, baseNs + c.marginNs + 2 * 21333333);
        // Per-packet durations are truncated and then added up: 3 × 21333333 = 63999999, not the
        // exact 64000000.
        EXPECT_EQ(state.nextTimestamp, baseNs + c.marginNs + 63999999);
    }
}

TEST_F(ConsumerPassTest, NewGenerationResynchronisesAndTakesANewBaseAtTheNewRate) {
    setCounters(1024, 0);
    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    const std::uint64_t continued = state.nextTimestamp;

    // The producer restarted at 96000 Hz and announced it; 300 frames of the old stream
    // are still queued because the consumer has not seen the producer's flush.
    header().sampleRate = 96000;
    header().formatGeneration = header().formatGeneration + 1;
    header().writeFrame = 1024 + 300;
    clock.advanceNs(500000000);
    // The new generation drops the 300 frames of the old stream: readFrame jumps to writeFrame and
    // nothing is played.
    ASSERT_EQ(pass(), PassOutcome::kRingEmpty);
    EXPECT_EQ(header().readFrame, 1024 + 300);

    header().writeFrame = 1024 + 300 + 100;
    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    ASSERT_EQ(sink.packets.size(), 2u);
    expectRingFrames(sink.packets[1], 1024 + 300);
    EXPECT_EQ(sink.packets[1].sampleRate, 96000u);
    // The new base is now plus 21333333 ns, the 1024-frame margin at 48000 Hz output, even though
    // the source now runs at 96000 Hz.
    EXPECT_EQ(sink.packets[1].timestampNs, clock.ns + 21333333);
    EXPECT_NE(sink.packets[1].timestampNs, continued);
}

TEST_F(ConsumerPassTest, UnderrunsCountOncePerGapOnlyWhileTheProducerIsAlive) {
    setCounters(100, 100);
    // 100 ms of empty passes 5 ms apart with a live producer: a count at 25, 50, 75, 100 ms.
    for (int i = 0; i < 20; ++i) {
        clock.advanceNs(5000000);
        // Refreshing the producer tick on each pass keeps it inside the two-second window.
        header().lastProducerQpc = clock.qpc;
        ASSERT_EQ(pass(), PassOutcome::kRingEmpty);
    }
    // 20 passes 5 ms apart give 100 ms of silence, counted every 25 ms: four counts.
    EXPECT_EQ(header().consumerUnderruns, 4);

    // Stopped, stale (more than 2 s old) or in the future: not alive, nothing counted.
    const auto stopped = [&] { header().producerOnline = 0; };
    const auto stale = [&] {
        header().producerOnline = 1;
        header().lastProducerQpc = clock.qpc - 2 * kQpcFrequency - 1;
    };
    const auto future = [&] {
        header().producerOnline = 1;
        header().lastProducerQpc = clock.qpc + 1;
    };
    for (const auto& makeDead : {std::function<void()>(stopped), std::function<void()>(stale),
                                 std::function<void()>(future)}) {
        for (int i = 0; i < 20; ++i) {
            clock.advanceNs(5000000);
            makeDead();
            ASSERT_EQ(pass(), PassOutcome::kRingEmpty);
        }
        // With the producer dead, none of the 100 ms stretches adds a count.
        EXPECT_EQ(header().consumerUnderruns, 4);
    }
}

TEST_F(ConsumerPassTest, DeliveredAudioResetsTheUnderrunGap) {
    setCounters(100, 100);
    clock.advanceNs(15000000);
    header().lastProducerQpc = clock.qpc;
    // Delivering 10 frames at 15 ms moves the start of the gap to that moment.
    header().writeFrame = 110;
    ASSERT_EQ(pass(), PassOutcome::kPacketDelivered);
    clock.advanceNs(15000000);
    header().lastProducerQpc = clock.qpc;
    ASSERT_EQ(pass(), PassOutcome::kRingEmpty);
    EXPECT_EQ(header().consumerUnderruns, 0) << "30 ms since attach, but only 15 ms since the last packet";
}

// Counters are writable by any process of the session. Whatever they hold, the copy stays
// inside the ring (the guard page and the position pattern would show otherwise).
TEST_F(ConsumerPassTest, CorruptCountersNeverReadOutsideTheRing) {
    struct Case {
        std::int64_t write;
        std::int64_t read;
        std::uint32_t frames;  // 0: nothing read
    };
    const Case cases[] = {
        {INT64_MAX, INT64_MIN, 0},         // difference overflows: no queue, resynchronised
        {INT64_MIN, INT64_MAX, 0},         // reader ahead: resynchronised
        {1000, 1200, 0},
        {-1, -1025, 1024},                 // negative counters: positions from the low bits
        {INT64_MAX, INT64_MAX - 100, 100}, // top of the counter range
        {INT64_MAX, 0, 256},               // huge queue: skipped to the newest target
        {-5, INT64_MIN, 256},
        {32767 + 1024, 32767, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "write " << c.write << " read " << c.read);
        // Matching the generation makes the counters the only cause of a resync.
        header().formatGeneration = state.lastFormatGeneration;
        header().targetLatencyFrames = 256;
        setCounters(c.write, c.read);
        sink.packets.clear();
        const PassOutcome outcome = pass();
        if (c.frames == 0) {
            EXPECT_EQ(outcome, PassOutcome::kRingEmpty);
            EXPECT_TRUE(sink.packets.empty());
            EXPECT_EQ(header().readFrame, c.write);
            continue;
        }
        ASSERT_EQ(outcome, PassOutcome::kPacketDelivered);
        ASSERT_EQ(sink.packets.size(), 1u);
        ASSERT_EQ(sink.packets[0].samples.size(), 2u * c.frames);
        // The pass has already advanced readFrame by the frames read, so subtracting them gives
        // back the counter of the first frame.
        const std::int64_t firstRead = header().readFrame - c.frames;
        expectRingFrames(sink.packets[0], corvel::audio::ringPosition(firstRead));
    }
}

}  // namespace
