// plugin_ring_recorder: attaches to the session's audio ring as its consumer and records
// what the plug-in publishes.
//
//   plugin_ring_recorder OUT_FILE FRAMES TIMEOUT_MS
//
// Writes up to FRAMES received frames (interleaved little-endian PCM32) to OUT_FILE and
// prints "recorder frames=N resyncs=R rate=HZ". Exit code 0 once attached, 2 otherwise.
#include "ring_consumer.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: plugin_ring_recorder OUT_FILE FRAMES TIMEOUT_MS\n");
        return 2;
    }
    const auto frames = static_cast<std::size_t>(std::wcstoull(argv[2], nullptr, 10));
    const auto timeoutMs = static_cast<std::uint32_t>(std::wcstoul(argv[3], nullptr, 10));
    corvel::test::RingConsumer consumer;
    if (!consumer.attach(timeoutMs)) {
        std::fprintf(stderr, "recorder: no audio section\n");
        return 2;
    }
    std::vector<std::int32_t> received;
    // A format change before the first frame is the producer's start; one after it breaks
    // the stream and is reported.
    std::uint64_t resyncsAfterData = 0;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (received.size() < 2 * frames && GetTickCount64() < deadline) {
        const std::uint64_t before = consumer.resyncs();
        consumer.poll(received, 5);
        if (!received.empty() && consumer.resyncs() != before) {
            ++resyncsAfterData;
        }
    }
    received.resize(std::min(received.size(), 2 * frames));
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(received.data()), static_cast<std::streamsize>(received.size() * 4));
    std::printf("recorder frames=%zu resyncs=%llu rate=%u\n", received.size() / 2,
                static_cast<unsigned long long>(resyncsAfterData), consumer.sampleRate());
    return 0;
}
