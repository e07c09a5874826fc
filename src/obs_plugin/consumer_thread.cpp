/*
 * Runs one source instance's consumer loop. It first takes a session-wide named semaphore of count
 * one, waiting in 100 ms slices so a cleared running flag is noticed, which lets only one consumer
 * read the ring at a time. It then builds a clock over the performance counter and libobs's
 * nanosecond clock and a sink over obs_source_output_audio. It maps and checks the section,
 * attaches once per mapping and runs passes until stopped. When the ring is empty it waits on the
 * data-ready event, or sleeps if the event could not be created. Locals unwind in reverse order,
 * so the section is left first, then the event closes, then the gate is released.
 */
#include "consumer_thread.h"

#include "consumer_pass.h"
#include "protocol.h"
#include "win_handle.h"

namespace corvel::obs {

namespace {

// Bounds how long a waiting instance takes to see its running flag cleared.
constexpr DWORD kGateWaitMs = 100;
constexpr DWORD kAttachRetryMs = 100;
// A missed signal costs at most this much latency; destroy sets the event to cut the wait short.
constexpr DWORD kDataWaitMs = 5;
constexpr DWORD kSleepWithoutEventMs = 2;

// The pass keeps libobs out of its header; the block size it plans with is libobs's own.
static_assert(kObsMixerBlockFrames == AUDIO_OUTPUT_FRAMES);

// A failed query leaves the zero-initialised value, so 0 is returned.
std::int64_t qpcNow() noexcept {
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

// Falls back to 1 so the clock keeps its promise of a frequency never below 1, which
// producerRecent relies on.
std::int64_t qpcFreq() noexcept {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        return 1;
    }
    return frequency.QuadPart;
}

class SystemClock final : public ConsumerClock {
public:
    // Qualified so it calls the free function rather than recursing into this member.
    std::int64_t qpcNow() override { return obs::qpcNow(); }
    std::int64_t qpcFrequency() override { return frequency_; }
    std::uint64_t nowNs() override { return os_gettime_ns(); }

private:
    // Read once when the clock is built; the thread keeps using this value.
    std::int64_t frequency_ = qpcFreq();
};

class ObsSourceSink final : public PacketSink {
public:
    explicit ObsSourceSink(obs_source_t* source) noexcept : source_(source) {}

    // Returns 0 when libobs cannot report its audio info, and timestampBase then falls back to
    // 48000 Hz.
    std::uint32_t outputSampleRate() override {
        obs_audio_info info{};
        return obs_get_audio_info(&info) ? info.samples_per_sec : 0;
    }

    // Ring frames are interleaved 32-bit stereo, so only plane 0 is set and the format and speaker
    // layout are fixed to match.
    void output(const AudioPacket& packet) override {
        obs_source_audio audio{};
        audio.data[0] = reinterpret_cast<const std::uint8_t*>(packet.samples);
        audio.frames = packet.frames;
        audio.speakers = SPEAKERS_STEREO;
        audio.format = AUDIO_FORMAT_32BIT;
        audio.samples_per_sec = packet.sampleRate;
        audio.timestamp = packet.timestampNs;
        obs_source_output_audio(source_, &audio);
    }

private:
    obs_source_t* source_;
};

// The mapped audio section. Closing withdraws the consumer's presence from the view
// before unmapping it, also for a view that was just rejected.
class SectionView {
public:
    SectionView() = default;
    SectionView(const SectionView&) = delete;
    SectionView& operator=(const SectionView&) = delete;
    ~SectionView() { close(); }

    bool open() noexcept {
        mapping_.reset(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, audio::kSharedMemoryName));
        if (mapping_) {
            view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, audio::kSharedAudioMemoryBytes));
        }
        return static_cast<bool>(view_);
    }

    // Safe to call twice: the explicit close before thread exit leaves view_ empty, so the
    // destructor's call only resets the handles.
    void close() noexcept {
        if (view_) {
            leaveSection(memory()->header);
            view_.reset();
        }
        mapping_.reset();
    }

    bool isOpen() const noexcept { return static_cast<bool>(view_); }
    // Only meaningful while isOpen; the view is cast to the shared layout without any check.
    audio::SharedAudioMemory* memory() const noexcept { return view_.as<audio::SharedAudioMemory>(); }

