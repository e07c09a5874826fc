// Source instances of the real corvel-obs.dll in the stand-in host, fed through the real
// named section by a producer that the test scripts step by step.
#include "import_table.h"
#include "obs_host.h"
#include "obs_standin.h"
#include "scripted_section.h"
#include "standin_records.h"

#include <gtest/gtest.h>

#include <util/platform.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

namespace {

using namespace corvel::obstest;
using namespace std::chrono_literals;
using corvel::audio::loadShared64;

constexpr auto kPatience = 10s;

const std::string kWaitingWarning =
    "[Corvel OBS Bridge] Another OBS source is using the bridge. Waiting for it to close; connection will resume "
    "automatically.";
const std::string kTookOver = "[Corvel OBS Bridge] Previous consumer closed; bridge connected automatically.";

// Distinct source handles for the module; it only passes them back to obs_source_output_audio.
obs_source_t* fakeSource(int index) {
    static char markers[4];
    return reinterpret_cast<obs_source_t*>(&markers[index]);
}

// One source instance, removed again when the test ends.
class SourceInstance {
public:
    SourceInstance(const ObsHost& host, obs_source_t* source) : host_(host), data_(host.createSource(source)) {}
    ~SourceInstance() { destroy(); }
    SourceInstance(const SourceInstance&) = delete;
    SourceInstance& operator=(const SourceInstance&) = delete;

    void* data() const { return data_; }
    // Removes the instance; returns how long destroy took.
    std::chrono::milliseconds destroy() {
        const auto start = std::chrono::steady_clock::now();
        if (data_ != nullptr) {
            host_.destroySource(data_);
            data_ = nullptr;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

private:
    const ObsHost& host_;
    void* data_;
};

class SourceInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.open(testModulePath(), testModuleDataDir(), "en-US", error)) << error;
        corvel_standin_set_audio_info(true, 48000);
        corvel_standin_clear_log();
        corvel_standin_clear_packets();
    }

    bool waitForAttach() {
        return waitUntil([&] { return section.header().consumerOnline == 1; }, kPatience);
    }

    // Pushes in host-sized blocks, letting the consumer keep up, so nothing is skipped.
    void stream(std::uint32_t frames, std::uint32_t block) {
        for (std::uint32_t sent = 0; sent < frames; sent += block) {
            section.refreshProducerTime();
            section.push(std::min(block, frames - sent));
            ASSERT_TRUE(waitUntil(
                [&] { return loadShared64(&section.header().readFrame) == loadShared64(&section.header().writeFrame); },
                kPatience));
        }
    }

    // Waits for a consumer pass that started after this call, so it has seen every store made before.
    bool waitForConsumerPass() {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return waitUntil([&] { return loadShared64(&section.header().lastConsumerQpc) > now.QuadPart; }, kPatience);
    }

    bool waitForFrames(obs_source_t* source, std::uint64_t frames) {
        return waitUntil([&] { return recordedFrames(source) >= frames; }, kPatience);
    }

    // A source whose consumer thread cannot use the gate: one error line, never attached, no
    // audio although a producer sends, and removed at once.
    void expectSilentAfterOneError(const std::string& errorLine) {
        section.initialise(48000, 256);
        SourceInstance instance(host, fakeSource(0));
        ASSERT_TRUE(waitUntil([] { return !recordedLog().empty(); }, kPatience));
        section.refreshProducerTime();
        section.push(1024);
        std::this_thread::sleep_for(300ms);

        const std::vector<LogRecord> log = recordedLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].level, LOG_ERROR);
        EXPECT_EQ(log[0].text, errorLine);
        EXPECT_EQ(section.header().consumerOnline, 0u);
        EXPECT_EQ(recordedFrames(), 0u);
        EXPECT_LT(instance.destroy(), 2000ms);
    }

    ObsHost host;
    ScriptedSection section;
};

