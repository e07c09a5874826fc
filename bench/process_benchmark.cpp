// Cost of Processor::process per 512-frame stereo float block:
//   offline        pass-through only (nothing reaches the transport)
//   real time      with the producer running and a live consumer attached, so every block
//                  is converted, interleaved, measured and copied into the local ring
//                  (AVX2 and scalar conversion); and, for comparison, with no consumer,
//                  where the producer discards each piece before the copy
//   copy floor     a plain copy of the same bytes (two channels of 512 floats)
// Blocks run in bursts of 4 (2048 frames, half the producer's backlog limit at its Auto
// target for 512-frame blocks) with a pause between bursts, so the sender thread keeps up
// and blocks do not take the drop or trim path (the local drops are printed at the end).
#include "processor.h"
#include "processor_access.h"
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
using CorvelRimo::ProcessorTestAccess;

namespace {

constexpr int32 kFrames = 512;
constexpr int kBursts = 800;
constexpr int kBlocksPerBurst = 4;

double nowSeconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds per call of body: the median over kBursts bursts of kBlocksPerBurst calls
// (the median keeps a burst that the scheduler interrupted from moving the figure).
template <typename Body>
double timePerBlock(Body body) {
    std::vector<double> bursts;
    for (int burst = 0; burst < kBursts; ++burst) {
        const double start = nowSeconds();
        for (int i = 0; i < kBlocksPerBurst; ++i) {
            body();
        }
        bursts.push_back(nowSeconds() - start);
        Sleep(5);
    }
    std::nth_element(bursts.begin(), bursts.begin() + kBursts / 2, bursts.end());
    return bursts[kBursts / 2] * 1e9 / kBlocksPerBurst;
}

struct Bench {
    corvel::vst3host::TestHostApplication host;
    IPtr<IAudioProcessor> audio = owned(static_cast<IAudioProcessor*>(Processor::createInstance(nullptr)));
    Processor& processor = *static_cast<Processor*>(audio.get());
    corvel::vst3host::AudioBlock<float> block{2, 2, kFrames};

    Bench(int32 mode) {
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
    double run() {
        ProcessData& data = block.data();
        return timePerBlock([&] { processor.process(data); });
    }
};

}  // namespace

int main() {
    std::printf("process() per %d-frame stereo float block, median of %d bursts of %d blocks\n", kFrames, kBursts,
                kBlocksPerBurst);

    std::vector<float> source(2 * kFrames, 0.25f), destination(2 * kFrames);
    const double copyNs = timePerBlock([&] {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        std::atomic_signal_fence(std::memory_order_seq_cst);
    });

    double offlineNs = 0.0;
    {
        Bench offline(kOffline);
        offlineNs = offline.run();
    }

    Bench realtime(kRealtime);
    const double noConsumerNs = realtime.run();

    // A live consumer in this process keeps the producer sending.
    corvel::test::RingConsumer consumer;
    std::atomic<bool> consuming{true};
    std::thread consumerThread;
    if (!ProcessorTestAccess::producer(realtime.processor).running || !consumer.attach(2000)) {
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
    while (!ProcessorTestAccess::producer(realtime.processor).receiverConnected) {
        Sleep(5);
    }
    const bool avx2 = ProcessorTestAccess::usesAvx2(realtime.processor);
    const auto dropsBefore = ProcessorTestAccess::producer(realtime.processor).localDrops.load();
    const double avx2Ns = avx2 ? realtime.run() : 0.0;
    ProcessorTestAccess::forbidAvx2(realtime.processor);
    const double scalarNs = realtime.run();
    const auto drops = ProcessorTestAccess::producer(realtime.processor).localDrops.load() - dropsBefore;
    consuming = false;
    consumerThread.join();

    std::printf("copy floor (4096 bytes)     %9.1f ns\n", copyNs);
    std::printf("offline pass-through        %9.1f ns   %6.2f x copy\n", offlineNs, offlineNs / copyNs);
    if (avx2) {
        std::printf("real time, AVX2 conversion  %9.1f ns   %6.2f x copy   %5.2f x offline\n", avx2Ns,
                    avx2Ns / copyNs, avx2Ns / offlineNs);
    } else {
        std::printf("real time, AVX2 conversion  (no AVX2 on this processor)\n");
    }
    std::printf("real time, scalar conversion%9.1f ns   %6.2f x copy   %5.2f x offline\n", scalarNs,
                scalarNs / copyNs, scalarNs / offlineNs);
    std::printf("real time, no consumer      %9.1f ns   %6.2f x copy   (pieces discarded before the copy)\n",
                noConsumerNs, noConsumerNs / copyNs);
    std::printf("block budget at 48 kHz      %9.1f ns; local drops during the run: %llu\n", 1e9 * kFrames / 48000.0,
                static_cast<unsigned long long>(drops));
    return 0;
}
