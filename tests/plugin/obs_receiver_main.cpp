// plugin_obs_receiver: the OBS end of the plug-in demo. Loads corvel-obs.dll into the OBS
// stand-in, adds one "Corvel DAW Audio" source and records every packet it hands to OBS.
//
//   plugin_obs_receiver MODULE DATA_DIR OUT_FILE [WAIT_MS] [IDLE_MS]
//
// Waits up to WAIT_MS (default 30000) for audio, ends once none came for IDLE_MS (default
// 700), writes the received frames (interleaved little-endian PCM32) to OUT_FILE and prints
//   "receiver packets=P frames=N rate=HZ rebases=R skips=S underruns=U producer_drops=D
//    queue_median=QM queue_max=QX target=T"
// where the counters are the shared header's changes between the first and the last packet
// and queue_* is the queue in front of each read (ring plus packet). Exit code 0 when audio
// arrived, 1 when the module did not load, 2 when nothing arrived.
#include "obs_host.h"
#include "obs_standin.h"

#include "protocol.h"
#include "win_handle.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <vector>

namespace audio = corvel::audio;

namespace {

struct Counters {
    std::int64_t skips = 0, underruns = 0, drops = 0;
};

struct Recording {
    std::mutex lock;
    std::vector<std::int32_t> frames;
    std::vector<std::int64_t> queueDepths;
    std::atomic<audio::SharedAudioMemory*> section{nullptr};
    std::atomic<std::uint64_t> packets{0};
    std::atomic<ULONGLONG> lastPacketTick{0};
    std::uint64_t rebases = 0;
    std::uint64_t nextTimestampNs = 0;
    std::uint32_t rate = 0;
    std::uint32_t target = 0;
    Counters first, last;
};

void onPacket(const corvel_standin_packet* packet, void* context) {
    auto& r = *static_cast<Recording*>(context);
    std::lock_guard<std::mutex> guard(r.lock);
    const auto* samples = reinterpret_cast<const std::int32_t*>(packet->data);
    r.frames.insert(r.frames.end(), samples, samples + 2 * static_cast<std::size_t>(packet->frames));
    r.rate = packet->samples_per_sec;
    if (r.packets == 0 || packet->timestamp != r.nextTimestampNs) {
        ++r.rebases;
    }
    r.nextTimestampNs = packet->timestamp + static_cast<std::uint64_t>(packet->frames) * 1000000000ull /
                                                std::max<std::uint32_t>(packet->samples_per_sec, 1);
    if (audio::SharedAudioMemory* memory = r.section.load()) {
        audio::SharedAudioHeader& h = memory->header;
        r.queueDepths.push_back(
            audio::queuedFramesBetween(audio::loadShared64(&h.writeFrame), audio::loadShared64(&h.readFrame)) +
            packet->frames);
        r.target = h.targetLatencyFrames;
        r.last = {audio::loadShared64(&h.consumerSkips), audio::loadShared64(&h.consumerUnderruns),
                  audio::loadShared64(&h.producerDrops)};
        if (r.queueDepths.size() == 1) {
            r.first = r.last;
        }
    }
    r.packets.fetch_add(1);
    r.lastPacketTick = GetTickCount64();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: plugin_obs_receiver MODULE DATA_DIR OUT_FILE [WAIT_MS] [IDLE_MS]\n");
        return 1;
    }
    const ULONGLONG waitMs = argc > 4 ? std::wcstoull(argv[4], nullptr, 10) : 30000;
    const ULONGLONG idleMs = argc > 5 ? std::wcstoull(argv[5], nullptr, 10) : 700;

    corvel_standin_set_audio_info(true, 48000);
    corvel::obstest::ObsHost host;
    std::string error;
    if (!host.open(argv[1], argv[2], "en-US", error)) {
        std::printf("receiver: module did not load: %s\n", error.c_str());
        return 1;
    }
    auto recording = std::make_unique<Recording>();
    corvel_standin_set_recording(false);
    corvel_standin_set_packet_hook(onPacket, recording.get());
    static char sourceMarker;
    void* source = host.createSource(reinterpret_cast<obs_source_t*>(&sourceMarker));
    if (source == nullptr) {
        std::printf("receiver: the source was not created\n");
        return 1;
    }
    std::printf("receiver: source \"%s\" added\n", host.sourceName());
    std::fflush(stdout);

    corvel::win::UniqueHandle mapping;
    corvel::win::MappedView view;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        Sleep(10);
        if (!view) {
            mapping.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, audio::kSharedMemoryName));
            if (mapping) {
                view.reset(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes));
                recording->section.store(view.as<audio::SharedAudioMemory>());
            }
        }
        const ULONGLONG now = GetTickCount64();
        if (recording->packets == 0 ? now - start >= waitMs : now - recording->lastPacketTick >= idleMs) {
            break;
        }
    }
    host.destroySource(source);
    corvel_standin_set_packet_hook(nullptr, nullptr);

    Recording& r = *recording;
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(r.frames.data()), static_cast<std::streamsize>(r.frames.size() * 4));
    std::sort(r.queueDepths.begin(), r.queueDepths.end());
    const std::int64_t median = r.queueDepths.empty() ? 0 : r.queueDepths[r.queueDepths.size() / 2];
    const std::int64_t maximum = r.queueDepths.empty() ? 0 : r.queueDepths.back();
    std::printf("receiver packets=%llu frames=%zu rate=%u rebases=%llu skips=%lld underruns=%lld producer_drops=%lld "
                "queue_median=%lld queue_max=%lld target=%u\n",
                static_cast<unsigned long long>(r.packets.load()), r.frames.size() / 2, r.rate,
                static_cast<unsigned long long>(r.rebases), static_cast<long long>(r.last.skips - r.first.skips),
                static_cast<long long>(r.last.underruns - r.first.underruns),
                static_cast<long long>(r.last.drops - r.first.drops), static_cast<long long>(median),
                static_cast<long long>(maximum), r.target);
    std::fflush(stdout);
    host.close();
    return r.packets > 0 ? 0 : 2;
}
