// The whole bridge across two processes: the transport's test producer in a child process,
// the real corvel-obs.dll in this one, loaded into the stand-in host. They meet only in the
// session's named objects.
#include "child_process.h"
#include "obs_host.h"
#include "obs_standin.h"
#include "standin_records.h"
#include "stream_check.h"

#include "protocol.h"
#include "win_handle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace corvel::obstest;
using namespace std::chrono_literals;
namespace audio = corvel::audio;

obs_source_t* fakeSource() {
    static char marker;
    return reinterpret_cast<obs_source_t*>(&marker);
}

// The audio section as seen from here, to read the counters next to the consumer.
class SectionReader {
public:
    bool open() {
        mapping_.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, audio::kSharedMemoryName));
        if (mapping_) {
            view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes));
        }
        return static_cast<bool>(view_);
    }
    audio::SharedAudioHeader& header() const { return view_.as<audio::SharedAudioMemory>()->header; }
    std::int64_t underruns() const { return audio::loadShared64(&header().consumerUnderruns); }
    std::int64_t skips() const { return audio::loadShared64(&header().consumerSkips); }

private:
    corvel::win::UniqueHandle mapping_;
    corvel::win::MappedView view_;
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.open(testModulePath(), testModuleDataDir(), "en-US", error)) << error;
        corvel_standin_set_audio_info(true, 48000);
        corvel_standin_clear_packets();
        source = host.createSource(fakeSource());
        ASSERT_NE(source, nullptr);
    }
    void TearDown() override {
        if (source != nullptr) {
            host.destroySource(source);
        }
    }

    static std::filesystem::path producerPath() { return executableDirectory() / L"corvel_test_producer.exe"; }

    // Waits until no packet has arrived for a while: the consumer has drained the ring.
    static void waitForQuiet() {
        std::size_t seen = corvel_standin_packet_count();
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(150ms);
            const std::size_t now = corvel_standin_packet_count();
            if (now == seen) {
                return;
            }
            seen = now;
        }
    }

    // Runs the producer to its end, lets the consumer drain, and returns its summary
    // (empty when it failed).
    static std::map<std::string, long long> runProducer(const std::wstring& arguments) {
        ChildProcess producer(producerPath(), arguments);
        const long exitCode = producer.wait(60000);
        const std::string output = producer.output();
        std::printf("%s", output.c_str());
        if (!producer.started() || exitCode != 0) {
            ADD_FAILURE() << "producer exit " << exitCode << ": " << output;
            return {};
        }
        waitForQuiet();
        return summaryValues(output, "producer summary");
    }

    static StreamReport checkStream(const std::vector<RecordedPacket>& packets) {
        StreamCheck check;
        for (const RecordedPacket& packet : packets) {
            EXPECT_EQ(packet.format, AUDIO_FORMAT_32BIT);
            EXPECT_EQ(packet.speakers, SPEAKERS_STEREO);
            EXPECT_EQ(packet.planes, 1u);
            EXPECT_EQ(packet.sampleRate, 48000u);
            EXPECT_LE(packet.frames, 1024u);
            check.add(packet.samples.data(), packet.frames, packet.sampleRate, packet.timestampNs);
        }
        return check.report();
    }

    ObsHost host;
    void* source = nullptr;
};

TEST_F(BridgeTest, AudioArrivesBitExactAndInOrderAcrossTheRingsEnd) {
    const auto sent = runProducer(L"--rate 48000 --block 512 --mode 0 --duration-ms 2500 --wait-consumer-ms 20000");
    ASSERT_FALSE(sent.empty());
    SectionReader section;
    ASSERT_TRUE(section.open());
    const StreamReport received = checkStream(recordedPackets(fakeSource()));
    std::printf("received frames=%llu packets=%llu gaps=%llu first=%lld last=%lld skips=%lld underruns=%lld\n",
                static_cast<unsigned long long>(received.frames),
                static_cast<unsigned long long>(received.packets), static_cast<unsigned long long>(received.gaps),
                static_cast<long long>(received.firstIndex), static_cast<long long>(received.lastIndex),
                static_cast<long long>(section.skips()), static_cast<long long>(section.underruns()));

    EXPECT_EQ(received.badFrames, 0u);
    EXPECT_GT(received.frames, 32768u) << "the stream must pass the ring's end";
    EXPECT_LE(received.frames, static_cast<std::uint64_t>(sent.at("frames_queued")));
    EXPECT_GE(received.firstIndex, sent.at("first_queued_index"));
    EXPECT_LE(received.lastIndex, sent.at("last_queued_index"));
    // Every break in the sequence is a drop or a skip that one side counted.
    EXPECT_LE(static_cast<long long>(received.gaps), sent.at("local_drops") + sent.at("producer_drops") + section.skips());

    // The producer has left: an empty ring is no underrun any more.
    const std::int64_t underruns = section.underruns();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(section.underruns(), underruns);
}

