// The contract between the plug-in (producer) and the OBS module (consumer):
// kernel-object names, the layout of the two shared sections and the
// interlocked helpers both sides use for the header's 64-bit fields.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <climits>

namespace corvel::audio {

inline constexpr wchar_t kSharedMemoryName[] = L"Local\\CorvelDAWTap_UserMode_v1";
inline constexpr wchar_t kSharedDataEventName[] = L"Local\\CorvelDAWTap_DataReady_v1";
inline constexpr wchar_t kDirectProducerGateName[] = L"Local\\CorvelDAWTap_ProducerGate_v1";
inline constexpr wchar_t kObsConsumerGateName[] = L"Local\\CorvelDAWTap_ConsumerGate_v1";
// Name of the telemetry section; the dashboard benchmark creates a mapping of kUiTelemetryBytes
// under this name, so that an editor reading it sees the benchmark's values.
inline constexpr wchar_t kUiTelemetryName[] = L"Local\\CorvelTandrel_UI_UserMode_v1";

// "CRVL" in memory order: 'C' at the lowest address.
inline constexpr std::uint32_t kMagic = 0x4C565243u;
inline constexpr std::uint32_t kVersion = 4;
inline constexpr std::uint32_t kChannels = 2;
inline constexpr std::uint32_t kBitsPerSample = 32;
inline constexpr std::uint32_t kMinSourceSampleRate = 8000;
inline constexpr std::uint32_t kMaxSourceSampleRate = 384000;
// Must stay a power of two: ringPosition masks with kSharedCapacityFrames - 1, and 32768 = 2^15
// gives a 15-bit mask.
inline constexpr std::uint32_t kSharedCapacityFrames = 32768;
inline constexpr std::uint32_t kPluginChunkFrames = 2048;

// The explicit values are what crosses the process boundary (UiTelemetry::bufferMode is a plain
// uint32), so renumbering an entry changes its meaning on the other side.
enum class BufferMode : std::uint32_t {
    kAuto = 0,
    kUltraLow = 1,
    kBalanced = 2,
    kSafe = 3,
    kCustom = 4,
};

#pragma pack(push, 8)

// headerBytes holds 160, the size the static_asserts below pin; the 8-byte packing puts writeFrame
// and the later 64-bit fields on 8-byte boundaries, which the Interlocked*64 helpers require.
struct SharedAudioHeader {
    std::uint32_t magic = kMagic;
    std::uint32_t version = kVersion;
    std::uint32_t headerBytes = 160;
    volatile std::uint32_t sampleRate = 48000;
    std::uint32_t channels = kChannels;
    std::uint32_t bitsPerSample = kBitsPerSample;
    std::uint32_t capacityFrames = kSharedCapacityFrames;
    volatile std::uint32_t targetLatencyFrames = 256;
    volatile std::uint32_t sendChunkFrames = 128;
    volatile std::uint32_t formatGeneration = 1;
    volatile std::uint32_t producerOnline = 0;
    volatile std::uint32_t consumerOnline = 0;
    // Read and write these counters through loadShared64 and storeShared64; the ring slot comes
    // from ringPosition, and the fill level comes from queuedFramesBetween.
    volatile std::int64_t writeFrame = 0;
    volatile std::int64_t readFrame = 0;
    volatile std::int64_t producerToken = 0;
    volatile std::int64_t consumerToken = 0;
    volatile std::int64_t producerDrops = 0;
    volatile std::int64_t consumerSkips = 0;
    volatile std::int64_t consumerUnderruns = 0;
    volatile std::int64_t consumerReadCalls = 0;
    volatile std::int64_t lastProducerQpc = 0;
    volatile std::int64_t lastConsumerQpc = 0;
    // Four 8-byte words from offset 128 bring the header to 160 bytes.
    std::uint64_t reserved[4] = {};
};

struct SharedAudioMemory {
    SharedAudioHeader header;
    // Interleaved stereo: 32768 frames x 2 channels x 4 bytes = 262144 bytes after the 160-byte
    // header.
    std::int32_t samples[kSharedCapacityFrames * kChannels];
};

// The editor's read-only view of the producer's state, kept apart from the audio section. Its
// 64-bit counters start at offset 56, which is 8-aligned, and match the header's counters in
// unsigned form.
struct UiTelemetry {
    std::uint32_t magic = kMagic;
    std::uint32_t version = kVersion;
    volatile std::uint32_t sourceSampleRate = 0;
    volatile std::uint32_t hostBlockFrames = 0;
    volatile std::uint32_t bufferMode = 0;
    volatile std::uint32_t targetQueueFrames = 0;
    volatile std::uint32_t sendChunkFrames = 0;
    volatile std::uint32_t transportReady = 0;
    volatile std::uint32_t receiverConnected = 0;
    volatile std::uint32_t queuedFrames = 0;
    volatile std::uint32_t inputPeakLPermille = 0;
    volatile std::uint32_t inputPeakRPermille = 0;
    volatile std::uint32_t outputPeakLPermille = 0;
    volatile std::uint32_t outputPeakRPermille = 0;
    volatile std::uint64_t producerDrops = 0;
    volatile std::uint64_t consumerSkips = 0;
    volatile std::uint64_t consumerUnderruns = 0;
    volatile std::uint64_t consumerReadCalls = 0;
    volatile std::int32_t lastTransportError = 0;
    // Ten words from offset 92 end at 132; the struct's 8-byte alignment pads it to 136.
    volatile std::uint32_t reserved[10] = {};
};

#pragma pack(pop)

// 160 + 262144 = 262304; this value and sizeof(SharedAudioMemory) must change together.
inline constexpr std::size_t kSharedAudioMemoryBytes = 262304;
inline constexpr std::size_t kUiTelemetryBytes = 136;

// Every offset is pinned, so a field moved on one side fails the build instead of quietly shifting
// the layout that the other process reads.
static_assert(sizeof(SharedAudioHeader) == 160);
static_assert(offsetof(SharedAudioHeader, magic) == 0);
static_assert(offsetof(SharedAudioHeader, version) == 4);
static_assert(offsetof(SharedAudioHeader, headerBytes) == 8);
static_assert(offsetof(SharedAudioHeader, sampleRate) == 12);
static_assert(offsetof(SharedAudioHeader, channels) == 16);
static_assert(offsetof(SharedAudioHeader, bitsPerSample) == 20);
static_assert(offsetof(SharedAudioHeader, capacityFrames) == 24);
static_assert(offsetof(SharedAudioHeader, targetLatencyFrames) == 28);
static_assert(offsetof(SharedAudioHeader, sendChunkFrames) == 32);
static_assert(offsetof(SharedAudioHeader, formatGeneration) == 36);
static_assert(offsetof(SharedAudioHeader, producerOnline) == 40);
static_assert(offsetof(SharedAudioHeader, consumerOnline) == 44);
static_assert(offsetof(SharedAudioHeader, writeFrame) == 48);
static_assert(offsetof(SharedAudioHeader, readFrame) == 56);
static_assert(offsetof(SharedAudioHeader, producerToken) == 64);
static_assert(offsetof(SharedAudioHeader, consumerToken) == 72);
static_assert(offsetof(SharedAudioHeader, producerDrops) == 80);
static_assert(offsetof(SharedAudioHeader, consumerSkips) == 88);
static_assert(offsetof(SharedAudioHeader, consumerUnderruns) == 96);
static_assert(offsetof(SharedAudioHeader, consumerReadCalls) == 104);
static_assert(offsetof(SharedAudioHeader, lastProducerQpc) == 112);
static_assert(offsetof(SharedAudioHeader, lastConsumerQpc) == 120);
static_assert(offsetof(SharedAudioHeader, reserved) == 128);

static_assert(sizeof(SharedAudioMemory) == kSharedAudioMemoryBytes);
static_assert(offsetof(SharedAudioMemory, header) == 0);
static_assert(offsetof(SharedAudioMemory, samples) == 160);

static_assert(sizeof(UiTelemetry) == kUiTelemetryBytes);
static_assert(offsetof(UiTelemetry, magic) == 0);
static_assert(offsetof(UiTelemetry, version) == 4);
static_assert(offsetof(UiTelemetry, sourceSampleRate) == 8);
static_assert(offsetof(UiTelemetry, hostBlockFrames) == 12);
static_assert(offsetof(UiTelemetry, bufferMode) == 16);
static_assert(offsetof(UiTelemetry, targetQueueFrames) == 20);
static_assert(offsetof(UiTelemetry, sendChunkFrames) == 24);
static_assert(offsetof(UiTelemetry, transportReady) == 28);
static_assert(offsetof(UiTelemetry, receiverConnected) == 32);
static_assert(offsetof(UiTelemetry, queuedFrames) == 36);
static_assert(offsetof(UiTelemetry, inputPeakLPermille) == 40);
static_assert(offsetof(UiTelemetry, inputPeakRPermille) == 44);
static_assert(offsetof(UiTelemetry, outputPeakLPermille) == 48);
static_assert(offsetof(UiTelemetry, outputPeakRPermille) == 52);
static_assert(offsetof(UiTelemetry, producerDrops) == 56);
static_assert(offsetof(UiTelemetry, consumerSkips) == 64);
static_assert(offsetof(UiTelemetry, consumerUnderruns) == 72);
static_assert(offsetof(UiTelemetry, consumerReadCalls) == 80);
static_assert(offsetof(UiTelemetry, lastTransportError) == 88);
static_assert(offsetof(UiTelemetry, reserved) == 92);

// Both bounds are inclusive: 8000 and 384000 pass, 7999 fails.
inline constexpr bool isSupportedSourceRate(std::uint32_t rate) noexcept {
    return rate >= kMinSourceSampleRate && rate <= kMaxSourceSampleRate;
}

// A locked compare-exchange that never changes the value: an untorn read that
// is also a full barrier (it needs write access to the page).
inline std::int64_t loadShared64(volatile std::int64_t* field) noexcept {
    // A comparand of 0 and an exchange of 0 write 0 only over a 0, so the value never changes; the
    // old value comes back in every case.
    return InterlockedCompareExchange64(reinterpret_cast<volatile LONG64*>(field), 0, 0);
}

inline void storeShared64(volatile std::int64_t* field, std::int64_t value) noexcept {
    // Unlike a volatile assignment, this store is atomic and fully fenced, so a reader never sees
    // half of a 64-bit counter.
    InterlockedExchange64(reinterpret_cast<volatile LONG64*>(field), value);
}

// Returns the value after the increment.
inline std::int64_t incrementShared64(volatile std::int64_t* field) noexcept {
    return InterlockedIncrement64(reinterpret_cast<volatile LONG64*>(field));
}

// Ring position of a frame counter. The section is writable by any process of
// the session, so the counter may be negative or huge: its low 15 bits of the
// unsigned value always lie inside the ring.
inline constexpr std::uint32_t ringPosition(std::int64_t frameCounter) noexcept {
    // Examples: counter -1 becomes 0xFFFF...FFFF & 32767 = 32767; counter 32769 becomes 1.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(frameCounter) & (kSharedCapacityFrames - 1));
}

// Frames between two counters, 0 when negative or when the signed difference
// would overflow (only a foreign writer produces such counters).
inline constexpr std::int64_t queuedFramesBetween(std::int64_t writeFrame, std::int64_t readFrame) noexcept {
    // Each bound is computed so that it cannot overflow: kMax is added only to a negative
    // readFrame and kMin only to a positive one. Example: readFrame -1 gives the bound INT64_MAX -
    // 1, so writeFrame INT64_MAX counts as overflow and yields 0.
    constexpr std::int64_t kMax = INT64_MAX;
    constexpr std::int64_t kMin = INT64_MIN;
    const bool overflows = (readFrame < 0 && writeFrame > kMax + readFrame) ||
                           (readFrame > 0 && writeFrame < kMin + readFrame);
    // A reader ahead of the writer also yields 0 rather than a negative count. Example: write 10,
    // read 4 gives 6.
    if (overflows || writeFrame < readFrame) {
        return 0;
    }
    return writeFrame - readFrame;
}

}  // namespace corvel::audio
