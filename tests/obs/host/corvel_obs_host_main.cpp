// corvel_obs_host: loads corvel-obs.dll into the stand-in obs.dll the way OBS does, adds one
// "Corvel DAW Audio" source and checks what it plays against the transport's test signal.
//
// Usage: corvel_obs_host --module DLL --data DIR [--locale NAME] [--output-rate HZ]
//                        [--wait-ms MS] [--idle-ms MS] [--max-ms MS]
//   --module DLL      the module to load (default: the test layout next to this program)
//   --data DIR        its data folder with locale/ (default: the test layout)
//   --locale NAME     OBS locale, default en-US
//   --output-rate HZ  OBS's output rate reported to the module, default 48000
//   --wait-ms MS      give up when no audio arrived within MS, default 20000
//   --idle-ms MS      end once audio stopped for MS, default 700
//   --max-ms MS       end at the latest MS after the first packet, default 60000
//
// Prints "obs host loaded obs=... module_libobs=... name=... source=..." after loading (the OBS
// version the stand-in plays and the libobs version the module reports), then one line
//   "obs host summary packets=P frames=N bad_frames=B gaps=G first_index=F last_index=L
//    rebases=R skips=S underruns=U producer_drops=D queue_median=QM queue_max=QX
//    target=T rate=HZ destroy_ms=X"
// skips, underruns and producer_drops are the header's counts between the first and the last
// packet; queue_* is the queue the consumer found before each read (frames in the ring plus
// the packet it took). Exit code 0, 1 on bad arguments or a module that does not load,
// 2 when no audio arrived.
#include "obs_host.h"
#include "obs_standin.h"
#include "stream_check.h"
#include "test_cli.h"

#include "protocol.h"
#include "win_handle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace audio = corvel::audio;
using namespace corvel::obstest;
using Clock = std::chrono::steady_clock;

struct Options {
    std::filesystem::path module = testModulePath();
    std::filesystem::path data = testModuleDataDir();
    std::string locale = "en-US";
    std::uint32_t outputRate = 48000;
    std::uint32_t waitMs = 20000;
    std::uint32_t idleMs = 700;
    std::uint32_t maxMs = 60000;
};

using corvel::testcli::parseNumber;

bool parseOptions(int argc, wchar_t** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const std::wstring value = argv[i + 1];
        const std::string narrow(value.begin(), value.end());
        if (name == L"--module") options.module = value;
        else if (name == L"--data") options.data = value;
        else if (name == L"--locale") options.locale = narrow;
        else if (name == L"--output-rate") { if (!parseNumber(narrow.c_str(), options.outputRate)) return false; }
        else if (name == L"--wait-ms") { if (!parseNumber(narrow.c_str(), options.waitMs)) return false; }
        else if (name == L"--idle-ms") { if (!parseNumber(narrow.c_str(), options.idleMs)) return false; }
        else if (name == L"--max-ms") { if (!parseNumber(narrow.c_str(), options.maxMs)) return false; }
        else return false;
    }
    return argc % 2 == 1;
}

struct Counters {
    std::int64_t skips = 0;
    std::int64_t underruns = 0;
    std::int64_t producerDrops = 0;
};

// Everything the packet hook touches. It runs on the module's consumer thread; the main
// thread reads the results only after the source is destroyed (its thread joined), apart
// from the packet count and time.
struct Observer {
    std::atomic<audio::SharedAudioMemory*> section{nullptr};
    std::atomic<std::uint64_t> packets{0};
    std::atomic<std::int64_t> lastPacketMs{0};
    Clock::time_point start = Clock::now();
    StreamCheck check;
    std::vector<std::int64_t> queueDepths;
    bool haveFirst = false;
    Counters first;
    Counters last;
    std::uint32_t rate = 0;
    std::uint32_t target = 0;
};

Counters readCounters(audio::SharedAudioHeader& header) {
    return {audio::loadShared64(&header.consumerSkips), audio::loadShared64(&header.consumerUnderruns),
            audio::loadShared64(&header.producerDrops)};
}

