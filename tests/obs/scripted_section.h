// The named audio section driven from the test process: a producer whose every step
// the test chooses (for the cases a real producer does not produce on demand).
#pragma once

#include "protocol.h"
#include "win_handle.h"

#include <cstdint>

namespace corvel::obstest {

// The sample pair that a scripted producer writes for frame counter n.
std::int32_t scriptedLeft(std::int64_t frame);
std::int32_t scriptedRight(std::int64_t frame);

class ScriptedSection {
public:
    // Creates (or opens) the section and the data-ready event; the header stays as found.
    ScriptedSection();

    audio::SharedAudioMemory& memory() const { return *view_.as<audio::SharedAudioMemory>(); }
    audio::SharedAudioHeader& header() const { return memory().header; }

    // What a producer writes when it starts: the fixed fields, online, a fresh time.
    void initialise(std::uint32_t sampleRate, std::uint32_t targetFrames);
    void refreshProducerTime();
    void goOffline();
    // A new rate: announce it, increment the generation, flush.
    void announceFormat(std::uint32_t sampleRate);
    // Writes frames with the scripted pattern, publishes them in one store, signals.
    void push(std::uint32_t frames);
    // Lets go of the data-ready event (it is gone once nobody else holds it); push then no
    // longer signals.
    void closeDataReadyEvent() { dataReady_.reset(); }

private:
    win::UniqueHandle mapping_;
    win::MappedView view_;
    win::UniqueHandle dataReady_;
};

}  // namespace corvel::obstest
