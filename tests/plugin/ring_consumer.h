// A minimal consumer of the session's shared audio ring for the plug-in's tests: takes the
// consumer gate, attaches to the section without replay, keeps itself alive and reads
// what the producer publishes. Not the OBS module: just enough to receive the stream.
#pragma once

#include "protocol.h"
#include "win_handle.h"

#include <cstdint>
#include <vector>

namespace corvel::test {

class RingConsumer {
public:
    RingConsumer() = default;
    ~RingConsumer() { detach(); }
    RingConsumer(const RingConsumer&) = delete;
    RingConsumer& operator=(const RingConsumer&) = delete;

    // Takes the consumer gate and waits up to timeoutMs for an initialised section.
    bool attach(std::uint32_t timeoutMs);
    void detach();

    // One pass: refreshes the liveness time, follows a format change (counted as a
    // resync; the queue is dropped) and appends what is queued, at most 1024 frames, as
    // interleaved PCM32. Waits up to waitMs on the data-ready event when nothing is queued.
    std::uint32_t poll(std::vector<std::int32_t>& out, std::uint32_t waitMs);

    std::uint64_t resyncs() const { return resyncs_; }
    std::uint32_t sampleRate() const;
    const corvel::audio::SharedAudioHeader* header() const;

private:
    corvel::win::UniqueHandle gate_;
    bool gateHeld_ = false;
    corvel::win::UniqueHandle section_;
    corvel::win::MappedView view_;
    corvel::win::UniqueHandle dataReady_;
    std::uint32_t generation_ = 0;
    std::uint64_t resyncs_ = 0;
};

}  // namespace corvel::test
