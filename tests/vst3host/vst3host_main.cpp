// corvel-vst3host: streams a sine through a VST3 bundle in real time, the way a DAW feeds
// an effect on its master bus, and reports what the plug-in did with it.
//
//   corvel-vst3host BUNDLE [--seconds S] [--rate HZ] [--block FRAMES] [--amplitude A]
//                          [--expected FILE] [--wait-consumer SECONDS]
//
// Left carries A x sin at 437.3 Hz, right 0.75 A x sin at 659.9 Hz (frequencies that do not
// repeat a block's samples, so a receiver can find its place in the stream). The
// output must equal the input bit for bit. --expected writes every frame as the plug-in
// should publish it: interleaved little-endian PCM32 from the converter the plug-in picks
// on this processor (AVX2 when present, else scalar), block by block. While it runs it
// prints the producer's telemetry once a second. Exit code 0 when every block passed
// through unchanged.
#include "vst3_host.h"

#include "cpu_features.h"
#include "protocol.h"
#include "sample_conversion.h"
#include "win_handle.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using corvel::vst3host::AudioBlock;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLeftHz = 437.3;
constexpr double kRightHz = 659.9;

struct Options {
    std::wstring bundle;
    double seconds = 5.0;
    double rate = 48000.0;
    int32 block = 512;
    double amplitude = 0.4;
    std::wstring expectedPath;
    double waitConsumerSeconds = 0.0;
};

bool parse(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--seconds" && hasValue) {
            options.seconds = std::wcstod(argv[++i], nullptr);
        } else if (arg == L"--rate" && hasValue) {
            options.rate = std::wcstod(argv[++i], nullptr);
        } else if (arg == L"--block" && hasValue) {
            options.block = static_cast<int32>(std::wcstol(argv[++i], nullptr, 10));
        } else if (arg == L"--amplitude" && hasValue) {
            options.amplitude = std::wcstod(argv[++i], nullptr);
        } else if (arg == L"--expected" && hasValue) {
            options.expectedPath = argv[++i];
        } else if (arg == L"--wait-consumer" && hasValue) {
            options.waitConsumerSeconds = std::wcstod(argv[++i], nullptr);
        } else if (options.bundle.empty() && arg.rfind(L"--", 0) != 0) {
            options.bundle = arg;
        } else {
            return false;
        }
    }
    return !options.bundle.empty() && options.block > 0 && options.block <= 16384 && options.rate > 0 &&
           options.seconds > 0;
}

// Read-only view of the producer's telemetry block (absent until a producer started).
class TelemetryReader {
public:
    const corvel::audio::UiTelemetry* get() {
        if (!view_) {
            mapping_.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, corvel::audio::kUiTelemetryName));
            if (mapping_) {
                view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, corvel::audio::kUiTelemetryBytes));
            }
        }
        return view_ ? view_.as<const corvel::audio::UiTelemetry>() : nullptr;
    }

private:
    corvel::win::UniqueHandle mapping_;
    corvel::win::MappedView view_;
};

void printTelemetry(const char* label, TelemetryReader& reader) {
    const corvel::audio::UiTelemetry* t = reader.get();
    if (t == nullptr || t->magic != corvel::audio::kMagic) {
        std::printf("%s telemetry: none\n", label);
        return;
    }
    std::printf("%s telemetry: ready=%u connected=%u rate=%u block=%u target=%u chunk=%u queued=%u "
                "peaks=%u/%u drops=%llu skips=%llu underruns=%llu reads=%llu error=%d\n",
                label, t->transportReady, t->receiverConnected, t->sourceSampleRate, t->hostBlockFrames,
                t->targetQueueFrames, t->sendChunkFrames, t->queuedFrames, t->inputPeakLPermille,
                t->inputPeakRPermille, static_cast<unsigned long long>(t->producerDrops),
                static_cast<unsigned long long>(t->consumerSkips),
                static_cast<unsigned long long>(t->consumerUnderruns),
                static_cast<unsigned long long>(t->consumerReadCalls), t->lastTransportError);
    std::fflush(stdout);
}

