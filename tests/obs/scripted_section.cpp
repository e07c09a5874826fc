/*
 * Maps the named shared audio section and its data-ready event into the test process and writes to
 * them as a producer would, one chosen step at a time. The constructor creates or opens both
 * objects and maps the whole section; initialise fills the fixed header fields, raises
 * producerOnline and stamps the time; push writes ring slots, then publishes the write counter and
 * signals. Each frame's samples derive from its counter, so a reader can check every frame it
 * receives.
 */
#include "scripted_section.h"

#include <stdexcept>

namespace corvel::obstest {

std::int32_t scriptedLeft(std::int64_t frame) {
    // The counter is cut to 32 bits and multiplied modulo 2^32, so neighbouring frames get
    // unrelated values; frame 0 gives 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(frame) * 2654435761u);
}

std::int32_t scriptedRight(std::int64_t frame) {
    // The complement never equals its input, so the two channels always differ.
    return ~scriptedLeft(frame);
}

namespace {

std::int64_t qpcNow() {
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

}  // namespace

ScriptedSection::ScriptedSection()
    : mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(audio::kSharedAudioMemoryBytes), audio::kSharedMemoryName)),
      dataReady_(CreateEventW(nullptr, FALSE, FALSE, audio::kSharedDataEventName)) {
    if (!mapping_) {
        throw std::runtime_error("cannot create the audio section");
    }
    view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes));
    if (!view_) {
        throw std::runtime_error("cannot map the audio section");
    }
}

void ScriptedSection::initialise(std::uint32_t sampleRate, std::uint32_t targetFrames) {
    audio::SharedAudioHeader& h = header();
    h.magic = audio::kMagic;
    h.version = audio::kVersion;
    h.headerBytes = 160;
    h.channels = audio::kChannels;
    h.bitsPerSample = audio::kBitsPerSample;
    h.capacityFrames = audio::kSharedCapacityFrames;
    h.sampleRate = sampleRate;
    h.targetLatencyFrames = targetFrames;
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&h.producerOnline), 1);
    refreshProducerTime();
}

void ScriptedSection::refreshProducerTime() {
    audio::storeShared64(&header().lastProducerQpc, qpcNow());
}

void ScriptedSection::goOffline() {
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header().producerOnline), 0);
    audio::storeShared64(&header().lastProducerQpc, 0);
}

void ScriptedSection::announceFormat(std::uint32_t sampleRate) {
    audio::SharedAudioHeader& h = header();
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&h.sampleRate), static_cast<LONG>(sampleRate));
    InterlockedIncrement(reinterpret_cast<volatile LONG*>(&h.formatGeneration));
    // Flushes by moving the reader up to the writer, dropping queued frames.
    audio::storeShared64(&h.readFrame, audio::loadShared64(&h.writeFrame));
}

void ScriptedSection::push(std::uint32_t frames) {
    audio::SharedAudioMemory& m = memory();
    const std::int64_t write = audio::loadShared64(&m.header.writeFrame);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t position = audio::ringPosition(write + i);
        m.samples[2 * position] = scriptedLeft(write + i);
        m.samples[2 * position + 1] = scriptedRight(write + i);
    }
    // Samples must be visible before the new write counter, or a reader could consume stale slots.
    MemoryBarrier();
    audio::storeShared64(&m.header.writeFrame, write + frames);
    // Null after closeDataReadyEvent.
    if (dataReady_) {
        SetEvent(dataReady_.get());
    }
}

}  // namespace corvel::obstest
