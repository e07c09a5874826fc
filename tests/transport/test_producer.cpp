// corvel_test_producer: a real SharedAudioProducer in a process of its own, fed in real
// time with the test signal of test_signal.h (frame n carries signalLeft(n), signalRight(n);
// n counts every generated frame from 0, also those discarded while no consumer is alive).
//
// Usage: corvel_test_producer [options]
//   --rate HZ           source (transport) rate, default 48000
//   --host-rate HZ      host rate shown in the telemetry, default: the source rate
//   --block FRAMES      host block size, 1..16384, default 512 (pushed in pieces of at most 512)
//   --mode N            buffer mode 0 Auto, 1 Ultra Low, 2 Balanced, 3 Safe, 4 (and above) Custom; default 0
//   --queue FRAMES      Custom queue, default 256
//   --chunk FRAMES      Custom send chunk, default 128
//   --jitter MS         Custom jitter protection, default 4
//   --duration-ms MS    run time; 0 runs until stdin closes; default 5000
//   --watch-stdin       also end early when stdin closes (reaches end of file)
//   --restart-at-ms MS  stop and start the producer once after MS (a formatGeneration step)
//   --wait-consumer-ms MS  give up (exit code 3) if no consumer is alive within MS; default: never
//
// Prints "producer started rate=... block=... mode=..." once the producer runs and on exit
//   "producer summary frames_generated=G frames_queued=Q blocks_refused=B local_drops=L
//    producer_drops=P restarts=R first_queued_index=F last_queued_index=E"
// where frames_queued counts frames pushed while a consumer was connected (those the sender
// may forward), local_drops the producer's own count (over all runs), producer_drops the
// shared header's count. Exit code 0, 2 when the producer gate is held by another process,
// 1 on bad arguments.
#include "shared_audio_producer.h"
#include "test_cli.h"
#include "test_signal.h"
#include "win_handle.h"

#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace ca = corvel::audio;

namespace {

constexpr std::uint32_t kPieceFrames = 512;

struct Options {
    std::uint32_t rate = 48000;
    std::uint32_t hostRate = 0;
    std::uint32_t block = 512;
    std::uint32_t mode = 0;
    std::uint32_t queue = 256;
    std::uint32_t chunk = 128;
    std::uint32_t jitter = 4;
    std::uint32_t durationMs = 5000;
    bool watchStdin = false;
    std::int64_t restartAtMs = -1;
    std::int64_t waitConsumerMs = -1;
};

using corvel::testcli::parseNumber;

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--watch-stdin") {
            options.watchStdin = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        std::uint32_t value = 0;
        if (!parseNumber(argv[++i], value)) {
            return false;
        }
        if (name == "--rate") options.rate = value;
        else if (name == "--host-rate") options.hostRate = value;
        else if (name == "--block") options.block = value;
        else if (name == "--mode") options.mode = value;
        else if (name == "--queue") options.queue = value;
        else if (name == "--chunk") options.chunk = value;
        else if (name == "--jitter") options.jitter = value;
        else if (name == "--duration-ms") options.durationMs = value;
        else if (name == "--restart-at-ms") options.restartAtMs = value;
        else if (name == "--wait-consumer-ms") options.waitConsumerMs = value;
        else return false;
    }
    return options.block >= 1 && options.block <= CorvelRimo::kLocalRingFrames;
}

std::int64_t counterNow() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

std::uint32_t permille(std::int32_t peak) {
    const double value = std::abs(static_cast<double>(peak)) * (1000.0 / 2147483647.0);
    return static_cast<std::uint32_t>(std::min(value, 1000.0));
}

