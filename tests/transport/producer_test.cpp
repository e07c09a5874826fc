// The producer's decisions without the session's kernel objects: queue tables, liveness,
// the audio thread's push, one sender pass over a private section, and the telemetry.
#include "shared_audio_producer.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ca = corvel::audio;
using CorvelRimo::SharedAudioProducer;

namespace {

// Ticks per second for every clock in these tests, so 2 * kFrequency is two seconds.
constexpr std::int64_t kFrequency = 10'000'000;
// A fixed current time of 5000 seconds at kFrequency, which keeps times two seconds earlier well
// above zero.
constexpr std::int64_t kNow = 50'000'000'000;

// A SharedAudioMemory that ends exactly at an inaccessible page and starts after a filled
// slack area, so a write outside it faults or shows in the canary.
class GuardedSection {
public:
    // Reserves two pages more than the section needs, all inaccessible, and commits only the pages
    // between them, leaving a guard page on each side. For a section of 10000 bytes: pages = 3, 5
    // pages reserved, 12288 committed, 2288 bytes of slack.
    GuardedSection() {
        constexpr std::size_t kPage = 4096;
        const std::size_t pages = (ca::kSharedAudioMemoryBytes + kPage - 1) / kPage;
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, (pages + 2) * kPage, MEM_RESERVE, PAGE_NOACCESS));
        VirtualAlloc(base_ + kPage, pages * kPage, MEM_COMMIT, PAGE_READWRITE);
        slack_ = base_ + kPage;
        slackBytes_ = pages * kPage - ca::kSharedAudioMemoryBytes;
        // VirtualAlloc hands out committed pages zeroed, so only the slack gets the canary; the
        // section itself, header included, starts all zero.
        std::memset(slack_, kCanary, slackBytes_);
        // The section starts right after the slack, so its last byte touches the upper guard page.
        shared_ = reinterpret_cast<ca::SharedAudioMemory*>(slack_ + slackBytes_);
    }
    // MEM_RELEASE needs size 0 and the base of the reservation, and frees the guard pages with it.
    // Copying is deleted so two objects never release the same reservation.
    ~GuardedSection() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedSection(const GuardedSection&) = delete;
    GuardedSection& operator=(const GuardedSection&) = delete;

    ca::SharedAudioMemory& memory() { return *shared_; }
    ca::SharedAudioHeader& header() { return shared_->header; }
    // A write just before the section lands in the slack and changes a byte here; a write past its
    // end faults on the guard page. If the size is a multiple of 4096, there is no slack and this
    // returns true.
    bool canaryIntact() const {
        for (std::size_t i = 0; i < slackBytes_; ++i) {
            if (slack_[i] != kCanary) return false;
        }
        return true;
    }

private:
    static constexpr unsigned char kCanary = 0xC5;
    unsigned char* base_ = nullptr;
    unsigned char* slack_ = nullptr;
    std::size_t slackBytes_ = 0;
    ca::SharedAudioMemory* shared_ = nullptr;
};

std::vector<std::int32_t> signalFrames(std::uint64_t first, std::uint32_t count) {
    // Two interleaved samples per frame, left then right. std::size_t{count} widens before the
    // multiplication, so the product is not taken in 32 bits.
    std::vector<std::int32_t> frames(std::size_t{count} * 2);
    corvel::test::fillSignal(frames.data(), first, count);
    return frames;
}

// A producer as the running sender leaves it while a consumer is alive, without a thread.
std::unique_ptr<SharedAudioProducer> connectedProducer() {
    auto producer = std::make_unique<SharedAudioProducer>();
    // Both flags are set by hand instead of starting the sender thread. pushFrames refuses a
    // producer that is not running, and it discards frames while receiverConnected is false.
    producer->running = true;
    producer->receiverConnected = true;
    return producer;
}

// Pushes count frames of the signal starting at index first, in pieces the ring accepts.
void pushSignal(SharedAudioProducer& producer, std::uint64_t first, std::uint32_t count) {
    const auto frames = signalFrames(first, count);
    // A fatal assertion here returns only from this helper; the calling test goes on running.
    ASSERT_TRUE(producer.pushFrames(frames.data(), count));
}

