// The producer against the session's real kernel objects: the gate, the audio section
// across a restart, and the telemetry block an editor would open.
#include "shared_audio_producer.h"
#include "test_signal.h"
#include "win_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace ca = corvel::audio;
using CorvelRimo::SharedAudioProducer;

namespace {

std::int64_t counterNow() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// Polls until the condition holds or the time is up; `each` runs on every round.
bool waitFor(const std::function<bool()>& condition, DWORD timeoutMs, const std::function<void()>& each = {}) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (each) each();
        if (condition()) return true;
        Sleep(2);
    }
    return condition();
}

struct MappedSection {
    corvel::win::UniqueHandle handle;
    corvel::win::MappedView view;
};

MappedSection createAudioSection(DWORD bytes) {
    MappedSection section;
    section.handle.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, ca::kSharedMemoryName));
    if (section.handle) {
        section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes));
    }
    return section;
}

// The block as an editor sees it.
MappedSection openTelemetryForReading() {
    MappedSection section;
    section.handle.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, ca::kUiTelemetryName));
    if (section.handle) {
        section.view.reset(MapViewOfFile(section.handle.get(), FILE_MAP_READ, 0, 0, ca::kUiTelemetryBytes));
    }
    return section;
}

}  // namespace

TEST(ProducerSession, RateLimitsAndOneProducerPerSession) {
    auto first = std::make_unique<SharedAudioProducer>();
    auto second = std::make_unique<SharedAudioProducer>();
    EXPECT_FALSE(first->start(7999));
    EXPECT_FALSE(first->start(384001));
    ASSERT_TRUE(first->start(8000));

    EXPECT_FALSE(second->start(48000));
    const std::int32_t frames[2] = {1, 2};
    EXPECT_FALSE(second->pushFrames(frames, 1));
    first->stop();
    EXPECT_FALSE(second->pushFrames(frames, 1));  // no retry before its next start
    EXPECT_FALSE(second->running.load());

    EXPECT_TRUE(second->start(384000));
    EXPECT_TRUE(second->pushFrames(frames, 1));  // running, no consumer: discarded
    second->stop();
    second->stop();
}

TEST(ProducerSession, RestartKeepsCountersStepsGenerationAndFlushes) {
    MappedSection section = createAudioSection(static_cast<DWORD>(ca::kSharedAudioMemoryBytes));
    ASSERT_TRUE(section.view);
    auto& shared = *section.view.as<ca::SharedAudioMemory>();
    auto& header = shared.header;
    // Valid magic and version but another capacity: the start zero-fills.
    header.magic = ca::kMagic;
    header.version = ca::kVersion;
    header.capacityFrames = 1000;
    ca::storeShared64(&header.writeFrame, 555);

    auto producer = std::make_unique<SharedAudioProducer>();
    ASSERT_TRUE(producer->start(48000));
    ASSERT_TRUE(waitFor([&] { return header.formatGeneration == 1; }, 5000));
    EXPECT_EQ(header.capacityFrames, ca::kSharedCapacityFrames);
    EXPECT_EQ(header.producerOnline, 1u);
    EXPECT_EQ(header.sampleRate, 48000u);

    // The test plays the consumer: alive, not reading.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.consumerOnline), 1);
    const auto refresh = [&] { ca::storeShared64(&header.lastConsumerQpc, counterNow()); };
    ASSERT_TRUE(waitFor([&] { return producer->receiverConnected.load(); }, 5000, refresh));
    std::vector<std::int32_t> frames(512 * 2);
    corvel::test::fillSignal(frames.data(), 0, 512);
    ASSERT_TRUE(producer->pushFrames(frames.data(), 512));
    ASSERT_TRUE(waitFor([&] { return ca::loadShared64(&header.writeFrame) == 512; }, 5000, refresh));
    EXPECT_EQ(shared.samples[2 * 511 + 1], corvel::test::signalRight(511));
    ca::storeShared64(&header.producerDrops, 12);
    ca::storeShared64(&header.consumerSkips, 3);

    producer->stop();
    EXPECT_EQ(header.producerOnline, 0u);
    EXPECT_EQ(ca::loadShared64(&header.lastProducerQpc), 0);

    ca::storeShared64(&header.readFrame, 100);  // a queue left behind
    ASSERT_TRUE(producer->start(48000));
    ASSERT_TRUE(waitFor([&] { return header.formatGeneration == 2; }, 5000, refresh));
    EXPECT_EQ(ca::loadShared64(&header.writeFrame), 512);
    EXPECT_EQ(ca::loadShared64(&header.readFrame), 512);
    EXPECT_EQ(ca::loadShared64(&header.producerDrops), 12);
    EXPECT_EQ(ca::loadShared64(&header.consumerSkips), 3);
    MappedSection telemetry = openTelemetryForReading();
    ASSERT_TRUE(telemetry.view);
    const auto& block = *telemetry.view.as<ca::UiTelemetry>();
    EXPECT_TRUE(waitFor([&] { return block.producerDrops == 12 && block.receiverConnected == 1; }, 5000, refresh));

    // A new rate while running: one more step, no restart.
    EXPECT_TRUE(producer->start(44100));
    ASSERT_TRUE(waitFor([&] { return header.formatGeneration == 3; }, 5000, refresh));
    EXPECT_EQ(header.sampleRate, 44100u);
    EXPECT_TRUE(producer->start(44100));
    Sleep(50);
    EXPECT_EQ(header.formatGeneration, 3u);

    // Blocks keep arriving up to the stop, so only the stop can take the peaks down.
    producer->inputPeakLPermille = 500;
    producer->inputPeakRPermille = 600;
    const auto blockArrives = [&] {
        refresh();
        producer->blockCounter.fetch_add(1);
    };
    ASSERT_TRUE(waitFor([&] { return block.inputPeakRPermille == 600 && block.outputPeakLPermille == 500; }, 5000,
                        blockArrives));

    producer->stop();
    EXPECT_EQ(block.transportReady, 0u);
    EXPECT_EQ(block.receiverConnected, 0u);
    EXPECT_EQ(block.inputPeakLPermille, 0u);
    EXPECT_EQ(block.inputPeakRPermille, 0u);
    EXPECT_EQ(block.outputPeakLPermille, 0u);
    EXPECT_EQ(block.outputPeakRPermille, 0u);
    EXPECT_EQ(block.producerDrops, 12u);  // frozen with its last values
}