std::int64_t headerProducerDrops() {
    corvel::win::UniqueHandle section(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, ca::kSharedMemoryName));
    if (!section) {
        return -1;
    }
    corvel::win::MappedView view(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kSharedAudioMemoryBytes));
    if (!view) {
        return -1;
    }
    return ca::loadShared64(&view.as<ca::SharedAudioMemory>()->header.producerDrops);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: corvel_test_producer [--rate HZ] [--host-rate HZ] [--block FRAMES] [--mode N] "
                             "[--queue FRAMES] [--chunk FRAMES] [--jitter MS] [--duration-ms MS] [--watch-stdin] "
                             "[--restart-at-ms MS] [--wait-consumer-ms MS]\n");
        return 1;
    }
    const bool untilStdinCloses = options.durationMs == 0 || options.watchStdin;

    std::atomic<bool> stdinClosed{false};
    if (untilStdinCloses) {
        // Reads until end of file; main returns without joining it.
        std::thread([&stdinClosed] {
            HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
            char buffer[256];
            DWORD got = 0;
            while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            }
            stdinClosed.store(true);
        }).detach();
    }

    auto producer = std::make_unique<CorvelRimo::SharedAudioProducer>();
    producer->hostSampleRate = options.hostRate != 0 ? options.hostRate : options.rate;
    producer->bufferMode = options.mode;
    producer->customQueueFrames = options.queue;
    producer->customSendChunkFrames = options.chunk;
    producer->jitterProtectionMs = options.jitter;
    if (!producer->start(options.rate)) {
        std::printf("producer refused (rate %u invalid or producer gate held)\n", options.rate);
        std::fflush(stdout);
        return 2;
    }
    std::printf("producer started rate=%u block=%u mode=%u queue=%u chunk=%u jitter=%u\n", options.rate,
                options.block, options.mode, options.queue, options.chunk, options.jitter);
    std::fflush(stdout);

    timeBeginPeriod(1);
    LARGE_INTEGER frequencyValue;
    QueryPerformanceFrequency(&frequencyValue);
    const std::int64_t frequency = frequencyValue.QuadPart;
    const std::int64_t startCounter = counterNow();

    std::unique_ptr<std::int32_t[]> block(new std::int32_t[std::size_t{options.block} * 2]);
    std::uint64_t generated = 0;
    std::uint64_t queued = 0;
    std::uint64_t refused = 0;
    std::uint64_t dropsBeforeRestart = 0;
    std::uint32_t restarts = 0;
    std::int64_t firstQueued = -1;
    std::int64_t lastQueued = -1;
    bool everConnected = false;
    int exitCode = 0;

    for (;;) {
        const std::int64_t elapsedTicks = counterNow() - startCounter;
        const std::int64_t elapsedMs = elapsedTicks * 1000 / frequency;
        if (options.durationMs != 0 && elapsedMs >= options.durationMs) break;
        if (untilStdinCloses && stdinClosed.load()) break;
        if (options.waitConsumerMs >= 0 && !everConnected && elapsedMs >= options.waitConsumerMs) {
            exitCode = 3;
            break;
        }
        if (options.restartAtMs >= 0 && restarts == 0 && elapsedMs >= options.restartAtMs) {
            dropsBeforeRestart += producer->localDrops.load();
            producer->stop();
            if (!producer->start(options.rate)) {
                std::printf("producer restart refused\n");
                exitCode = 2;
                break;
            }
            ++restarts;
        }

        // Every block whose time has come, as a host would deliver it.
        const auto due = static_cast<std::uint64_t>(static_cast<double>(elapsedTicks) * options.rate / frequency);
        while (generated + options.block <= due) {
            corvel::test::fillSignal(block.get(), generated, options.block);
            std::int32_t peakL = 0;
            std::int32_t peakR = 0;
            for (std::uint32_t i = 0; i < options.block; ++i) {
                peakL = std::max(peakL, block[2 * i] == INT32_MIN ? INT32_MAX : std::abs(block[2 * i]));
                peakR = std::max(peakR, block[2 * i + 1] == INT32_MIN ? INT32_MAX : std::abs(block[2 * i + 1]));
            }
            producer->hostBlockFrames = options.block;
            for (std::uint32_t done = 0; done < options.block;) {
                const std::uint32_t n = std::min(kPieceFrames, options.block - done);
                const bool connected = producer->receiverConnected.load();
                const bool ok = producer->pushFrames(block.get() + std::size_t{done} * 2, n);
                if (!ok) {
                    ++refused;
                } else if (connected) {
                    everConnected = true;
                    queued += n;
                    if (firstQueued < 0) firstQueued = static_cast<std::int64_t>(generated + done);
                    lastQueued = static_cast<std::int64_t>(generated + done + n - 1);
                }
                done += n;
            }
            producer->inputPeakLPermille = permille(peakL);
            producer->inputPeakRPermille = permille(peakR);
            producer->blockCounter.fetch_add(1);
            generated += options.block;
        }
        Sleep(1);
    }

    const std::int64_t sharedDrops = headerProducerDrops();
    const std::uint64_t localDrops = dropsBeforeRestart + producer->localDrops.load();
    producer->stop();
    timeEndPeriod(1);
    std::printf("producer summary frames_generated=%llu frames_queued=%llu blocks_refused=%llu local_drops=%llu "
                "producer_drops=%lld restarts=%u first_queued_index=%lld last_queued_index=%lld\n",
                static_cast<unsigned long long>(generated), static_cast<unsigned long long>(queued),
                static_cast<unsigned long long>(refused), static_cast<unsigned long long>(localDrops),
                static_cast<long long>(sharedDrops), restarts, static_cast<long long>(firstQueued),
                static_cast<long long>(lastQueued));
    std::fflush(stdout);
    return exitCode;
}