// Frames of the shared ring from counter value `from`, as left samples of the signal.
bool ringHoldsSignal(const ca::SharedAudioMemory& shared, std::int64_t from, std::uint64_t firstIndex,
                     std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // from + i is computed in uint64_t, so counters near INT64_MAX wrap modulo 2^64 instead of
        // overflowing a signed value before ringPosition maps them to a slot.
        const std::uint32_t position = ca::ringPosition(static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + i));
        if (shared.samples[2 * position] != corvel::test::signalLeft(firstIndex + i) ||
            shared.samples[2 * position + 1] != corvel::test::signalRight(firstIndex + i)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(TransportTables, TargetQueueAndSendChunkPerMode) {
    struct Case {
        std::uint32_t mode, hostBlock, queue, jitter, chunk, rate, target, sendChunk;
    };
    // Row fields are mode, host block, custom queue, jitter ms, custom chunk, rate, then the
    // expected target and send chunk. The expected targets work out as follows. Mode 1 is rate /
    // 500, at least 64. Mode 2 is rate / 250. Mode 3 is rate / 100, at least 256. Mode 4 is the
    // queue plus jitter ms at the rate, truncated: 256 + 4 × 48 = 448 and 256 + 4 × 44.1 = 432.
    // That sum is held between 64 and 4096, since 4096 + 30 × 384 gives 4096.
    const Case cases[] = {
        {0, 512, 256, 4, 128, 48000, 1024, 128},   // Auto: twice the host block
        {0, 16, 256, 4, 128, 48000, 192, 128},     // Auto: rate / 250 wins
        {0, 0, 256, 4, 128, 44100, 176, 128},
        {0, 4096, 256, 4, 128, 48000, 2048, 128},  // Auto's upper bound
        {1, 512, 256, 4, 128, 48000, 96, 64},
        {1, 512, 256, 4, 128, 44100, 88, 64},
        {1, 512, 256, 4, 128, 8000, 64, 64},
        {2, 512, 256, 4, 128, 48000, 192, 128},
        {2, 512, 256, 4, 128, 44100, 176, 128},
        {3, 512, 256, 4, 128, 48000, 480, 256},
        {3, 512, 256, 4, 128, 44100, 441, 256},
        {3, 512, 256, 4, 128, 8000, 256, 256},
        {4, 512, 256, 4, 128, 48000, 448, 128},
        {4, 512, 256, 4, 128, 44100, 432, 128},
        {4, 512, 4096, 30, 128, 384000, 4096, 128},
        {4, 512, 0, 0, 128, 48000, 64, 128},
        {7, 512, 256, 4, 16, 48000, 448, 32},      // above 4 acts as Custom
        {4, 512, 256, 4, 2000, 48000, 448, 1024},  // chunk capped by the staging buffer
    };
    // A fresh producer for each row, so no setting carries over.
    for (const Case& c : cases) {
        SharedAudioProducer producer;
        producer.bufferMode = c.mode;
        producer.hostBlockFrames = c.hostBlock;
        producer.customQueueFrames = c.queue;
        producer.jitterProtectionMs = c.jitter;
        producer.customSendChunkFrames = c.chunk;
        EXPECT_EQ(producer.targetQueueFrames(c.rate), c.target) << "mode " << c.mode << " rate " << c.rate;
        EXPECT_EQ(producer.sendChunkFramesForMode(), c.sendChunk) << "mode " << c.mode;
    }
}

TEST(TransportLiveness, EdgesOfTheTwoSecondWindow) {
    struct Case {
        std::uint32_t online;
        std::int64_t last, frequency;
        bool alive;
    };
    // With a non-positive frequency, the two-second window shrinks to two ticks, so kNow - 2
    // passes and kNow - 3 fails.
    const Case cases[] = {
        {1, kNow - 2 * kFrequency, kFrequency, true},       // exactly two seconds old
        {1, kNow - 2 * kFrequency - 1, kFrequency, false},  // one tick older
        {1, kNow, kFrequency, true},
        {1, kNow + 1, kFrequency, false},                   // in the future
        {1, 0, kFrequency, false},
        {1, -5, kFrequency, false},
        {0, kNow, kFrequency, false},                       // flag cleared
        {1, kNow - 2, 0, true},                             // a non-positive frequency counts as 1
        {1, kNow - 3, -7, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CorvelRimo::isPeerAlive(c.online, c.last, kNow, c.frequency), c.alive)
            << "online " << c.online << " age " << (kNow - c.last) << " frequency " << c.frequency;
    }
}

TEST(PushFrames, RefusesBadCallsAndDropsWholeBlocksWhenFull) {
    // One frame more than the ring holds, so every push size tried below has enough source data.
    auto frames = signalFrames(0, CorvelRimo::kLocalRingFrames + 1);
    SharedAudioProducer stopped;
    EXPECT_FALSE(stopped.pushFrames(frames.data(), 16));

    auto producer = connectedProducer();
    EXPECT_FALSE(producer->pushFrames(nullptr, 16));
    EXPECT_FALSE(producer->pushFrames(frames.data(), 0));
    // A push longer than the ring is refused outright and writes nothing. The ring holds 16384
    // frames, as the 16000 + 384 fill below shows.
    EXPECT_FALSE(producer->pushFrames(frames.data(), 16385));
    EXPECT_EQ(producer->localWriteFrame.load(), 0u);
    EXPECT_TRUE(producer->pushFrames(frames.data(), 16384));
    EXPECT_EQ(producer->localWriteFrame.load(), 16384u);

    producer = connectedProducer();
    // 16000 stored leaves 384 free, so a 512-frame block is dropped whole, counted as one drop,
    // and no part of it is written.
    EXPECT_TRUE(producer->pushFrames(frames.data(), 16000));
    EXPECT_FALSE(producer->pushFrames(frames.data(), 512));
    EXPECT_EQ(producer->localDrops.load(), 1u);
    EXPECT_EQ(producer->localWriteFrame.load(), 16000u);
    EXPECT_TRUE(producer->pushFrames(frames.data(), 384));  // exactly fills the ring

    // No live consumer: accepted and discarded, nothing stored, nothing counted.
    producer = connectedProducer();
    producer->receiverConnected = false;
    EXPECT_TRUE(producer->pushFrames(frames.data(), 512));
    EXPECT_EQ(producer->localWriteFrame.load(), 0u);
    EXPECT_EQ(producer->localDrops.load(), 0u);
}

TEST(PushFrames, CopiesAcrossTheLocalRingEnd) {
    auto producer = connectedProducer();
    // Both counters start 100 frames before the ring end, with the ring empty. Of the 300 frames,
    // 100 land at the end and 200 at the start, because counters are absolute and positions are
    // taken modulo the ring size.
    producer->localWriteFrame = CorvelRimo::kLocalRingFrames - 100;
    producer->localReadFrame = CorvelRimo::kLocalRingFrames - 100;
    pushSignal(*producer, 0, 300);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const std::uint32_t position = (CorvelRimo::kLocalRingFrames - 100 + i) % CorvelRimo::kLocalRingFrames;
        ASSERT_EQ(producer->localRing[2 * position], corvel::test::signalLeft(i)) << i;
        ASSERT_EQ(producer->localRing[2 * position + 1], corvel::test::signalRight(i)) << i;
    }
}