TEST_F(BridgeTest, AProducerRestartStartsANewTimestampBase) {
    const auto sent = runProducer(
        L"--rate 48000 --block 512 --mode 0 --duration-ms 2500 --restart-at-ms 1200 --wait-consumer-ms 20000");
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.at("restarts"), 1);
    SectionReader section;
    ASSERT_TRUE(section.open());
    const std::vector<RecordedPacket> packets = recordedPackets(fakeSource());
    const StreamReport received = checkStream(packets);
    EXPECT_EQ(received.badFrames, 0u);

    // A new base for the first packet and after the restart, otherwise only after skips.
    EXPECT_GE(received.rebases, 2u);
    EXPECT_LE(static_cast<long long>(received.rebases), 2 + section.skips());

    // Every base lies ahead of the clock by the longer of the target queue and a mixer block.
    const std::uint32_t target = section.header().targetLatencyFrames;
    const std::uint64_t marginNs = std::max<std::uint64_t>(std::uint64_t{target} * 1000000000ull / 48000, 21333333);
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i == 0 || packets[i].timestampNs != expected) {
            EXPECT_GT(packets[i].timestampNs, packets[i].receivedNs) << "packet " << i;
            EXPECT_LE(packets[i].timestampNs, packets[i].receivedNs + marginNs) << "packet " << i;
        }
        expected = packets[i].timestampNs + packets[i].frames * 1000000000ull / 48000;
    }
}

TEST_F(BridgeTest, UnderrunsStopOnceAVanishedProducersTimeIsTwoSecondsOld) {
    ChildProcess producer(producerPath(), L"--rate 48000 --block 512 --mode 0 --duration-ms 60000");
    ASSERT_TRUE(producer.started());
    ASSERT_TRUE(waitUntil([] { return recordedFrames() >= 24000; }, 30s));

    // Killed, it never clears its online flag: it counts as alive until its time is 2 s old.
    producer.kill();
    const auto killed = std::chrono::steady_clock::now();
    SectionReader section;
    ASSERT_TRUE(section.open());
    EXPECT_NE(section.header().producerOnline, 0u);
    std::this_thread::sleep_until(killed + 600ms);
    const std::int64_t early = section.underruns();
    std::this_thread::sleep_until(killed + 1200ms);
    EXPECT_GT(section.underruns(), early) << "a silent producer within its 2 s counts underruns";

    std::this_thread::sleep_until(killed + 2600ms);
    const std::int64_t settled = section.underruns();
    std::this_thread::sleep_until(killed + 3200ms);
    EXPECT_EQ(section.underruns(), settled);
}

// A third process of the session writes the header while the producer streams into the module:
// a reader far ahead of the writer, a pair whose difference overflows, the consumer's online
// flag cleared. After each, audio arrives again without re-creating the source or restarting
// the producer.
TEST_F(BridgeTest, AudioFlowsAgainAfterAnotherProcessScribblesOverTheHeader) {
    ChildProcess producer(producerPath(), L"--rate 48000 --block 512 --mode 0 --duration-ms 60000");
    ASSERT_TRUE(producer.started());
    ASSERT_TRUE(waitUntil([] { return recordedFrames() >= 24000; }, 30s));
    SectionReader section;
    ASSERT_TRUE(section.open());

    struct Case {
        const char* name;
        const wchar_t* arguments;
        bool skips;
    };
    const Case cases[] = {
        {"reader 2^40 ahead of the writer", L"--read-ahead 1099511627776", true},
        {"difference overflows", L"--read-frame -9223372036854775803", true},
        {"consumerOnline cleared", L"--consumer-online 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t skipsBefore = section.skips();
        ChildProcess writer(executableDirectory() / L"corvel_header_writer.exe", c.arguments);
        ASSERT_EQ(writer.wait(30000), 0) << writer.output();
        std::printf("%s: %s", c.name, writer.output().c_str());
        const std::uint64_t framesBefore = recordedFrames();
        EXPECT_TRUE(waitUntil([&] { return recordedFrames() >= framesBefore + 24000; }, 10s))
            << "frames after the write: " << recordedFrames() - framesBefore;
        EXPECT_EQ(section.header().consumerOnline, 1u);
        if (c.skips) {
            EXPECT_GE(section.skips(), skipsBefore + 1);
        }
    }
    producer.kill();
    EXPECT_EQ(checkStream(recordedPackets(fakeSource())).badFrames, 0u);
}

}  // namespace
