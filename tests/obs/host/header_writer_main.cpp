// corvel_header_writer: another process of the session that writes into the audio section's
// header while a producer and a consumer use it, as any process of the session can.
//
// Usage: corvel_header_writer --read-ahead N | --read-frame V | --consumer-online V
//   --read-ahead N       readFrame := writeFrame + N
//   --read-frame V       readFrame := V (signed 64-bit)
//   --consumer-online V  consumerOnline := V
//
// Prints "header written write_frame=W read_frame=R consumer_online=C" with the values after
// the write. Exit code 0, 1 on bad arguments, 2 when the section cannot be opened.
#include "protocol.h"
#include "win_handle.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

namespace audio = corvel::audio;

bool parseInt64(const char* text, std::int64_t& out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t value = 0;
    if (argc != 3 || !parseInt64(argv[2], value)) {
        std::fprintf(stderr, "usage: corvel_header_writer --read-ahead N | --read-frame V | --consumer-online V\n");
        return 1;
    }
    const std::string field = argv[1];
    if (field != "--read-ahead" && field != "--read-frame" && field != "--consumer-online") {
        std::fprintf(stderr, "unknown option %s\n", argv[1]);
        return 1;
    }

    const corvel::win::UniqueHandle mapping(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, audio::kSharedMemoryName));
    const corvel::win::MappedView view(
        mapping ? MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes) : nullptr);
    if (!view) {
        std::printf("no audio section (error %lu)\n", GetLastError());
        return 2;
    }
    audio::SharedAudioHeader& header = view.as<audio::SharedAudioMemory>()->header;
    if (field == "--read-ahead") {
        const auto write = static_cast<std::uint64_t>(audio::loadShared64(&header.writeFrame));
        audio::storeShared64(&header.readFrame, static_cast<std::int64_t>(write + static_cast<std::uint64_t>(value)));
    } else if (field == "--read-frame") {
        audio::storeShared64(&header.readFrame, value);
    } else {
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.consumerOnline), static_cast<LONG>(value));
    }
    std::printf("header written write_frame=%lld read_frame=%lld consumer_online=%lu\n",
                static_cast<long long>(audio::loadShared64(&header.writeFrame)),
                static_cast<long long>(audio::loadShared64(&header.readFrame)),
                static_cast<unsigned long>(header.consumerOnline));
    std::fflush(stdout);
    return 0;
}