// Checks that the packets carry PCM32 stereo at `rate` and the scripted frames from `firstFrame` on.
void expectScriptedAudio(const std::vector<RecordedPacket>& packets, std::int64_t firstFrame, std::uint32_t rate) {
    std::int64_t frame = firstFrame;
    for (const RecordedPacket& packet : packets) {
        ASSERT_EQ(packet.format, AUDIO_FORMAT_32BIT);
        ASSERT_EQ(packet.speakers, SPEAKERS_STEREO);
        ASSERT_EQ(packet.planes, 1u);
        ASSERT_EQ(packet.sampleRate, rate);
        ASSERT_GT(packet.frames, 0u);
        ASSERT_LE(packet.frames, 1024u);
        ASSERT_EQ(packet.samples.size(), 2u * packet.frames);
        for (std::uint32_t i = 0; i < packet.frames; ++i, ++frame) {
            ASSERT_EQ(packet.samples[2 * i], scriptedLeft(frame)) << "frame " << frame;
            ASSERT_EQ(packet.samples[2 * i + 1], scriptedRight(frame)) << "frame " << frame;
        }
    }
}

TEST_F(SourceInstanceTest, AttachSkipsWhatWasQueuedAndThenDeliversEveryFrameAcrossTheWrap) {
    section.initialise(48000, 1024);
    section.push(5000);
    SourceInstance instance(host, fakeSource(0));
    ASSERT_NE(instance.data(), nullptr);

    ASSERT_TRUE(waitForAttach());
    EXPECT_EQ(loadShared64(&section.header().readFrame), 5000);
    EXPECT_GT(loadShared64(&section.header().lastConsumerQpc), 0);

    stream(40000, 512);  // past the ring's end at 32768
    ASSERT_TRUE(waitForFrames(fakeSource(0), 40000));
    expectScriptedAudio(recordedPackets(fakeSource(0)), 5000, 48000);
    EXPECT_EQ(recordedFrames(), 40000u);
    EXPECT_EQ(section.header().consumerSkips, 0);
    EXPECT_EQ(section.header().consumerReadCalls, static_cast<std::int64_t>(recordedPackets().size()));

    EXPECT_LT(instance.destroy(), 2000ms);
    EXPECT_EQ(section.header().consumerOnline, 0u);
    EXPECT_EQ(section.header().lastConsumerQpc, 0);
}

TEST_F(SourceInstanceTest, TimestampsTakeABaseAheadOfTheClockContinueAndRebaseAfterASkip) {
    section.initialise(48000, 256);
    SourceInstance instance(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());

    // Base: now plus the longer of the target queue (5.3 ms) and a mixer block (21.3 ms).
    const std::uint64_t beforeNs = os_gettime_ns();
    stream(256 * 8, 256);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 256 * 8));
    std::vector<RecordedPacket> packets = recordedPackets(fakeSource(0));
    ASSERT_FALSE(packets.empty());
    EXPECT_GE(packets[0].timestampNs, beforeNs + 21333333);
    EXPECT_LE(packets[0].timestampNs, packets[0].receivedNs + 21333333);
    // Continuation, even across the gaps between pushes.
    for (std::size_t i = 1; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].timestampNs, packets[i - 1].timestampNs + packets[i - 1].frames * 1000000000ull / 48000);
    }
    const std::uint64_t continued = packets.back().timestampNs + packets.back().frames * 1000000000ull / 48000;

    // More than four targets at once: only the newest 256 frames are played, from a new base.
    const std::int64_t writeBefore = loadShared64(&section.header().writeFrame);
    corvel_standin_clear_packets();
    const std::uint64_t skipNs = os_gettime_ns();
    section.refreshProducerTime();
    section.push(5000);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 256));
    packets = recordedPackets(fakeSource(0));
    EXPECT_EQ(section.header().consumerSkips, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].frames, 256u);
    expectScriptedAudio(packets, writeBefore + 5000 - 256, 48000);
    EXPECT_GE(packets[0].timestampNs, skipNs + 21333333);
    EXPECT_NE(packets[0].timestampNs, continued);
}