class SenderPassTest : public ::testing::Test {
protected:
    // Marks the consumer online with its last time at kNow, so with fixedClock it is alive at age
    // zero.
    void SetUp() override {
        producer = connectedProducer();
        ca::SharedAudioHeader& header = section.header();
        header.consumerOnline = 1;
        ca::storeShared64(&header.lastConsumerQpc, kNow);
    }

    static std::int64_t fixedClock() noexcept { return kNow; }

    // Every pass uses the fixture's one SenderState, so passes within a test share what it
    // records, such as the rate already announced.
    CorvelRimo::SenderPassResult pass(CorvelRimo::QpcClock clock = fixedClock) {
        return producer->runSenderPass(section.memory(), state, clock, kFrequency, nullptr);
    }

    std::unique_ptr<SharedAudioProducer> producer;
    GuardedSection section;
    CorvelRimo::SenderState state;
};

TEST_F(SenderPassTest, AnnouncesEachRateOnceAndFlushesBothRings) {
    ca::SharedAudioHeader& header = section.header();
    header.formatGeneration = 7;
    ca::storeShared64(&header.writeFrame, 5000);
    ca::storeShared64(&header.readFrame, 1000);
    pushSignal(*producer, 0, 300);

    // The first pass announces 48000 and raises the generation from 7 to 8. It empties the shared
    // ring by moving readFrame up to writeFrame, discarding 4000 queued frames. It also drops the
    // 300 local frames, so nothing is published.
    auto result = pass();
    EXPECT_TRUE(result.formatChanged);
    EXPECT_EQ(header.sampleRate, 48000u);
    EXPECT_EQ(header.formatGeneration, 8u);
    EXPECT_EQ(ca::loadShared64(&header.readFrame), 5000);
    EXPECT_EQ(producer->localReadFrame.load(), producer->localWriteFrame.load());
    EXPECT_EQ(result.chunksPublished, 0u);
    EXPECT_EQ(ca::loadShared64(&header.lastProducerQpc), kNow);
    EXPECT_EQ(header.targetLatencyFrames, 192u);  // Auto without a host block: 48000 / 250
    EXPECT_EQ(header.sendChunkFrames, 128u);

    // Same rate, so nothing new is announced.
    EXPECT_FALSE(pass().formatChanged);
    EXPECT_EQ(header.formatGeneration, 8u);

    // A new rate is announced exactly once: generation 9, then no change on the next pass.
    producer->sampleRate = 44100;
    EXPECT_TRUE(pass().formatChanged);
    EXPECT_FALSE(pass().formatChanged);
    EXPECT_EQ(header.sampleRate, 44100u);
    EXPECT_EQ(header.formatGeneration, 9u);
}