void onPacket(const corvel_standin_packet* packet, void* context) {
    auto& observer = *static_cast<Observer*>(context);
    observer.check.add(reinterpret_cast<const std::int32_t*>(packet->data), packet->frames, packet->samples_per_sec,
                       packet->timestamp);
    observer.rate = packet->samples_per_sec;
    if (audio::SharedAudioMemory* memory = observer.section.load()) {
        audio::SharedAudioHeader& header = memory->header;
        const std::int64_t queued = audio::queuedFramesBetween(audio::loadShared64(&header.writeFrame),
                                                               audio::loadShared64(&header.readFrame));
        observer.queueDepths.push_back(queued + packet->frames);
        observer.target = header.targetLatencyFrames;
        observer.last = readCounters(header);
        if (!observer.haveFirst) {
            observer.first = observer.last;
            observer.haveFirst = true;
        }
    }
    observer.packets.fetch_add(1);
    observer.lastPacketMs.store(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - observer.start).count());
}

std::int64_t elapsedMs(const Observer& observer) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - observer.start).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: corvel_obs_host [--module DLL] [--data DIR] [--locale NAME] [--output-rate HZ] "
                             "[--wait-ms MS] [--idle-ms MS] [--max-ms MS]\n");
        return 1;
    }

    corvel_standin_set_audio_info(true, options.outputRate);
    ObsHost host;
    std::string error;
    if (!host.open(options.module, options.data, options.locale.c_str(), error)) {
        std::printf("obs host: module did not load: %s\n", error.c_str());
        return 1;
    }
    std::printf("obs host loaded obs=%s module_libobs=%s name=\"%s\" source=\"%s\" id=%s\n",
                obsVersionText(host.obsVersion()).c_str(), obsVersionText(host.moduleVersion()).c_str(),
                host.moduleName(), host.sourceName(), host.sourceInfo().id);
    std::fflush(stdout);

    auto observer = std::make_unique<Observer>();
    corvel_standin_set_recording(false);
    corvel_standin_set_packet_hook(onPacket, observer.get());
    static char sourceMarker;
    void* source = host.createSource(reinterpret_cast<obs_source_t*>(&sourceMarker));
    if (source == nullptr) {
        std::printf("obs host: the source was not created\n");
        return 1;
    }

    corvel::win::UniqueHandle mapping;
    corvel::win::MappedView view;
    std::int64_t firstPacketMs = -1;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!view) {
            mapping.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, audio::kSharedMemoryName));
            if (mapping) {
                view.reset(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes));
                observer->section.store(view.as<audio::SharedAudioMemory>());
            }
        }
        const std::int64_t now = elapsedMs(*observer);
        if (observer->packets.load() == 0) {
            if (now >= options.waitMs) {
                break;
            }
            continue;
        }
        if (firstPacketMs < 0) {
            firstPacketMs = now;
        }
        if (now - observer->lastPacketMs.load() >= options.idleMs || now - firstPacketMs >= options.maxMs) {
            break;
        }
    }

    const auto destroyStart = Clock::now();
    host.destroySource(source);
    const auto destroyMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - destroyStart).count();
    corvel_standin_set_packet_hook(nullptr, nullptr);

    const StreamReport& report = observer->check.report();
    std::vector<std::int64_t>& depths = observer->queueDepths;
    std::int64_t median = 0;
    std::int64_t maximum = 0;
    if (!depths.empty()) {
        std::sort(depths.begin(), depths.end());
        median = depths[depths.size() / 2];
        maximum = depths.back();
    }
    std::printf("obs host summary packets=%llu frames=%llu bad_frames=%llu gaps=%llu first_index=%lld last_index=%lld "
                "rebases=%llu skips=%lld underruns=%lld producer_drops=%lld queue_median=%lld queue_max=%lld "
                "target=%u rate=%u destroy_ms=%lld\n",
                static_cast<unsigned long long>(report.packets), static_cast<unsigned long long>(report.frames),
                static_cast<unsigned long long>(report.badFrames), static_cast<unsigned long long>(report.gaps),
                static_cast<long long>(report.firstIndex), static_cast<long long>(report.lastIndex),
                static_cast<unsigned long long>(report.rebases),
                static_cast<long long>(observer->last.skips - observer->first.skips),
                static_cast<long long>(observer->last.underruns - observer->first.underruns),
                static_cast<long long>(observer->last.producerDrops - observer->first.producerDrops),
                static_cast<long long>(median), static_cast<long long>(maximum), observer->target, observer->rate,
                static_cast<long long>(destroyMs));
    std::fflush(stdout);
    host.close();
    return report.packets > 0 ? 0 : 2;
}