// The mixer block's margin follows OBS's output rate; without one, 48000 Hz is assumed.
TEST_F(SourceInstanceTest, TheFirstBaseTakesTheMixerBlockAtOBSOutputRate) {
    struct Case {
        bool available;
        std::uint32_t outputRate;
        std::uint64_t marginNs;
    };
    const Case cases[] = {
        {true, 96000, 10666666},
        {true, 0, 21333333},
        {false, 96000, 21333333},
    };
    section.initialise(48000, 64);  // a 1.3 ms queue: the mixer block decides
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "available " << c.available << " rate " << c.outputRate);
        corvel_standin_set_audio_info(c.available, c.outputRate);
        SourceInstance instance(host, fakeSource(0));
        ASSERT_TRUE(waitForAttach());
        const std::uint64_t beforeNs = os_gettime_ns();
        stream(64, 64);
        ASSERT_TRUE(waitForFrames(fakeSource(0), 64));
        const std::vector<RecordedPacket> packets = recordedPackets(fakeSource(0));
        ASSERT_FALSE(packets.empty());
        EXPECT_GE(packets[0].timestampNs, beforeNs + c.marginNs);
        EXPECT_LE(packets[0].timestampNs, packets[0].receivedNs + c.marginNs);
        instance.destroy();
        corvel_standin_clear_packets();
    }
}

TEST_F(SourceInstanceTest, AProducerRestartResynchronisesAndStampsFromANewBaseAtTheNewRate) {
    section.initialise(48000, 256);
    SourceInstance instance(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());
    stream(2048, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 2048));

    // The producer goes away and later starts again on the same section.
    section.goOffline();
    stream(300, 300);
    corvel_standin_clear_packets();
    const std::int64_t restartFrame = loadShared64(&section.header().writeFrame);
    const std::uint64_t restartNs = os_gettime_ns();
    section.initialise(96000, 4096);
    section.announceFormat(96000);
    // A real producer's first chunks can race its own flush; here the consumer resyncs first.
    ASSERT_TRUE(waitForConsumerPass());
    stream(1024, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 1024));

    const std::vector<RecordedPacket> packets = recordedPackets(fakeSource(0));
    ASSERT_FALSE(packets.empty());
    expectScriptedAudio(packets, restartFrame, 96000);
    // 4096 frames at 96000 Hz (42.7 ms) outweigh a mixer block; continuing the old
    // timestamps would have stayed below this.
    EXPECT_GE(packets[0].timestampNs, restartNs + 42666666);
    EXPECT_LE(packets[0].timestampNs, packets[0].receivedNs + 42666666);
}

TEST_F(SourceInstanceTest, ASecondInstanceWaitsLogsOnceAndTakesOverWhenTheFirstIsRemoved) {
    section.initialise(48000, 1024);
    SourceInstance first(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());
    SourceInstance second(host, fakeSource(1));
    ASSERT_NE(second.data(), nullptr);

    // Several gate waits of 100 ms: still one warning.
    ASSERT_TRUE(waitUntil([] { return logCount(kWaitingWarning) == 1; }, kPatience));
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(logCount(kWaitingWarning), 1u);
    stream(2048, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 2048));
    EXPECT_EQ(recordedFrames(fakeSource(1)), 0u);

    EXPECT_LT(first.destroy(), 2000ms);
    ASSERT_TRUE(waitUntil([] { return logCount(kTookOver) == 1; }, kPatience));
    ASSERT_TRUE(waitForAttach());
    const std::int64_t takeOverFrame = loadShared64(&section.header().readFrame);
    stream(1024, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(1), 1024));
    expectScriptedAudio(recordedPackets(fakeSource(1)), takeOverFrame, 48000);
    EXPECT_EQ(logCount(kWaitingWarning), 1u);
    for (const LogRecord& line : recordedLog()) {
        EXPECT_EQ(line.level, line.text == kWaitingWarning ? LOG_WARNING : LOG_INFO) << line.text;
    }
}

TEST_F(SourceInstanceTest, AGateThatCannotBeCreatedIsLoggedOnceAndTheSourceStaysSilent) {
    // Another kind of object holds the gate's name in the session.
    const corvel::win::UniqueHandle squatter(CreateEventW(nullptr, TRUE, FALSE, corvel::audio::kObsConsumerGateName));
    ASSERT_TRUE(squatter);
    expectSilentAfterOneError("[Corvel OBS Bridge] Could not create consumer gate: " +
                              std::to_string(ERROR_INVALID_HANDLE));
}