TEST_F(SenderPassTest, WithoutLiveConsumerFlushesAndSendsNothing) {
    ca::SharedAudioHeader& header = section.header();
    pass();  // announcement
    pushSignal(*producer, 0, 1000);
    // 390 frames wait in the shared ring and 1000 in the local one while the consumer's flag is
    // cleared.
    ca::storeShared64(&header.readFrame, 10);
    ca::storeShared64(&header.writeFrame, 400);
    header.consumerOnline = 0;

    const auto result = pass();
    EXPECT_FALSE(result.consumerAlive);
    EXPECT_FALSE(producer->receiverConnected.load());
    EXPECT_EQ(producer->localReadFrame.load(), 1000u);
    EXPECT_EQ(ca::loadShared64(&header.readFrame), 400);
    EXPECT_EQ(ca::loadShared64(&header.writeFrame), 400);
    EXPECT_EQ(CorvelRimo::sleepAfterPassMs(result), CorvelRimo::kNoConsumerSleepMs);

    // Alive again with nothing queued: receiverConnected is restored, and the pass reports idle
    // rather than no consumer.
    header.consumerOnline = 1;
    const auto idle = pass();
    EXPECT_TRUE(idle.consumerAlive);
    EXPECT_TRUE(producer->receiverConnected.load());
    EXPECT_EQ(CorvelRimo::sleepAfterPassMs(idle), CorvelRimo::kIdleSleepMs);
}

namespace {
// A clock that moves 10 ticks with every reading.
std::int64_t gSteppingNow = 0;
std::int64_t steppingClock() noexcept { return gSteppingNow += 10; }
}  // namespace

