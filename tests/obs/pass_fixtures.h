// What the tests of the consumer pass run it against: a section in private memory placed
// before an inaccessible page, a clock the test moves, and a sink that records the packets.
#pragma once

#include "consumer_pass.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvel::obstest {

constexpr std::int64_t kQpcFrequency = 10000000;

class ScriptedClock final : public obs::ConsumerClock {
public:
    std::int64_t qpcNow() override { return qpc; }
    std::int64_t qpcFrequency() override { return kQpcFrequency; }
    std::uint64_t nowNs() override { return ns; }

    // Moves both clocks on together.
    void advanceNs(std::uint64_t delta) {
        ns += delta;
        qpc += static_cast<std::int64_t>(delta / 100);
    }

    std::int64_t qpc = 50 * kQpcFrequency;
    std::uint64_t ns = 1000000000000ull;
};

struct ReceivedPacket {
    std::vector<std::int32_t> samples;
    std::uint32_t sampleRate;
    std::uint64_t timestampNs;
};

class RecordingSink final : public obs::PacketSink {
public:
    std::uint32_t outputSampleRate() override { return outputRate; }
    void output(const obs::AudioPacket& packet) override {
        packets.push_back({std::vector<std::int32_t>(packet.samples, packet.samples + packet.frames * 2),
                           packet.sampleRate, packet.timestampNs});
    }

    std::uint32_t outputRate = 48000;
    std::vector<ReceivedPacket> packets;
};

// The section sits at the very end of its allocation, right before an inaccessible page,
// so a read past the ring faults. Every ring frame holds its own position, every byte in
// front of the section a poison value, so a read before the ring shows in the packet.
class GuardedSection {
public:
    GuardedSection() {
        const std::size_t committed = (sizeof(audio::SharedAudioMemory) + kPage - 1) / kPage * kPage + kPage;
        base_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, committed + kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + committed, kPage, PAGE_NOACCESS, &old);
        std::memset(base_, 0x5A, committed);
        memory_ = reinterpret_cast<audio::SharedAudioMemory*>(base_ + committed - sizeof(audio::SharedAudioMemory));
        std::memset(&memory_->header, 0, sizeof memory_->header);
        memory_->header.magic = audio::kMagic;
        memory_->header.version = audio::kVersion;
        memory_->header.capacityFrames = audio::kSharedCapacityFrames;
        memory_->header.sampleRate = 48000;
        memory_->header.targetLatencyFrames = 256;
        memory_->header.formatGeneration = 1;
        memory_->header.producerOnline = 1;
        for (std::uint32_t frame = 0; frame < audio::kSharedCapacityFrames; ++frame) {
            memory_->samples[2 * frame] = static_cast<std::int32_t>(frame);
            memory_->samples[2 * frame + 1] = -static_cast<std::int32_t>(frame) - 1;
        }
    }
    ~GuardedSection() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedSection(const GuardedSection&) = delete;
    GuardedSection& operator=(const GuardedSection&) = delete;

    audio::SharedAudioMemory& memory() { return *memory_; }
    audio::SharedAudioHeader& header() { return memory_->header; }

private:
    static constexpr std::size_t kPage = 4096;
    std::uint8_t* base_ = nullptr;
    audio::SharedAudioMemory* memory_ = nullptr;
};

}  // namespace corvel::obstest
