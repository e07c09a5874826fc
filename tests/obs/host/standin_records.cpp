#include "standin_records.h"

#include <thread>

namespace corvel::obstest {

std::vector<RecordedPacket> recordedPackets(obs_source_t* source) {
    std::vector<RecordedPacket> out;
    const size_t count = corvel_standin_packet_count();
    for (size_t i = 0; i < count; ++i) {
        corvel_standin_packet p{};
        if (!corvel_standin_get_packet(i, &p) || (source != nullptr && p.source != source)) {
            continue;
        }
        RecordedPacket r;
        r.source = p.source;
        r.frames = p.frames;
        r.speakers = p.speakers;
        r.format = p.format;
        r.sampleRate = p.samples_per_sec;
        r.timestampNs = p.timestamp;
        r.receivedNs = p.received_ns;
        r.planes = p.planes;
        r.threadId = p.thread_id;
        // The data is read as 32-bit samples, so 1024 bytes give 256 values; trailing bytes short
        // of a full sample are dropped.
        const auto* first = reinterpret_cast<const std::int32_t*>(p.data);
        r.samples.assign(first, first + p.data_bytes / sizeof(std::int32_t));
        out.push_back(std::move(r));
    }
    return out;
}

std::uint64_t recordedFrames(obs_source_t* source) {
    std::uint64_t frames = 0;
    const size_t count = corvel_standin_packet_count();
    for (size_t i = 0; i < count; ++i) {
        corvel_standin_packet p{};
        if (corvel_standin_get_packet(i, &p) && (source == nullptr || p.source == source)) {
            frames += p.frames;
        }
    }
    return frames;
}

std::vector<LogRecord> recordedLog() {
    std::vector<LogRecord> out;
    const size_t count = corvel_standin_log_count();
    for (size_t i = 0; i < count; ++i) {
        int level = 0;
        const char* text = nullptr;
        if (corvel_standin_get_log(i, &level, &text)) {
            // The text is copied into the record's own string.
            out.push_back({level, text});
        }
    }
    return out;
}

std::size_t logCount(const std::string& text) {
    std::size_t n = 0;
    for (const LogRecord& line : recordedLog()) {
        n += line.text == text ? 1 : 0;
    }
    return n;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so one that turns true during the final sleep
    // still counts, and a zero limit still checks it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace corvel::obstest
