// A Processor created and initialized as a host does, driven directly by the tests: no
// sender thread runs unless a test activates it in real time.
#pragma once

#include "processor.h"
#include "processor_access.h"
#include "vst3_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace CorvelRimo {

// A created, initialized Processor with its one reference.
struct ProcessorFixture : ::testing::Test {
    corvel::vst3host::TestHostApplication host;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> audio =
        Steinberg::owned(static_cast<Steinberg::Vst::IAudioProcessor*>(Processor::createInstance(nullptr)));
    Processor& processor = *static_cast<Processor*>(audio.get());
    SharedAudioProducer& producer = ProcessorTestAccess::producer(processor);

    void SetUp() override { ASSERT_EQ(processor.initialize(&host), Steinberg::kResultOk); }
    void TearDown() override {
        producer.running = false;  // a test may have opened the hand-over without a thread
        processor.terminate();
    }

    void setup(double rate, Steinberg::int32 mode, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
        Steinberg::Vst::ProcessSetup s{mode, sampleSize, 4096, rate};
        processor.setupProcessing(s);
    }

    // Active and processing at 48000 Hz with the producer marked running but no sender
    // thread (an offline set-up starts none): the block writer hands over, and whatever
    // plays the sender's part is up to the test.
    void activateWithoutSender(Steinberg::int32 sampleSize = Steinberg::Vst::kSample32) {
        setup(48000, Steinberg::Vst::kOffline, sampleSize);
        processor.setActive(true);
        processor.setProcessing(true);
        producer.running = true;
    }

    // The hand-over open as if a consumer were alive: pushed frames land in the producer's
    // local ring.
    void openHandOver() {
        activateWithoutSender();
        producer.receiverConnected = true;
    }

    std::vector<std::int32_t> localFrames() const {
        const auto frames = static_cast<size_t>(producer.localWriteFrame.load());
        return std::vector<std::int32_t>(producer.localRing, producer.localRing + 2 * frames);
    }
};

}  // namespace CorvelRimo
