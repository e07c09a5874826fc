// Cost of Processor::process per 512-frame stereo float block, beside the copy floor:
//   copy floor     a plain copy of the same bytes: the block's two input channels of 512
//                  floats into its two output channels, the buffers process() copies
//   offline        pass-through only (nothing reaches the transport)
//   real time      with the producer running and a live consumer attached, so every block
//                  is converted, interleaved, measured and copied into the local ring
//                  (AVX2 and scalar conversion); and, for comparison, with no consumer,
//                  where the producer discards each piece before the copy
// Each round times a burst of 4 copies and a burst of 4 blocks, with a pause after each
// burst, so the floor is measured under the same machine load as the block it is set
// against. Bursts of 4 blocks (2048 frames, half the producer's backlog limit at its Auto
// target for 512-frame blocks) with pauses let the sender thread keep up, so blocks do not
// take the drop or trim path (the local drops are printed at the end). The figures are
// medians over the rounds, the ratio the median of the rounds' ratios: a round that the
// scheduler interrupted does not move them.
#include "processor.h"
#include "processor_access.h"
#include "ring_consumer.h"
#include "vst3_host.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using CorvelRimo::Processor;
using CorvelRimo::ProcessorTestAccess;

namespace {

constexpr int32 kFrames = 512;
constexpr int kRounds = 600;
constexpr int kBlocksPerBurst = 4;
constexpr DWORD kPauseMs = 5;

double nowSeconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Nanoseconds per call of body over one burst, then the pause.
template <typename Body>
double burstNsPerCall(Body body) {
    const double start = nowSeconds();
    for (int i = 0; i < kBlocksPerBurst; ++i) {
        body();
    }
    const double ns = (nowSeconds() - start) * 1e9 / kBlocksPerBurst;
    Sleep(kPauseMs);
    return ns;
}

struct Figure {
    double blockNs;
    double copyNs;
    double ratio;
};

struct Bench {
    corvel::vst3host::TestHostApplication host;
    IPtr<IAudioProcessor> audio = owned(static_cast<IAudioProcessor*>(Processor::createInstance(nullptr)));
    Processor& processor = *static_cast<Processor*>(audio.get());
    corvel::vst3host::AudioBlock<float> block{2, 2, kFrames};

    explicit Bench(int32 mode) {
        processor.initialize(&host);
        ProcessSetup setup{mode, kSample32, kFrames, 48000.0};
        processor.setupProcessing(setup);
        processor.setActive(true);
        processor.setProcessing(true);
        for (int32 i = 0; i < kFrames; ++i) {
            block.input(0)[i] = static_cast<float>(0.4 * std::sin(i * 0.0571));
            block.input(1)[i] = static_cast<float>(0.3 * std::sin(i * 0.0863));
        }
        block.processMode = mode;
    }
    ~Bench() {
        processor.setActive(false);
        processor.terminate();
    }

    void copyFloor() {
        for (int32 channel = 0; channel < 2; ++channel) {
            std::memcpy(block.output(channel), block.input(channel), kFrames * sizeof(float));
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }

    Figure run() {
        ProcessData& data = block.data();
        std::vector<double> blocks, copies, ratios;
        for (int round = 0; round < kRounds; ++round) {
            const double copy = burstNsPerCall([&] { copyFloor(); });
            const double processed = burstNsPerCall([&] { processor.process(data); });
            copies.push_back(copy);
            blocks.push_back(processed);
            ratios.push_back(processed / copy);
        }
        return {median(blocks), median(copies), median(ratios)};
    }
};

void printFigure(const char* name, const Figure& figure, const char* note = "") {
    std::printf("%-30s %9.1f ns %9.1f ns %8.2f x  %s\n", name, figure.blockNs, figure.copyNs, figure.ratio, note);
}

}  // namespace

int main() {
    std::printf("process() per %d-frame stereo float block; medians of %d rounds of a burst of %d copies and a "
                "burst of %d blocks\n",
                kFrames, kRounds, kBlocksPerBurst, kBlocksPerBurst);
    std::printf("%-30s %12s %12s %10s\n", "", "block", "copy floor", "block/copy");

    Figure offline{};
    {
        Bench bench(kOffline);
        offline = bench.run();
    }

    Bench realtime(kRealtime);
    const Figure noConsumer = realtime.run();

    // A live consumer in this process keeps the producer sending.
    auto& producer = ProcessorTestAccess::producer(realtime.processor);
    corvel::test::RingConsumer consumer;
    std::atomic<bool> consuming{true};
    std::thread consumerThread;
    if (!producer.running || !consumer.attach(2000)) {
        std::fprintf(stderr, "the producer did not start or no consumer could attach\n");
        return 1;
    }
    consumerThread = std::thread([&] {
        std::vector<std::int32_t> frames;
        while (consuming) {
            frames.clear();
            consumer.poll(frames, 5);
        }
    });
    while (!producer.receiverConnected) {
        Sleep(5);
    }
    const bool avx2 = ProcessorTestAccess::usesAvx2(realtime.processor);
    const auto dropsBefore = producer.localDrops.load();
    const Figure withAvx2 = avx2 ? realtime.run() : Figure{};
    ProcessorTestAccess::forbidAvx2(realtime.processor);
    const Figure scalar = realtime.run();
    const auto drops = producer.localDrops.load() - dropsBefore;
    consuming = false;
    consumerThread.join();

    printFigure("offline pass-through", offline);
    if (avx2) {
        printFigure("real time, AVX2 conversion", withAvx2);
    } else {
        std::printf("%-30s (no AVX2 on this processor)\n", "real time, AVX2 conversion");
    }
    printFigure("real time, scalar conversion", scalar);
    printFigure("real time, no consumer", noConsumer, "(AVX2 when present; pieces discarded before the ring)");
    std::printf("block budget at 48 kHz %.1f us; local drops during the run: %llu\n", 1e6 * kFrames / 48000.0,
                static_cast<unsigned long long>(drops));
    return 0;
}