TEST(ProducerSession, TooSmallAudioSectionIsReportedInTelemetry) {
    MappedSection small = createAudioSection(4096);
    ASSERT_TRUE(small.handle);
    auto producer = std::make_unique<SharedAudioProducer>();
    ASSERT_TRUE(producer->start(48000));
    MappedSection telemetry = openTelemetryForReading();
    ASSERT_TRUE(telemetry.view);
    const auto& block = *telemetry.view.as<ca::UiTelemetry>();
    ASSERT_TRUE(waitFor([&] { return block.lastTransportError != 0; }, 5000));
    Sleep(60);  // a few more passes
    EXPECT_EQ(block.queuedFrames, 0u);
    EXPECT_EQ(block.transportReady, 0u);
    EXPECT_EQ(block.receiverConnected, 0u);
    EXPECT_FALSE(producer->transportReady.load());

    producer->stop();
    EXPECT_NE(block.lastTransportError, 0);  // survives the stop
    EXPECT_EQ(block.queuedFrames, 0u);

    // Only a new start tries again: with the section gone it maps a full one, and its
    // first pass clears the error.
    small = MappedSection{};
    ASSERT_TRUE(producer->start(48000));
    EXPECT_TRUE(waitFor([&] { return block.lastTransportError == 0 && block.transportReady == 1; }, 5000));
    producer->stop();
}

TEST(ProducerSession, TelemetryBlockIsResetOnlyWithAWrongMagicOrVersion) {
    struct Case {
        std::uint32_t magic, version;
        bool reset;
    };
    const Case cases[] = {
        {ca::kMagic, ca::kVersion, false},
        {ca::kMagic, 3, true},
        {0x12345678u, ca::kVersion, true},
    };
    for (const Case& c : cases) {
        // An editor-side holder keeps the block alive; reserved is never published, so it
        // shows whether the start zeroed the block.
        MappedSection held;
        held.handle.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                             static_cast<DWORD>(ca::kUiTelemetryBytes), ca::kUiTelemetryName));
        ASSERT_TRUE(held.handle);
        held.view.reset(MapViewOfFile(held.handle.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kUiTelemetryBytes));
        ASSERT_TRUE(held.view);
        auto& block = *held.view.as<ca::UiTelemetry>();
        block.magic = c.magic;
        block.version = c.version;
        block.reserved[0] = 77;

        auto producer = std::make_unique<SharedAudioProducer>();
        ASSERT_TRUE(producer->start(48000));
        EXPECT_EQ(block.magic, ca::kMagic);
        EXPECT_EQ(block.version, ca::kVersion);
        EXPECT_EQ(block.reserved[0], c.reset ? 0u : 77u) << std::hex << c.magic << " version " << c.version;
        producer->stop();
    }
}