TEST_F(SenderPassTest, ConsumerTimeStoredDuringThePassIsNotTakenForAFutureOne) {
    ca::SharedAudioHeader& header = section.header();
    // Reset so the pass's first reading is kNow + 10.
    gSteppingNow = kNow;
    pass(steppingClock);  // announcement
    pushSignal(*producer, 0, 256);

    // Refreshed by the consumer after the pass's first reading (kNow + 10) and before its
    // time was loaded; the judgement reads kNow + 20.
    gSteppingNow = kNow;
    ca::storeShared64(&header.lastConsumerQpc, kNow + 15);
    const auto result = pass(steppingClock);
    EXPECT_TRUE(result.consumerAlive);
    EXPECT_EQ(result.framesPublished, 256u);
    // lastProducerQpc holds the pass's first reading, not the later one that judged liveness.
    EXPECT_EQ(ca::loadShared64(&header.lastProducerQpc), kNow + 10);

    // A time beyond every reading is still dead.
    gSteppingNow = kNow;
    // kNow + 1000 is beyond every reading the pass takes, so it still counts as a future time.
    ca::storeShared64(&header.lastConsumerQpc, kNow + 1000);
    EXPECT_FALSE(pass(steppingClock).consumerAlive);
}

TEST_F(SenderPassTest, SafeModeTrimsStaleBacklogThenSendsItInOnePass) {
    producer->bufferMode = static_cast<std::uint32_t>(ca::BufferMode::kSafe);
    pass();
    pushSignal(*producer, 0, 10000);

    // The expected numbers fit a 480-frame target with 256-frame chunks. The backlog limit is 4 ×
    // 480 = 1920, so the newest 1920 of 10000 frames are kept as one drop event, and 1920 = 7 ×
    // 256 + 128. Having published, the sender asks for no sleep.
    const auto result = pass();
    EXPECT_TRUE(result.trimmed);
    EXPECT_EQ(producer->localDrops.load(), 1u);
    EXPECT_EQ(result.chunksPublished, 8u);  // seven of 256 and one of 128
    EXPECT_EQ(result.framesPublished, 1920u);
    EXPECT_EQ(ca::loadShared64(&section.header().writeFrame), 1920);
    EXPECT_TRUE(ringHoldsSignal(section.memory(), 0, 10000 - 1920, 1920));  // the newest frames
    EXPECT_EQ(CorvelRimo::sleepAfterPassMs(result), 0u);
}

TEST_F(SenderPassTest, BacklogLimitIsFourTargetsWithinItsBounds) {
    struct Case {
        std::uint32_t customQueue, limit;
    };
    const Case cases[] = {
        {64, 512},     // 4 x 64 raised to the lower bound
        {100, 512},
        {1024, 4096},
        {4096, 8192},  // 4 x 4096 cut to the upper bound
    };
    for (const Case& c : cases) {
        // Each custom queue is tried with a backlog exactly at its limit, which is kept, and one
        // frame over, which is trimmed back to the limit. Frames published plus frames still local
        // must equal the limit either way. With jitter 0: 4 × 64 = 256 and 4 × 100 = 400 are
        // raised to 512, 4 × 1024 = 4096 stays, and 4 × 4096 = 16384 is cut to 8192.
        for (const std::uint32_t backlog : {c.limit, c.limit + 1}) {
            producer = connectedProducer();
            producer->bufferMode = static_cast<std::uint32_t>(ca::BufferMode::kCustom);
            producer->customQueueFrames = c.customQueue;
            producer->jitterProtectionMs = 0;
            // A fresh SenderState makes the next pass announce again, as on the first pass of a
            // test.
            state = CorvelRimo::SenderState{};
            pass();  // announces the rate, which also empties the shared ring
            pushSignal(*producer, 0, backlog);

            const auto result = pass();
            EXPECT_EQ(result.trimmed, backlog > c.limit) << c.customQueue << " backlog " << backlog;
            EXPECT_EQ(producer->localDrops.load(), backlog > c.limit ? 1u : 0u);
            const std::uint64_t left = producer->localWriteFrame.load() - producer->localReadFrame.load();
            EXPECT_EQ(left + result.framesPublished, c.limit) << c.customQueue << " backlog " << backlog;
        }
    }
}