private:
    win::UniqueHandle mapping_;
    win::MappedView view_;
};

// Gives the consumer gate back when the thread ends.
class GateOwnership {
public:
    explicit GateOwnership(HANDLE gate) noexcept : gate_(gate) {}
    GateOwnership(const GateOwnership&) = delete;
    GateOwnership& operator=(const GateOwnership&) = delete;
    // Built only after a successful wait, so this release returns exactly the one count this
    // thread took.
    ~GateOwnership() { ReleaseSemaphore(gate_, 1, nullptr); }

private:
    HANDLE gate_;
};

bool isRunning(const CorvelObsSource& self) noexcept {
    // Acquire pairs with destroy's release store on the same flag.
    return self.running.load(std::memory_order_acquire);
}

}  // namespace

void consumerThread(CorvelObsSource& self) noexcept {
    // A name that already exists opens the session's semaphore instead of creating one. With an
    // initial and maximum count of 1 it admits one consumer; if creation fails the thread ends and
    // the source stays silent.
    const win::UniqueHandle gate(CreateSemaphoreW(nullptr, 1, 1, audio::kObsConsumerGateName));
    if (!gate) {
        blog(LOG_ERROR, "[Corvel OBS Bridge] Could not create consumer gate: %lu", GetLastError());
        return;
    }

    // One consumer per session: later instances wait here and take over by themselves.
    bool gateOwned = false;
    bool loggedWaiting = false;
    while (isRunning(self)) {
        const DWORD result = WaitForSingleObject(gate.get(), kGateWaitMs);
        if (result == WAIT_OBJECT_0) {
            gateOwned = true;
            break;
        }
        if (result == WAIT_FAILED) {
            blog(LOG_ERROR, "[Corvel OBS Bridge] Consumer gate failed: %lu", GetLastError());
            break;
        }
        // Logged once per thread, however long the wait lasts.
        if (!loggedWaiting) {
            blog(LOG_WARNING,
                 "[Corvel OBS Bridge] Another OBS source is using the bridge. Waiting for it to close; "
                 "connection will resume automatically.");
            loggedWaiting = true;
        }
    }
    // Reached without the gate when the instance stopped while waiting or the wait failed.
    if (!gateOwned) {
        return;
    }
    // Declared after gate, so it is destroyed first and releases the semaphore while its handle is
    // still open.
    const GateOwnership gateOwnership(gate.get());
    if (loggedWaiting) {
        blog(LOG_INFO, "[Corvel OBS Bridge] Previous consumer closed; bridge connected automatically.");
    }

    // Without the event the thread polls every 2 ms instead.
    const win::UniqueHandle eventHandle(CreateEventW(nullptr, FALSE, FALSE, audio::kSharedDataEventName));
    SystemClock clock;
    ObsSourceSink sink(self.source);
    ConsumerState state;
    // Fixed for the thread's lifetime and reused on every reattach.
    const std::int64_t token = makeConsumerToken(clock.qpcNow(), GetCurrentProcessId(), GetCurrentThreadId());
    state.lastDataNs = clock.nowNs();

    SectionView section;
    while (isRunning(self)) {
        if (!section.isOpen()) {
            // A missing section or a failed magic or version check is retried every 100 ms until
            // it appears.
            if (!section.open() || !acceptsSection(section.memory()->header)) {
                section.close();
                Sleep(kAttachRetryMs);
                continue;
            }
            // Runs once per mapping: everything already queued is skipped and the timestamp base
            // resets.
            attachConsumer(*section.memory(), state, token, clock);
        }
        // A delivered packet loops at once, so a long queue drains in packets of up to
        // kMaxOutputFrames frames.
        if (runConsumerPass(*section.memory(), state, clock, sink) == PassOutcome::kRingEmpty) {
            if (eventHandle) {
                // The event auto-resets, so one signal ends one wait; the result is ignored
                // because the next pass rereads the counters.
                WaitForSingleObject(eventHandle.get(), kDataWaitMs);
            } else {
                Sleep(kSleepWithoutEventMs);
            }
        }
    }
    // Leave the section before the event closes and the gate is released.
    section.close();
}

}  // namespace corvel::obs
