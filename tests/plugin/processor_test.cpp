// The audio processor linked directly: pass-through, the block writer's hand-over to the
// producer, parameter changes, bus arrangements, activation and state.
#include "class_ids.h"
#include "processor_fixture.h"
#include "sample_conversion.h"
#include "test_streams.h"
#include "vst3_host.h"

#include "cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace CorvelRimo;
using namespace Steinberg;
using namespace Steinberg::Vst;
using corvel::vst3host::AudioBlock;
using corvel::vst3host::ParameterChanges;

namespace {

// Each sample is computed from its index instead of by adding step over and over, so long ramps
// gather no rounding drift; for example, start 0.02 and step 0.001 give 0.023 at index 3.
void fillRamp(float* samples, int32 n, float start, float step) {
    for (int32 i = 0; i < n; ++i) {
        samples[i] = start + step * static_cast<float>(i);
    }
}

TEST_F(ProcessorFixture, IsAlignedAndAnswersItsInterfaces) {
    // The instance that createInstance returns is expected to start on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&processor) % 64, 0u);
    FUnknownPtr<IPrefetchableSupport> prefetch(audio);
    ASSERT_TRUE(prefetch);
    // Starting from kIsYetPrefetchable shows that the call really overwrites the value with
    // kIsNeverPrefetchable.
    PrefetchableSupport support = kIsYetPrefetchable;
    EXPECT_EQ(prefetch->getPrefetchableSupport(support), kResultOk);
    EXPECT_EQ(support, kIsNeverPrefetchable);
    EXPECT_TRUE(FUnknownPtr<IComponent>(audio));
    EXPECT_TRUE(FUnknownPtr<IProcessContextRequirements>(audio));
    TUID controller;
    ASSERT_EQ(processor.getControllerClassId(controller), kResultOk);
    EXPECT_EQ(FUID::fromTUID(controller), kControllerClassId);
    // SetUp has already initialized this instance with the same host, which is why the repeat is
    // refused.
    EXPECT_EQ(processor.initialize(&host), kResultFalse);  // a second initialize
    EXPECT_EQ(processor.canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor.canProcessSampleSize(kSample64), kResultTrue);
    // Only the two SDK sample sizes, 32 and 64 bit, are accepted, and 2 is neither.
    EXPECT_EQ(processor.canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(processor.getLatencySamples(), 0u);
    EXPECT_EQ(processor.getTailSamples(), 0u);
}

TEST_F(ProcessorFixture, BusesAreStereoMainInAndOut) {
    BusInfo info{};
    ASSERT_EQ(processor.getBusInfo(kAudio, kInput, 0, info), kResultTrue);
    EXPECT_EQ(corvel::vst3host::toUtf8(info.name), "Main In");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    // Comparing with equality also rules out any flag besides kDefaultActive.
    EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
    ASSERT_EQ(processor.getBusInfo(kAudio, kOutput, 0, info), kResultTrue);
    EXPECT_EQ(corvel::vst3host::toUtf8(info.name), "Main Out");
    EXPECT_EQ(processor.getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(processor.getBusCount(kEvent, kInput), 0);
}

TEST(ProcessorBuses, ArrangementsBeforeInitializeAreRefused) {
    // This is a plain test, not the fixture, because the fixture initializes in SetUp and this
    // refusal depends on no initialize having happened.
    IPtr<IAudioProcessor> audio = owned(static_cast<IAudioProcessor*>(Processor::createInstance(nullptr)));
    SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
    EXPECT_EQ(audio->setBusArrangements(&in, 1, &out, 1), kResultFalse);
}

TEST_F(ProcessorFixture, ArrangementsNeedOneBusEachWithEqualChannels) {
    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, surround = SpeakerArr::k51,
                       empty = SpeakerArr::kEmpty;
    SpeakerArrangement two[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    // The refused cases, in order, are channel counts that differ (2 against 1), two input buses,
    // an empty arrangement with no channels, and a null input array despite a count of 1.
    EXPECT_EQ(processor.setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(two, 2, &stereo, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(&empty, 1, &empty, 1), kResultFalse);
    EXPECT_EQ(processor.setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
    // Zero is written first so that the value checked can only have come from getBusArrangement.
    SpeakerArrangement arrangement = 0;
    processor.getBusArrangement(kOutput, 0, arrangement);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);  // refusals change nothing
    // Any equal channel count on one bus each is accepted, from 5.1 with six channels down to
    // mono.
    EXPECT_EQ(processor.setBusArrangements(&surround, 1, &surround, 1), kResultOk);
    processor.getBusArrangement(kInput, 0, arrangement);
    EXPECT_EQ(arrangement, SpeakerArr::k51);
    EXPECT_EQ(processor.setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    processor.getBusArrangement(kOutput, 0, arrangement);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
}

TEST_F(ProcessorFixture, PassThroughCopiesAndFlagsSilence) {
    struct Case {
        const char* name;
        int32 inChannels;
        int32 outChannels;
        // Both masks give one bit per channel, bit n for channel n; 0x21 marks channels 0 and 5.
        uint64 inSilence;
        uint64 expectedSilence;
    };
    // For mono into stereo the right output has no source, so it is zeroed and flagged (mask 2)
    // although no input flag was set.
    const Case cases[] = {
        {"stereo", 2, 2, 0, 0},
        {"right marked silent", 2, 2, 2, 2},
        {"mono into stereo", 1, 2, 0, 2},
        {"mono", 1, 1, 0, 0},
        {"5.1", 6, 6, 0x21, 0x21},
    };
    for (const Case& c : cases) {
        AudioBlock<float> block(c.inChannels, c.outChannels, 64);
        for (int32 ch = 0; ch < c.inChannels; ++ch) {
            fillRamp(block.input(ch), 64, 0.01f * static_cast<float>(ch + 1), 0.001f);
        }
        for (int32 ch = 0; ch < c.outChannels; ++ch) {
            // Outputs start at 9.0, so any output sample the processor fails to write shows up as
            // a mismatch.
            std::fill_n(block.output(ch), 64, 9.0f);
        }
        ProcessData& data = block.data();
        block.inputBus().silenceFlags = c.inSilence;
        // None of the expected masks has a 0xF0 bit, so the processor must replace the output
        // flags rather than add to them.
        block.outputBus().silenceFlags = 0xF0;
        ASSERT_EQ(processor.process(data), kResultOk) << c.name;
        EXPECT_EQ(block.outputBus().silenceFlags, c.expectedSilence) << c.name;
        for (int32 ch = 0; ch < c.outChannels; ++ch) {
            const bool silent = (c.expectedSilence >> ch) & 1;
            for (int32 i = 0; i < 64; ++i) {
                // The conditional calls input(ch) only for channels that are not silent, so the
                // mono-into-stereo case never asks for an input channel 1 that the block does not
                // have.
                ASSERT_EQ(block.output(ch)[i], silent ? 0.0f : block.input(ch)[i]) << c.name << " channel " << ch;
            }
        }
    }
}

TEST_F(ProcessorFixture, BlockWithoutInputBusGivesSilence) {
    // Doubles take the 64-bit path: the 5.0 prefill must come back as zeros with both channels
    // flagged (mask 3), and the 32 frames are still recorded in hostBlockFrames.
    AudioBlock<double> block(2, 2, 32);
    std::fill_n(block.output(0), 32, 5.0);
    std::fill_n(block.output(1), 32, 5.0);
    ProcessData& data = block.data();
    data.numInputs = 0;
    ASSERT_EQ(processor.process(data), kResultOk);
    EXPECT_EQ(block.outputBus().silenceFlags, 3u);
    EXPECT_EQ(block.output(0)[31], 0.0);
    EXPECT_EQ(block.output(1)[0], 0.0);
    EXPECT_EQ(producer.hostBlockFrames.load(), 32u);
}

TEST_F(ProcessorFixture, UnsupportedSampleSizeLeavesBuffersAlone) {
    AudioBlock<float> block(2, 2, 16);
    std::fill_n(block.input(0), 16, 0.5f);
    std::fill_n(block.output(0), 16, 7.0f);
    ProcessData& data = block.data();
    // The sample size 2 is refused before any buffer is touched, with or without an input bus, so
    // the 7.0 prefill survives both calls.
    data.symbolicSampleSize = 2;
    EXPECT_EQ(processor.process(data), kResultFalse);
    EXPECT_EQ(block.output(0)[0], 7.0f);
    data.numInputs = 0;
    EXPECT_EQ(processor.process(data), kResultFalse);
    EXPECT_EQ(block.output(0)[0], 7.0f);
}

TEST_F(ProcessorFixture, ParameterChangesApplyTheLastPointForTheWholeBlock) {
    // The buffer-mode queue has points at offsets 0 and 40, and only the last one, 1.0, counts for
    // the whole block; it ends as buffer mode 4, while 0.5 for the manual rate ends as 96000.
    ParameterChanges changes;
    changes.add(kParamBufferMode, 0, 0.0);
    changes.add(kParamBufferMode, 40, 1.0);
    // A NaN point does not fail the block, and afterwards queueFrames reads 64.
    changes.add(kParamQueueSize, 3, std::numeric_limits<double>::quiet_NaN());
    changes.add(kParamManualSourceRate, 0, 0.5);
    // An id the processor does not know is skipped rather than failing the block.
    changes.add(999, 0, 1.0);
    AudioBlock<float> block(2, 2, 0);
    ProcessData& data = block.data(&changes);  // a block of 0 frames still applies its changes
    ASSERT_EQ(processor.process(data), kResultOk);
    EXPECT_EQ(ProcessorTestAccess::settings(processor).bufferMode, 4u);
    EXPECT_EQ(ProcessorTestAccess::settings(processor).queueFrames, 64u);
    EXPECT_EQ(ProcessorTestAccess::settings(processor).manualSourceRate, 96000u);
    // The producer takes the new buffer mode and queue size even from a block of zero frames,
    // which also records 0 host block frames.
    EXPECT_EQ(producer.bufferMode.load(), 4u);
    EXPECT_EQ(producer.customQueueFrames.load(), 64u);
    EXPECT_EQ(producer.hostBlockFrames.load(), 0u);
}

// A 1300-frame block is handed over as pieces of 512, 512 and 276 frames, each converted
// by its path's converter (the AVX2 one converts, interleaves and measures in one pass, and
// its scalar tail differs from its vector part at full scale); an absent right channel goes
// over as zeros. The peaks cover the whole block, and the block counts once.
TEST_F(ProcessorFixture, BlockWriterHandsOverPcm32InPiecesWithPeaks) {
    struct Case {
        const char* name;
        bool avx2;
        bool rightPresent;
    };
    const Case cases[] = {
        {"scalar, stereo", false, true},
        {"scalar, no right channel", false, false},
        {"AVX2, stereo", true, true},
        {"AVX2, no right channel", true, false},
    };
    constexpr int32 kFrames = 1300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AVX2 cases are skipped one by one on processors without AVX2, while the scalar cases
        // still run.
        if (c.avx2 && !cpuHasAvx2()) {
            continue;  // no AVX2 on this processor
        }
        // Each case re-activates, and activation detects AVX2 again, so forbidAvx2 must come after
        // openHandOver or the scalar cases would use the vector converter.
        openHandOver();  // activation chooses AVX2 afresh
        if (!c.avx2) {
            ProcessorTestAccess::forbidAvx2(processor);
        }
        ASSERT_EQ(ProcessorTestAccess::usesAvx2(processor), c.avx2);
        // One producer serves every case, so resetting the write position and the counter makes
        // localFrames return only this case's block and the block count start from zero.
        producer.localWriteFrame = 0;
        producer.blockCounter = 0;
        AudioBlock<float> block(2, 2, kFrames);
        // The ramp runs from -1.1 to about 1.108 (-1.1 + 0.0017 × 1299), so clipping is exercised
        // at both ends, and frame 3 is made NaN for the converters to meet.
        fillRamp(block.input(0), kFrames, -1.1f, 0.0017f);  // over the range at both ends
        block.input(0)[3] = std::numeric_limits<float>::quiet_NaN();
        block.input(0)[kFrames - 1] = 1.0f;  // in the scalar tail of the last piece
        fillRamp(block.input(1), kFrames, 0.2f, -0.0001f);
        ProcessData& data = block.data();
        if (!c.rightPresent) {
            // The writer takes its samples from the output channels after pass-through, so nulling
            // output channel 1 is what leaves the right side absent.
            block.outputBus().channelBuffers32[1] = nullptr;
        }
        ASSERT_EQ(processor.process(data), kResultOk);

        std::vector<std::int32_t> left(kFrames), right(kFrames, 0);
        // The expected samples are rebuilt with the converter the processor was set to use and
        // over the same pieces of kTapChunkFrames, so each piece's split between vector part and
        // tail lines up with the processor's.
        const auto convert = c.avx2 ? convertFloatToPcm32Avx2 : convertFloatToPcm32;
        for (size_t done = 0; done < kFrames; done += kTapChunkFrames) {
            const size_t n = std::min<size_t>(kTapChunkFrames, kFrames - done);
            convert(block.input(0) + done, left.data() + done, n);
            if (c.rightPresent) {
                convert(block.input(1) + done, right.data() + done, n);
            }
        }
        const std::vector<std::int32_t> ring = localFrames();
        ASSERT_EQ(ring.size(), 2u * kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
            ASSERT_EQ(ring[2 * i], left[i]) << i;
            ASSERT_EQ(ring[2 * i + 1], right[i]) << i;
        }
        // Full scale reached in the scalar tail is 2147483647, the largest int32; the vector part
        // gives a different value, as the AVX2 peak test shows.
        EXPECT_EQ(ring[2 * (kFrames - 1)], 2147483647);
        EXPECT_EQ(producer.blockCounter.load(), 1u);
        // The left input reaches or exceeds full scale, so its peak saturates at 1000 permille.
        EXPECT_EQ(producer.inputPeakLPermille.load(), 1000u);
        std::uint64_t rightPeak = 0;
        for (const std::int32_t sample : right) {
            // The right peak is recomputed from the expected samples as the largest magnitude,
            // scaled to permille and truncated; it is zero when the right channel is absent.
            rightPeak = std::max<std::uint64_t>(rightPeak, static_cast<std::uint64_t>(std::llabs(sample)));
        }
        EXPECT_EQ(producer.inputPeakRPermille.load(),
                  static_cast<std::uint32_t>(std::trunc(static_cast<double>(rightPeak) * 4.656612875245797e-07)));
    }
}

TEST_F(ProcessorFixture, LongBlocksAreHandedOverInPiecesOf512Frames) {
    openHandOver();
    // One push of 20000 frames would be refused whole (the local ring holds 16384); in
    // pieces the first 32 fill the ring and the 8 after them are refused one by one.
    AudioBlock<float> block(2, 2, 20000);
    // Only the frame count decides the drops: 20000 = 39 × 512 + 32 gives 40 pieces, 32 of them
    // fit the 16384-frame ring, and 8 are left over.
    std::fill_n(block.input(0), 20000, 0.25f);
    ASSERT_EQ(processor.process(block.data()), kResultOk);
    EXPECT_EQ(producer.localWriteFrame.load(), 16384u);
    EXPECT_EQ(producer.localDrops.load(), 8u);
    // Refused pieces do not stop the block from being counted once.
    EXPECT_EQ(producer.blockCounter.load(), 1u);
}

TEST_F(ProcessorFixture, NullOutputChannelArraySendsSilenceOnBothSides) {
    openHandOver();
    AudioBlock<float> block(2, 2, 8);
    ProcessData& data = block.data();
    // With no output channel array at all, both sides go over as zeros, the block still counts,
    // and both peaks stay zero.
    block.outputBus().channelBuffers32 = nullptr;
    ASSERT_EQ(processor.process(data), kResultOk);
    EXPECT_EQ(localFrames(), std::vector<std::int32_t>(16, 0));
    EXPECT_EQ(producer.blockCounter.load(), 1u);
    EXPECT_EQ(producer.inputPeakLPermille.load(), 0u);
    EXPECT_EQ(producer.inputPeakRPermille.load(), 0u);
}

TEST_F(ProcessorFixture, MonoBusFeedsBothTransportChannels) {
    openHandOver();
    SpeakerArrangement mono = SpeakerArr::kMono;
    // The bus must be mono before a one-channel block can be processed as this arrangement.
    ASSERT_EQ(processor.setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    AudioBlock<double> block(1, 1, 4);
    const double samples[] = {0.001, -0.25, 0.5, -1.0};
    std::copy(std::begin(samples), std::end(samples), block.input(0));
    ASSERT_EQ(processor.process(block.data()), kResultOk);
    // Each value appears twice because the one channel feeds left and right, and -1.0 gives
    // -2147483647, not the int32 minimum, so the scale is symmetric about zero.
    const std::vector<std::int32_t> expected = {2147484,     2147484,     -536870912, -536870912,
                                                1073741824,  1073741824,  -2147483647, -2147483647};
    EXPECT_EQ(localFrames(), expected);
    EXPECT_EQ(producer.inputPeakLPermille.load(), 1000u);
    EXPECT_EQ(producer.inputPeakRPermille.load(), 1000u);
}

TEST_F(ProcessorFixture, OfflineAndPrefetchBlocksSendNothing) {
    openHandOver();
    // 123 is a marker: if either block were measured, the left peak would change.
    producer.inputPeakLPermille = 123;
    for (int32 mode : {kOffline, kPrefetch}) {
        AudioBlock<float> block(2, 2, 64);
        std::fill_n(block.input(0), 64, 0.25f);
        // openHandOver already set up offline, yet other tests still hand over, so it is the
        // block's own processMode that stops the hand-over here.
        block.processMode = mode;
        ASSERT_EQ(processor.process(block.data()), kResultOk);
        EXPECT_EQ(block.output(0)[10], 0.25f);  // still passed through
    }
    EXPECT_EQ(producer.localWriteFrame.load(), 0u);
    EXPECT_EQ(producer.blockCounter.load(), 0u);
    EXPECT_EQ(producer.inputPeakLPermille.load(), 123u);
}

TEST_F(ProcessorFixture, NothingIsHandedOverWhileNotProcessing) {
    openHandOver();
    // Processing off still lets process answer kResultOk, but no block is counted.
    processor.setProcessing(false);
    AudioBlock<float> block(2, 2, 64);
    ASSERT_EQ(processor.process(block.data()), kResultOk);
    EXPECT_EQ(producer.blockCounter.load(), 0u);
}

// Auto mode at a host rate the transport cannot carry: a producer that runs from the
// manual rate is not fed, so OBS never gets 705600 Hz audio labelled 48000 Hz.
TEST_F(ProcessorFixture, AutoModeAtAnUncarriableHostRateHandsNothingOver) {
    corvel::test::FakeStream manual;
    // This record differs from the default one in its sixth field only, 1 instead of 0; with it
    // the producer's rate stays at 48000 all through.
    manual.bytes = corvel::test::stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 1, 48000});
    ASSERT_EQ(processor.setState(&manual), kResultOk);
    // The set-up is offline so that no sender thread starts; running and receiverConnected are
    // then set by hand, as openHandOver does.
    setup(705600, kOffline);
    processor.setActive(true);
    processor.setProcessing(true);
    producer.running = true;
    producer.receiverConnected = true;
    AudioBlock<float> block(2, 2, 64);
    std::fill_n(block.input(0), 64, 0.25f);
    const double modes[] = {1.0, 0.0, 1.0};  // Manual, Auto, Manual again
    // In Manual the 64 frames go over; in Auto the 705600 host rate blocks the hand-over, so the
    // count stays at 64; back in Manual the next 64 frames bring it to 128.
    const std::uint64_t framesAfter[] = {64, 64, 128};
    for (int step = 0; step < 3; ++step) {
        ParameterChanges changes;
        changes.add(kParamSampleRateMode, 0, modes[step]);
        ASSERT_EQ(processor.process(block.data(&changes)), kResultOk);
        EXPECT_EQ(block.output(0)[5], 0.25f) << step;  // passed through all the same
        EXPECT_EQ(producer.localWriteFrame.load(), framesAfter[step]) << step;
        EXPECT_EQ(producer.sampleRate.load(), 48000u) << step;
    }
}

TEST_F(ProcessorFixture, Avx2PathPeaksFollowThePieceLayout) {
    openHandOver();
    if (!ProcessorTestAccess::usesAvx2(processor)) {
        GTEST_SKIP() << "no AVX2 on this processor";
    }
    // All 16 frames lie in the vector part, which maps 1.0 to 2147483520; as permille that is
    // 999.99994, truncated to 999.
    AudioBlock<float> vectorPart(2, 2, 16);
    vectorPart.input(0)[0] = 1.0f;
    ASSERT_EQ(processor.process(vectorPart.data()), kResultOk);
    EXPECT_EQ(producer.inputPeakLPermille.load(), 999u);
    // Frame 11 of a 12-frame block falls in the scalar tail, which gives 2147483647 and lifts the
    // peak to 1000.
    AudioBlock<float> tail(2, 2, 12);
    tail.input(0)[11] = 1.0f;
    ASSERT_EQ(processor.process(tail.data()), kResultOk);
    EXPECT_EQ(producer.inputPeakLPermille.load(), 1000u);
    const std::vector<std::int32_t> ring = localFrames();
    EXPECT_EQ(ring[0], 2147483520);              // first block, position 0: vector part
    // The second block continues the ring at frame 16, so its frame 11 is ring frame 27, whose
    // left sample is at index 54.
    EXPECT_EQ(ring[2 * (16 + 11)], 2147483647);  // second block, position 11: scalar tail
}

TEST_F(ProcessorFixture, StateRecordIsReadAndWrittenWhole) {
    corvel::test::FakeStream saved;
    ASSERT_EQ(processor.getState(&saved), kResultOk);
    // A freshly initialized instance writes the default record.
    EXPECT_EQ(saved.bytes, corvel::test::stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}));
    corvel::test::FakeStream manual;
    manual.bytes = corvel::test::stateRecordBytes(0x54565243u, 1, {3, 512, 4096, 64, 30, 1, 22050});
    // Reading a whole record updates the settings and passes its rate and buffer mode to the
    // producer straight away, without activation.
    ASSERT_EQ(processor.setState(&manual), kResultOk);
    EXPECT_EQ(ProcessorTestAccess::settings(processor).tapBufferFrames, 4096u);
    EXPECT_EQ(producer.sampleRate.load(), 22050u);
    EXPECT_EQ(producer.bufferMode.load(), 3u);
    corvel::test::FakeStream broken;
    // These are the same fields with version 2 instead of 1; the refusal and the null stream after
    // it leave the earlier values in place, as manualSourceRate 22050 shows.
    broken.bytes = corvel::test::stateRecordBytes(0x54565243u, 2, {0, 256, 128, 128, 4, 0, 48000});
    EXPECT_EQ(processor.setState(&broken), kResultFalse);
    EXPECT_EQ(processor.setState(nullptr), kResultFalse);
    EXPECT_EQ(ProcessorTestAccess::settings(processor).manualSourceRate, 22050u);
    EXPECT_EQ(processor.getState(nullptr), kResultFalse);
}

// Activation starts the real producer (session objects).
TEST_F(ProcessorFixture, ActivationStartsTheProducerOnlyWithACarriableRate) {
    struct Case {
        const char* name;
        double rate;
        int32 mode;
        bool running;
        std::uint32_t sourceRate;
        std::uint32_t hostRate;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"44100 real time", 44100.0, kRealtime, true, 44100, 44100},
        {"offline", 44100.0, kOffline, false, 44100, 44100},
        {"0 Hz falls back to 48000", 0.0, kRealtime, true, 48000, 48000},
        {"NaN falls back to 48000", nan, kRealtime, true, 48000, 48000},
        {"infinity falls back to 48000", std::numeric_limits<double>::infinity(), kRealtime, true, 48000, 48000},
        {"705600 Hz is not streamed as 48000", 705600.0, kRealtime, false, 48000, 48000},
        {"768000 Hz is not streamed as 48000", 768000.0, kRealtime, false, 48000, 48000},
        {"2 MHz", 2000000.0, kRealtime, false, 48000, 48000},
        {"384000", 384000.0, kRealtime, true, 384000, 384000},
    };
    for (const Case& c : cases) {
        // Each case has its own instance and deactivates it before terminate, since an active
        // instance holds the session's producer gate, as the next test shows.
        IPtr<IAudioProcessor> audio = owned(static_cast<IAudioProcessor*>(Processor::createInstance(nullptr)));
        auto& p = *static_cast<Processor*>(audio.get());
        ASSERT_EQ(p.initialize(&host), kResultOk);
        // The fields are process mode, sample size, maximum block size and sample rate.
        ProcessSetup s{c.mode, kSample32, 512, c.rate};
        ASSERT_EQ(p.setupProcessing(s), kResultOk) << c.name;
        ASSERT_EQ(p.setActive(true), kResultOk) << c.name;
        EXPECT_EQ(ProcessorTestAccess::producer(p).running.load(), c.running) << c.name;
        EXPECT_EQ(ProcessorTestAccess::producer(p).sampleRate.load(), c.sourceRate) << c.name;
        EXPECT_EQ(ProcessorTestAccess::producer(p).hostSampleRate.load(), c.hostRate) << c.name;
        p.setActive(false);
        // Deactivating leaves the producer stopped, including in the cases where it never started.
        EXPECT_FALSE(ProcessorTestAccess::producer(p).running.load()) << c.name;
        p.terminate();
    }
}

TEST_F(ProcessorFixture, ManualRateAndReactivationFollowTheSettings) {
    setup(96000, kOffline);
    processor.setActive(true);
    EXPECT_FALSE(producer.running.load());
    // A second setActive(true) with no deactivation in between starts the producer once the set-up
    // is real time.
    setup(96000, kRealtime);
    processor.setActive(true);
    ASSERT_TRUE(producer.running.load());
    EXPECT_EQ(producer.sampleRate.load(), 96000u);
    corvel::test::FakeStream manual;
    manual.bytes = corvel::test::stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 1, 22050});
    ASSERT_EQ(processor.setState(&manual), kResultOk);
    processor.setActive(true);  // again, with new settings: keeps running at the new rate
    EXPECT_TRUE(producer.running.load());
    EXPECT_EQ(producer.sampleRate.load(), 22050u);

    // A second instance in the session finds the producer gate taken.
    IPtr<IAudioProcessor> other = owned(static_cast<IAudioProcessor*>(Processor::createInstance(nullptr)));
    auto& second = *static_cast<Processor*>(other.get());
    ASSERT_EQ(second.initialize(&host), kResultOk);
    ProcessSetup s{kRealtime, kSample32, 512, 48000};
    second.setupProcessing(s);
    // The second activation still answers kResultOk; it only does not run the producer while the
    // first instance holds the gate.
    EXPECT_EQ(second.setActive(true), kResultOk);
    EXPECT_FALSE(ProcessorTestAccess::producer(second).running.load());
    second.terminate();
    processor.setActive(false);
}

TEST_F(ProcessorFixture, SetupWithAnUnknownSampleSizeFailsAfterTakingTheRate) {
    // Setup fails for the unknown sample size, but the 44100 rate has already been taken as both
    // the effective source rate and the host rate.
    ProcessSetup s{kRealtime, 2, 512, 44100};
    EXPECT_EQ(processor.setupProcessing(s), kResultFalse);
    EXPECT_EQ(processor.effectiveSourceRate(), 44100u);
    EXPECT_EQ(producer.hostSampleRate.load(), 44100u);
}

}  // namespace