TEST_F(SenderPassTest, UltraLowAt384kSendsAtMost32ChunksPerPass) {
    producer->bufferMode = static_cast<std::uint32_t>(ca::BufferMode::kUltraLow);
    producer->sampleRate = 384000;
    pass();
    pushSignal(*producer, 0, 3072);  // exactly the limit of a 768-frame target

    // At 384000 the target is 768 with 64-frame chunks. The 32-chunk cap sends 2048 frames in the
    // first pass and the remaining 1024 in the second, all in order from frame 0.
    const auto first = pass();
    EXPECT_FALSE(first.trimmed);
    EXPECT_EQ(first.chunksPublished, 32u);
    EXPECT_EQ(first.framesPublished, 2048u);
    const auto second = pass();
    EXPECT_EQ(second.framesPublished, 1024u);
    EXPECT_EQ(producer->localDrops.load(), 0u);
    EXPECT_TRUE(ringHoldsSignal(section.memory(), 0, 0, 3072));
}

TEST_F(SenderPassTest, ChunkCrossesTheSharedRingEndBitExact) {
    pass();
    // Counters at 32700 with an empty ring, so a 100-frame chunk spans the end of the 32768-frame
    // shared ring.
    ca::storeShared64(&section.header().writeFrame, 32700);
    ca::storeShared64(&section.header().readFrame, 32700);
    producer->bufferMode = static_cast<std::uint32_t>(ca::BufferMode::kCustom);
    producer->customSendChunkFrames = 100;
    pushSignal(*producer, 0, 100);

    EXPECT_EQ(pass().chunksPublished, 1u);
    EXPECT_EQ(ca::loadShared64(&section.header().writeFrame), 32800);
    // Signal frame 67 lands at counter 32767, the last slot, and frame 68 wraps to slot 0.
    EXPECT_EQ(section.memory().samples[2 * 32767], corvel::test::signalLeft(67));
    EXPECT_EQ(section.memory().samples[0], corvel::test::signalLeft(68));
    EXPECT_TRUE(ringHoldsSignal(section.memory(), 32700, 0, 100));
    EXPECT_TRUE(section.canaryIntact());
}

TEST_F(SenderPassTest, ChunkThatDoesNotFitIsDroppedAndCounted) {
    ca::SharedAudioHeader& header = section.header();
    pass();
    ca::storeShared64(&header.writeFrame, 40000);
    // 32640 frames queued in a 32768-frame ring leaves 128 free.
    ca::storeShared64(&header.readFrame, 40000 - 32640);  // room for exactly one chunk of 128
    pushSignal(*producer, 0, 256);

    // The first chunk fits and moves writeFrame to 40128. The second has no room, so it is counted
    // in the header and locally, and its frames are still taken from the local ring.
    const auto result = pass();
    EXPECT_EQ(result.chunksPublished, 1u);
    EXPECT_EQ(result.chunksDropped, 1u);
    EXPECT_EQ(ca::loadShared64(&header.writeFrame), 40128);
    EXPECT_EQ(ca::loadShared64(&header.producerDrops), 1);
    EXPECT_EQ(producer->localDrops.load(), 1u);
    EXPECT_EQ(producer->localReadFrame.load(), 256u);  // the dropped chunk counts as taken

    // The shared ring is now full, so this chunk is dropped too and the pass publishes nothing.
    pushSignal(*producer, 256, 128);
    const auto full = pass();
    EXPECT_EQ(full.chunksPublished, 0u);
    EXPECT_EQ(CorvelRimo::sleepAfterPassMs(full), CorvelRimo::kIdleSleepMs);  // every chunk dropped
}