// The module's own calls to the system, replaced while a test runs to reach the paths that a
// healthy session does not take.
constexpr DWORD kGateWaitStepMs = 100;

// Every 100 ms gate wait fails as on a handle that went bad.
DWORD WINAPI failingGateWait(HANDLE handle, DWORD milliseconds) {
    if (milliseconds == kGateWaitStepMs) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitForSingleObject(handle, milliseconds);
}

std::atomic<int> dataWaits{0};
std::atomic<int> shortSleeps{0};

DWORD WINAPI countingWait(HANDLE handle, DWORD milliseconds) {
    dataWaits += milliseconds == 5 ? 1 : 0;
    return WaitForSingleObject(handle, milliseconds);
}

VOID WINAPI countingSleep(DWORD milliseconds) {
    shortSleeps += milliseconds == 2 ? 1 : 0;
    Sleep(milliseconds);
}

struct CounterReading {
    DWORD threadId;
    LONGLONG value;
};
std::array<CounterReading, 256> counterReadings{};
std::atomic<std::size_t> counterReadingCount{0};

BOOL WINAPI recordingCounter(LARGE_INTEGER* value) {
    const BOOL ok = QueryPerformanceCounter(value);
    const std::size_t index = counterReadingCount.fetch_add(1);
    if (index < counterReadings.size()) {
        counterReadings[index] = {GetCurrentThreadId(), value->QuadPart};
    }
    return ok;
}

LONGLONG counterNow() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

TEST_F(SourceInstanceTest, AFailedGateWaitIsLoggedOnceAndTheSourceStaysSilent) {
    const ImportReplacement wait(host.module(), "KERNEL32.dll", "WaitForSingleObject",
                                 reinterpret_cast<void*>(failingGateWait));
    ASSERT_TRUE(wait.installed());
    expectSilentAfterOneError("[Corvel OBS Bridge] Consumer gate failed: " + std::to_string(ERROR_INVALID_HANDLE));

    // The gate was never taken, so it is free for the next consumer.
    const corvel::win::UniqueHandle gate(CreateSemaphoreW(nullptr, 1, 1, corvel::audio::kObsConsumerGateName));
    ASSERT_TRUE(gate);
    EXPECT_EQ(WaitForSingleObject(gate.get(), 0), WAIT_OBJECT_0);
    ReleaseSemaphore(gate.get(), 1, nullptr);
}

// With the data-ready event the consumer waits on it for at most 5 ms when the ring is empty;
// when the event cannot be created (its name is held by another kind of object) it sleeps
// 2 ms instead. Audio arrives either way.
TEST_F(SourceInstanceTest, WithoutTheDataReadyEventTheConsumerSleepsTwoMillisecondsInsteadOfWaiting) {
    const ImportReplacement wait(host.module(), "KERNEL32.dll", "WaitForSingleObject",
                                 reinterpret_cast<void*>(countingWait));
    const ImportReplacement sleep(host.module(), "KERNEL32.dll", "Sleep", reinterpret_cast<void*>(countingSleep));
    ASSERT_TRUE(wait.installed());
    ASSERT_TRUE(sleep.installed());
    section.initialise(48000, 256);
    corvel::win::UniqueHandle squatter;
    for (const bool eventExists : {true, false}) {
        SCOPED_TRACE(eventExists ? "with the event" : "without the event");
        if (!eventExists) {
            section.closeDataReadyEvent();
            squatter.reset(CreateSemaphoreW(nullptr, 0, 1, corvel::audio::kSharedDataEventName));
            ASSERT_TRUE(squatter);
        }
        SourceInstance instance(host, fakeSource(0));
        ASSERT_TRUE(waitForAttach());
        dataWaits = 0;
        shortSleeps = 0;
        const std::int64_t firstFrame = loadShared64(&section.header().writeFrame);
        stream(2048, 512);
        ASSERT_TRUE(waitForFrames(fakeSource(0), 2048));
        expectScriptedAudio(recordedPackets(fakeSource(0)), firstFrame, 48000);
        std::this_thread::sleep_for(100ms);  // empty passes
        EXPECT_EQ(dataWaits.load() > 0, eventExists);
        EXPECT_EQ(shortSleeps.load() > 0, !eventExists);
        EXPECT_LT(instance.destroy(), 2000ms);
        corvel_standin_clear_packets();
    }
}