std::int64_t qpcNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int run(const Options& options) {
    corvel::vst3host::PluginModule module(corvel::vst3host::moduleInBundle(options.bundle));
    for (const PClassInfo2& info : module.classes()) {
        std::printf("class: \"%s\" (%s) %s\n", info.name, info.category, info.subCategories);
    }
    corvel::vst3host::PluginInstance plugin(module);
    std::printf("parameters: %d\n", plugin.controller()->getParameterCount());
    plugin.start(options.rate, options.block);
    TelemetryReader telemetry;

    std::ofstream expected;
    if (!options.expectedPath.empty()) {
        expected.open(std::filesystem::path(options.expectedPath), std::ios::binary);
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);

    // Blocks go in only once an OBS consumer is attached (or the wait ran out), so the
    // receiver can see the stream from its first published frame on.
    const std::int64_t waitEnd = qpcNow() + static_cast<std::int64_t>(options.waitConsumerSeconds * frequency.QuadPart);
    AudioBlock<float> silence(2, 2, options.block);
    const double blockSeconds = options.block / options.rate;
    std::int64_t next = qpcNow();
    while (qpcNow() < waitEnd) {
        const corvel::audio::UiTelemetry* t = telemetry.get();
        if (t != nullptr && t->receiverConnected != 0) {
            break;
        }
        plugin.processor()->process(silence.data());
        next += static_cast<std::int64_t>(blockSeconds * frequency.QuadPart);
        const std::int64_t waitTicks = next - qpcNow();
        if (waitTicks > 0) {
            Sleep(static_cast<DWORD>(waitTicks * 1000 / frequency.QuadPart));
        }
    }
    printTelemetry("start", telemetry);

    AudioBlock<float> block(2, 2, options.block);
    const auto totalBlocks = static_cast<std::int64_t>(options.seconds / blockSeconds);
    std::int64_t frame = 0;
    std::int64_t mismatchedBlocks = 0;
    std::vector<std::int32_t> pcm(static_cast<size_t>(options.block) * 2);
    std::vector<std::int32_t> left(static_cast<size_t>(options.block)), right(static_cast<size_t>(options.block));
    // Blocks of at most 512 frames are converted as one piece, as the plug-in does.
    const auto convert = CorvelRimo::cpuHasAvx2() ? CorvelRimo::convertFloatToPcm32Avx2 : CorvelRimo::convertFloatToPcm32;
    const std::int64_t start = qpcNow();
    std::int64_t lastReport = start;
    for (std::int64_t b = 0; b < totalBlocks; ++b) {
        for (int32 i = 0; i < options.block; ++i, ++frame) {
            const double t = static_cast<double>(frame) / options.rate;
            block.input(0)[i] = static_cast<float>(options.amplitude * std::sin(2.0 * kPi * kLeftHz * t));
            block.input(1)[i] = static_cast<float>(0.75 * options.amplitude * std::sin(2.0 * kPi * kRightHz * t));
        }
        if (plugin.processor()->process(block.data()) != kResultOk ||
            std::memcmp(block.input(0), block.output(0), sizeof(float) * options.block) != 0 ||
            std::memcmp(block.input(1), block.output(1), sizeof(float) * options.block) != 0) {
            ++mismatchedBlocks;
        }
        if (expected) {
            for (int32 done = 0; done < options.block; done += 512) {
                const auto n = static_cast<std::uint64_t>(std::min(512, options.block - done));
                convert(block.input(0) + done, left.data() + done, n);
                convert(block.input(1) + done, right.data() + done, n);
            }
            for (size_t i = 0; i < left.size(); ++i) {
                pcm[2 * i] = left[i];
                pcm[2 * i + 1] = right[i];
            }
            expected.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 4));
        }
        // Real-time pacing: block b ends at start + (b + 1) block durations.
        const auto deadline = start + static_cast<std::int64_t>((b + 1) * blockSeconds * frequency.QuadPart);
        const std::int64_t now = qpcNow();
        if (now - lastReport >= frequency.QuadPart) {
            printTelemetry("live", telemetry);
            lastReport = now;
        }
        if (deadline > now) {
            Sleep(static_cast<DWORD>((deadline - now) * 1000 / frequency.QuadPart));
        }
    }
    // Let the sender thread publish the last blocks before the producer stops.
    Sleep(100);
    printTelemetry("end", telemetry);
    plugin.stop();
    std::printf("streamed: blocks=%lld frames=%lld block=%d rate=%.0f pass-through mismatched blocks=%lld\n",
                static_cast<long long>(totalBlocks), static_cast<long long>(frame), options.block, options.rate,
                static_cast<long long>(mismatchedBlocks));
    return mismatchedBlocks == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: corvel-vst3host BUNDLE [--seconds S] [--rate HZ] [--block FRAMES] [--amplitude A]\n"
                     "                      [--expected FILE] [--wait-consumer SECONDS]\n");
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvel-vst3host: %s\n", error.what());
        return 1;
    }
}