TEST_F(SenderPassTest, CorruptCountersNeverReachOutsideTheRing) {
    struct Case {
        std::int64_t write, read;
        bool publishes;
    };
    const Case cases[] = {
        {INT64_MAX, -1, true},       // the subtraction would overflow: queue 0
        {INT64_MIN, 1, true},        // likewise
        {-1, -100, true},            // negative counters: position from the low bits
        {INT64_MAX - 10, INT64_MAX - 20, true},  // advancing wraps the counter
        {0, 1000, true},             // negative queue counts as empty
        {INT64_MAX, 0, false},       // a queue far beyond the ring: dropped
        {-50000, INT64_MIN, false},
        {INT64_MIN, INT64_MAX, true},
    };
    // Announce first, since the announcement moves readFrame; each row then sets both counters
    // itself.
    pass();
    std::uint64_t index = 0;
    for (const Case& c : cases) {
        ca::SharedAudioHeader& header = section.header();
        ca::storeShared64(&header.writeFrame, c.write);
        ca::storeShared64(&header.readFrame, c.read);
        // index keeps the signal running across rows, so ringHoldsSignal checks only the 300
        // frames of this row.
        pushSignal(*producer, index, 300);
        const auto result = pass();
        EXPECT_EQ(result.chunksPublished > 0, c.publishes) << c.write << " / " << c.read;
        if (c.publishes) {
            EXPECT_TRUE(ringHoldsSignal(section.memory(), c.write, index, 300)) << c.write;
        }
        index += 300;
        // Stops at the first row that wrote outside the section.
        ASSERT_TRUE(section.canaryIntact()) << c.write << " / " << c.read;
    }

    // The telemetry clamps whatever the counters say.
    ca::UiTelemetry block;
    // INT64_MAX - 0 frames is reported as 32768, the ring's size, and a negative skip count as 0.
    ca::storeShared64(&section.header().writeFrame, INT64_MAX);
    ca::storeShared64(&section.header().readFrame, 0);
    ca::storeShared64(&section.header().consumerSkips, -4);
    producer->publishUiTelemetryTo(block, &section.header(), 0, 1.0);
    EXPECT_EQ(block.queuedFrames, 32768u);
    EXPECT_EQ(block.consumerSkips, 0u);
    // INT64_MIN - 1 would overflow, and the queue is reported as 0.
    ca::storeShared64(&section.header().writeFrame, INT64_MIN);
    ca::storeShared64(&section.header().readFrame, 1);
    producer->publishUiTelemetryTo(block, &section.header(), 0, 1.0);
    EXPECT_EQ(block.queuedFrames, 0u);
}

TEST(UiTelemetryPublish, InputPeaksHoldForTwoBlocksBetweenAQuarterAndFourSeconds) {
    struct Case {
        std::uint32_t hostRate, hostBlock;
        double age;
        bool shown;
    };
    const Case cases[] = {
        {48000, 512, 0.2499, true},   // 1024 / 48000 s, raised to 0.25 s
        {48000, 512, 0.25, false},
        {48000, 96000, 3.99, true},   // 4 s
        {48000, 96000, 4.0, false},
        {48000, 192000, 4.0, false},  // still 4 s
        {48000, 192000, 3.9, true},
        {0, 24000, 0.99, true},       // 48000 stands in for a rate of 0: 1 s
        {0, 24000, 1.0, false},
        {48000, 512, -0.01, false},   // a clock behind the last change
    };
    for (const Case& c : cases) {
        SharedAudioProducer producer;
        producer.transportReady = true;
        producer.receiverConnected = true;
        producer.hostSampleRate = c.hostRate;
        producer.hostBlockFrames = c.hostBlock;
        producer.inputPeakLPermille = 500;
        producer.inputPeakRPermille = 700;
        // A non-zero block counter means a block has been seen; with 0 the input peaks read 0.
        producer.blockCounter = 1;
        ca::UiTelemetry block;
        producer.publishUiTelemetryTo(block, nullptr, 0, 100.0);
        EXPECT_EQ(block.inputPeakLPermille, 500u);
        // The first publish at 100.0 shows the peaks; this one checks them after age seconds. The
        // hold is twice the host block in seconds, between 0.25 and 4. For example, 1024 / 48000 ≈
        // 0.021 rises to 0.25, 192000 / 48000 = 4 stays 4, and 384000 / 48000 = 8 falls to 4.
        producer.publishUiTelemetryTo(block, nullptr, 0, 100.0 + c.age);
        EXPECT_EQ(block.inputPeakLPermille, c.shown ? 500u : 0u) << c.hostBlock << " age " << c.age;
        EXPECT_EQ(block.inputPeakRPermille, c.shown ? 700u : 0u);
    }
}