TEST(SourceInstanceSection, ASectionTooSmallToMapIsRetriedQuietlyUntilAFullOneAppears) {
    ObsHost host;
    std::string error;
    ASSERT_TRUE(host.open(testModulePath(), testModuleDataDir(), "en-US", error)) << error;
    corvel_standin_clear_log();
    corvel_standin_clear_packets();

    constexpr DWORD kSmallBytes = 4096;
    corvel::win::UniqueHandle small(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSmallBytes,
                                                       corvel::audio::kSharedMemoryName));
    ASSERT_TRUE(small);
    corvel::win::MappedView smallView(MapViewOfFile(small.get(), FILE_MAP_ALL_ACCESS, 0, 0, kSmallBytes));
    ASSERT_TRUE(smallView);
    // A header that would be accepted, were the section large enough to hold the ring.
    auto& smallHeader = *smallView.as<corvel::audio::SharedAudioHeader>();
    smallHeader.magic = corvel::audio::kMagic;
    smallHeader.version = corvel::audio::kVersion;

    SourceInstance instance(host, fakeSource(0));
    std::this_thread::sleep_for(450ms);  // several attach attempts
    EXPECT_EQ(smallHeader.consumerOnline, 0u);
    EXPECT_EQ(smallHeader.lastConsumerQpc, 0);
    EXPECT_TRUE(recordedLog().empty());

    smallView.reset();
    small.reset();
    ScriptedSection section;
    section.initialise(48000, 256);
    ASSERT_TRUE(waitUntil([&] { return section.header().consumerOnline == 1; }, kPatience));
    const std::int64_t firstFrame = loadShared64(&section.header().writeFrame);
    section.push(512);
    ASSERT_TRUE(waitUntil([] { return recordedFrames() >= 512; }, kPatience));
    expectScriptedAudio(recordedPackets(fakeSource(0)), firstFrame, 48000);
    EXPECT_TRUE(recordedLog().empty());
}

// The token in the shared header is the consumer thread's first counter reading XOR the
// process id XOR that thread's id.
TEST_F(SourceInstanceTest, TheConsumerTokenIsItsFirstCounterReadingXorProcessAndThreadId) {
    counterReadingCount = 0;
    const ImportReplacement counter(host.module(), "KERNEL32.dll", "QueryPerformanceCounter",
                                    reinterpret_cast<void*>(recordingCounter));
    ASSERT_TRUE(counter.installed());
    section.initialise(48000, 256);
    const LONGLONG before = counterNow();
    SourceInstance instance(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());
    const LONGLONG after = counterNow();
    stream(512, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 512));
    const DWORD consumerThread = recordedPackets(fakeSource(0)).front().threadId;
    ASSERT_NE(consumerThread, GetCurrentThreadId());

    ASSERT_GT(counterReadingCount.load(), 0u);
    const CounterReading& first = counterReadings[0];
    EXPECT_EQ(first.threadId, consumerThread) << "the consumer thread reads the counter first";
    EXPECT_GE(first.value, before);
    EXPECT_LE(first.value, after);
    const auto token = loadShared64(&section.header().consumerToken);
    EXPECT_EQ(token, first.value ^ static_cast<LONGLONG>(GetCurrentProcessId()) ^ static_cast<LONGLONG>(consumerThread));
}

TEST_F(SourceInstanceTest, AnInstanceRemovedWhileWaitingForTheGateEndsQuietly) {
    section.initialise(48000, 1024);
    SourceInstance first(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());
    SourceInstance second(host, fakeSource(1));
    ASSERT_TRUE(waitUntil([] { return logCount(kWaitingWarning) == 1; }, kPatience));
    const std::size_t linesBefore = recordedLog().size();

    EXPECT_LT(second.destroy(), 2000ms);
    EXPECT_EQ(recordedLog().size(), linesBefore);
    // The first instance keeps reading.
    stream(1024, 512);
    EXPECT_TRUE(waitForFrames(fakeSource(0), 1024));
}

