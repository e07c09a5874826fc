// The producer's sender pass and the consumer's pass taking turns over one section placed
// before an inaccessible page, while the test scribbles over the header as another process
// of the session could: both sides find their way back to a flowing stream.
#include "consumer_pass.h"
#include "pass_fixtures.h"
#include "shared_audio_producer.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

namespace audio = corvel::audio;
using namespace corvel::obs;
using namespace corvel::obstest;

constexpr std::uint32_t kBlockFrames = 512;
constexpr std::uint64_t kMixerBlockNs = 21333333;  // 1024 frames at 48000 Hz

// The producer reads the same performance counter as the consumer.
ScriptedClock* sharedClock = nullptr;
std::int64_t producerClock() noexcept {
    return sharedClock->qpc;
}

class ScribbledHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        sharedClock = &clock;
        producer->running = true;
        attachConsumer(section.memory(), consumer, 0x77, clock);
        producerPass();  // announces the rate: a new generation the consumer follows
        consumerPass();
        ASSERT_TRUE(producer->receiverConnected.load());
    }

    audio::SharedAudioHeader& header() { return section.header(); }

    CorvelRimo::SenderPassResult producerPass() {
        return producer->runSenderPass(section.memory(), sender, producerClock, kQpcFrequency, nullptr);
    }
    PassOutcome consumerPass() { return runConsumerPass(section.memory(), consumer, clock, sink); }

    // One host block of the test signal into the producer, which discards it while it sees
    // no live consumer.
    void pushBlock() {
        std::vector<std::int32_t> block(kBlockFrames * 2);
        corvel::test::fillSignal(block.data(), nextSignalIndex, kBlockFrames);
        ASSERT_TRUE(producer->pushFrames(block.data(), kBlockFrames));
        nextSignalIndex += kBlockFrames;
    }

    // A few milliseconds of the bridge: a block pushed, a producer pass, a consumer pass.
    PassOutcome round() {
        clock.advanceNs(5000000);
        pushBlock();
        producerPass();
        return consumerPass();
    }

    // The last packet holds the newest block of the signal.
    void expectLastPacketIsTheNewestBlock() {
        ASSERT_FALSE(sink.packets.empty());
        const std::vector<std::int32_t>& samples = sink.packets.back().samples;
        ASSERT_EQ(samples.size(), 2u * kBlockFrames);
        for (std::uint32_t i = 0; i < kBlockFrames; ++i) {
            const std::uint64_t index = nextSignalIndex - kBlockFrames + i;
            ASSERT_EQ(samples[2 * i], corvel::test::signalLeft(index)) << "frame " << i;
            ASSERT_EQ(samples[2 * i + 1], corvel::test::signalRight(index)) << "frame " << i;
        }
    }

    GuardedSection section;
    ScriptedClock clock;
    RecordingSink sink;
    ConsumerState consumer;
    std::unique_ptr<CorvelRimo::SharedAudioProducer> producer = std::make_unique<CorvelRimo::SharedAudioProducer>();
    CorvelRimo::SenderState sender;
    std::uint64_t nextSignalIndex = 0;
};

TEST_F(ScribbledHeaderTest, AReaderAheadOfTheWriterOrAnOverflowingPairIsResynchronisedInOnePass) {
    struct Case {
        const char* name;
        std::int64_t write;
        std::int64_t read;
    };
    const Case cases[] = {
        {"reader 2^40 ahead", 70000, 70000 + (std::int64_t{1} << 40)},
        {"reader a ring ahead", 70000, 70000 + 32768},
        {"difference overflows", 70000, INT64_MIN + 5},
        {"reader at the top, writer at the bottom", INT64_MIN, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(round(), PassOutcome::kPacketDelivered);
        expectLastPacketIsTheNewestBlock();

        audio::storeShared64(&header().writeFrame, c.write);
        audio::storeShared64(&header().readFrame, c.read);
        const std::int64_t skipsBefore = header().consumerSkips;
        // The producer publishes the next block after the scribbled writer, as it always does.
        EXPECT_EQ(round(), PassOutcome::kRingEmpty);
        EXPECT_EQ(audio::loadShared64(&header().readFrame), audio::loadShared64(&header().writeFrame));
        EXPECT_EQ(header().consumerSkips, skipsBefore + 1);
        EXPECT_EQ(consumer.nextTimestamp, 0u) << "a new timestamp base is due";

        sink.packets.clear();
        ASSERT_EQ(round(), PassOutcome::kPacketDelivered);
        expectLastPacketIsTheNewestBlock();
        EXPECT_EQ(sink.packets.back().timestampNs, clock.ns + kMixerBlockNs);
        EXPECT_EQ(header().consumerSkips, skipsBefore + 1);
    }
}

TEST_F(ScribbledHeaderTest, AForeignZeroInConsumerOnlineSilencesTheProducerForOnePassOnly) {
    ASSERT_EQ(round(), PassOutcome::kPacketDelivered);

    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header().consumerOnline), 0);
    clock.advanceNs(5000000);
    EXPECT_FALSE(producerPass().consumerAlive) << "the flag is down until the consumer's next pass";
    consumerPass();
    EXPECT_EQ(header().consumerOnline, 1u);

    EXPECT_TRUE(producerPass().consumerAlive);
    sink.packets.clear();
    ASSERT_EQ(round(), PassOutcome::kPacketDelivered);
    expectLastPacketIsTheNewestBlock();

    // A consumer that left stays gone: nothing runs a pass for it any more.
    leaveSection(header());
    clock.advanceNs(5000000);
    EXPECT_FALSE(producerPass().consumerAlive);
    EXPECT_EQ(header().consumerOnline, 0u);
}

}  // namespace
