// The sender thread: the Win32 layer around the sender pass (scheduling class, the
// audio section, the data-ready event, the clock and the sleeps).
#include "shared_audio_producer.h"

#include <avrt.h>

#include <cstring>

namespace CorvelRimo {

namespace ca = corvel::audio;

namespace {

// Registers the thread as "Pro Audio"; reverts on destruction.
class ProAudioRegistration {
public:
    ProAudioRegistration() noexcept {
        DWORD taskIndex = 0;
        handle_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
        if (handle_ != nullptr) {
            AvSetMmThreadPriority(handle_, AVRT_PRIORITY_HIGH);
        }
    }
    ~ProAudioRegistration() {
        if (handle_ != nullptr) {
            AvRevertMmThreadCharacteristics(handle_);
        }
    }
    ProAudioRegistration(const ProAudioRegistration&) = delete;
    ProAudioRegistration& operator=(const ProAudioRegistration&) = delete;

private:
    HANDLE handle_ = nullptr;
};

// Rule for every start: a header with another magic, version or capacity is zero-filled;
// a valid one keeps its counters, statistics and samples.
void initialiseHeader(ca::SharedAudioMemory& shared, std::int64_t producerToken) noexcept {
    ca::SharedAudioHeader& header = shared.header;
    if (header.magic != ca::kMagic || header.version != ca::kVersion ||
        header.capacityFrames != ca::kSharedCapacityFrames) {
        std::memset(static_cast<void*>(&shared), 0, sizeof(shared));
    }
    header.magic = ca::kMagic;
    header.version = ca::kVersion;
    header.headerBytes = sizeof(ca::SharedAudioHeader);
    header.channels = ca::kChannels;
    header.bitsPerSample = ca::kBitsPerSample;
    header.capacityFrames = ca::kSharedCapacityFrames;
    ca::storeShared64(&header.producerToken, producerToken);
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&header.producerOnline), 1);
}

}  // namespace

void SharedAudioProducer::senderThreadMain() {
    ProAudioRegistration proAudio;

    // Tried once per thread start; a failure is published until the next start.
    std::int32_t errorCode = 0;
    corvel::win::UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                         static_cast<DWORD>(ca::kSharedAudioMemoryBytes),
                                                         ca::kSharedMemoryName));
    corvel::win::MappedView view;
    if (!section) {
        errorCode = static_cast<std::int32_t>(GetLastError());
    } else {
        view.reset(MapViewOfFile(section.get(), FILE_MAP_ALL_ACCESS, 0, 0, ca::kSharedAudioMemoryBytes));
        if (!view) {
            errorCode = static_cast<std::int32_t>(GetLastError());
        }
    }
    if (errorCode == 0 && !view) {
        errorCode = ERROR_INVALID_HANDLE;  // a failure must never read as success
    }
    corvel::win::UniqueHandle dataReady(CreateEventW(nullptr, FALSE, FALSE, ca::kSharedDataEventName));

    LARGE_INTEGER frequencyValue;
    QueryPerformanceFrequency(&frequencyValue);
    const std::int64_t frequency = frequencyValue.QuadPart > 0 ? frequencyValue.QuadPart : 1;
    const std::int64_t startCounter = readQpc();
    const auto processId = static_cast<std::int64_t>(static_cast<std::uint64_t>(GetCurrentProcessId()));

    SenderState state;
    auto* shared = view.as<ca::SharedAudioMemory>();
    if (shared != nullptr) {
        initialiseHeader(*shared, processId ^ startCounter);
        transportReady.store(true);
    }

    while (running.load()) {
        if (shared == nullptr) {
            publishUiTelemetry(nullptr, errorCode);
            Sleep(kNoSectionSleepMs);
            continue;
        }
        const SenderPassResult pass = runSenderPass(*shared, state, readQpc, frequency, dataReady.get());
        publishUiTelemetry(&shared->header, errorCode);
        if (const std::uint32_t sleepMs = sleepAfterPassMs(pass); sleepMs > 0) {
            Sleep(sleepMs);
        }
    }

    receiverConnected.store(false);
    transportReady.store(false);
    if (shared != nullptr) {
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&shared->header.producerOnline), 0);
        ca::storeShared64(&shared->header.lastProducerQpc, 0);
        publishUiTelemetry(&shared->header, errorCode);
    }
}

}  // namespace CorvelRimo