TEST_F(SourceInstanceTest, UnderrunsAreCountedOnlyWhileTheProducerIsAlive) {
    section.initialise(48000, 256);
    SourceInstance instance(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());

    // Alive but silent: about one count per 20 ms.
    section.refreshProducerTime();
    ASSERT_TRUE(waitUntil([&] { return section.header().consumerUnderruns >= 5; }, kPatience));

    // Stopped, or online with a time more than two seconds old: nothing more is counted.
    section.goOffline();
    std::this_thread::sleep_for(100ms);  // a pass in flight may still count
    std::int64_t settled = section.header().consumerUnderruns;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(section.header().consumerUnderruns, settled);

    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&section.header().producerOnline), 1);
    corvel::audio::storeShared64(&section.header().lastProducerQpc, now.QuadPart - 3 * frequency.QuadPart);
    std::this_thread::sleep_for(100ms);
    settled = section.header().consumerUnderruns;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(section.header().consumerUnderruns, settled);
}

TEST_F(SourceInstanceTest, ASectionWithWrongMagicOrVersionIsNotAttachedUntilAProducerInitialisesIt) {
    struct Case {
        const char* name;
        std::uint32_t magic;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"fresh zeros", 0, 0},
        {"wrong magic", 0x4C565244, corvel::audio::kVersion},
        {"wrong version", corvel::audio::kMagic, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        section.header().magic = c.magic;
        section.header().version = c.version;
        corvel::audio::storeShared64(&section.header().writeFrame, 700);
        corvel::audio::storeShared64(&section.header().readFrame, 100);
        // As a consumer that vanished without leaving would have left them.
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&section.header().consumerOnline), 1);
        corvel::audio::storeShared64(&section.header().lastConsumerQpc, 12345);
        SourceInstance instance(host, fakeSource(0));

        // A rejected view is left as a consumer leaves: flag and time cleared.
        ASSERT_TRUE(waitUntil([&] { return section.header().consumerOnline == 0; }, kPatience));
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(section.header().consumerOnline, 0u);
        EXPECT_EQ(loadShared64(&section.header().lastConsumerQpc), 0);
        EXPECT_EQ(loadShared64(&section.header().readFrame), 100);
        EXPECT_EQ(recordedFrames(), 0u);

        section.initialise(48000, 256);
        ASSERT_TRUE(waitForAttach());
        EXPECT_EQ(loadShared64(&section.header().readFrame), 700);
        instance.destroy();
        corvel_standin_clear_packets();
    }
}

// Another process of the session scribbles over the counters while the consumer runs.
TEST_F(SourceInstanceTest, CorruptCountersFromAnotherProcessCauseNoOutOfRangeRead) {
    section.initialise(48000, 256);
    SourceInstance instance(host, fakeSource(0));
    ASSERT_TRUE(waitForAttach());
    const std::pair<std::int64_t, std::int64_t> corrupt[] = {
        {INT64_MAX, INT64_MIN}, {INT64_MIN, INT64_MAX}, {-1, -1025}, {INT64_MAX, 0}, {-5, INT64_MIN}, {1000, 1200}};
    for (const auto& [write, read] : corrupt) {
        corvel::audio::storeShared64(&section.header().writeFrame, write);
        corvel::audio::storeShared64(&section.header().readFrame, read);
        std::this_thread::sleep_for(30ms);
    }
    for (const RecordedPacket& packet : recordedPackets()) {
        EXPECT_LE(packet.frames, 1024u);
    }

    // Sane counters again: audio flows bit-exact.
    corvel::audio::storeShared64(&section.header().writeFrame, 90000);
    corvel::audio::storeShared64(&section.header().readFrame, 90000);
    corvel_standin_clear_packets();
    stream(2048, 512);
    ASSERT_TRUE(waitForFrames(fakeSource(0), 2048));
    expectScriptedAudio(recordedPackets(fakeSource(0)), 90000, 48000);
}

}  // namespace