TEST(UiTelemetryPublish, PeaksFollowTheFlags) {
    SharedAudioProducer producer;
    producer.transportReady = true;
    // No consumer, but once a block has been counted the input peaks show while the output peaks
    // stay 0.
    producer.receiverConnected = false;
    producer.inputPeakLPermille = 300;
    producer.inputPeakRPermille = 400;
    ca::UiTelemetry block;
    producer.publishUiTelemetryTo(block, nullptr, 0, 5.0);
    EXPECT_EQ(block.inputPeakLPermille, 0u);  // no block seen since the start
    producer.blockCounter = 3;
    producer.publishUiTelemetryTo(block, nullptr, 0, 5.0);
    EXPECT_EQ(block.inputPeakLPermille, 300u);
    EXPECT_EQ(block.outputPeakLPermille, 0u);  // nothing goes to a consumer
    // With a consumer, the output peaks repeat the input peaks.
    producer.receiverConnected = true;
    producer.publishUiTelemetryTo(block, nullptr, 0, 5.0);
    EXPECT_EQ(block.outputPeakRPermille, 400u);
    // With transportReady false, every peak reads 0.
    producer.transportReady = false;
    producer.publishUiTelemetryTo(block, nullptr, 0, 5.0);
    EXPECT_EQ(block.inputPeakLPermille, 0u);
    EXPECT_EQ(block.outputPeakLPermille, 0u);
}

TEST(UiTelemetryPublish, FieldsAndCountersFromTheHeader) {
    GuardedSection section;
    ca::SharedAudioHeader& header = section.header();
    SharedAudioProducer producer;
    producer.hostSampleRate = 44100;
    // Mode 7 acts as custom, so the target is the queue of 1000 plus 0 ms of jitter. At a
    // transport rate of 22050 this gives 1000, and the chunk stays at 64.
    producer.sampleRate = 22050;  // the transport rate sets the target
    producer.hostBlockFrames = 256;
    producer.bufferMode = 7;
    producer.customQueueFrames = 1000;
    producer.jitterProtectionMs = 0;
    producer.customSendChunkFrames = 64;
    ca::storeShared64(&header.producerDrops, 12);
    ca::storeShared64(&header.consumerSkips, 2);
    ca::storeShared64(&header.consumerUnderruns, -1);
    ca::storeShared64(&header.consumerReadCalls, 99);
    ca::storeShared64(&header.writeFrame, 5000);
    ca::storeShared64(&header.readFrame, 4000);
    producer.localDrops = 3;

    ca::UiTelemetry block;
    producer.publishUiTelemetryTo(block, &header, 0, 1.0);
    EXPECT_EQ(block.sourceSampleRate, 44100u);
    EXPECT_EQ(block.hostBlockFrames, 256u);
    EXPECT_EQ(block.bufferMode, 7u);  // published as configured
    EXPECT_EQ(block.targetQueueFrames, 1000u);
    EXPECT_EQ(block.sendChunkFrames, 64u);
    // writeFrame minus readFrame: 5000 - 4000 = 1000.
    EXPECT_EQ(block.queuedFrames, 1000u);
    EXPECT_EQ(block.producerDrops, 12u);  // the header's larger count
    EXPECT_EQ(block.consumerSkips, 2u);
    // A negative underrun count in the header is reported as 0.
    EXPECT_EQ(block.consumerUnderruns, 0u);
    EXPECT_EQ(block.consumerReadCalls, 99u);
    producer.localDrops = 15;
    producer.publishUiTelemetryTo(block, &header, 0, 1.0);
    EXPECT_EQ(block.producerDrops, 15u);

    // Without the audio section: the error, no queue, the consumer counts as they were.
    producer.publishUiTelemetryTo(block, nullptr, 1455, 1.0);
    EXPECT_EQ(block.lastTransportError, 1455);
    EXPECT_EQ(block.queuedFrames, 0u);
    EXPECT_EQ(block.consumerReadCalls, 99u);
    EXPECT_EQ(block.producerDrops, 15u);
}
