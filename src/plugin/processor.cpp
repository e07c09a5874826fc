/*
 * Processor copies its input bus to its output unchanged and, in realtime processing, passes the
 * output block on to writeBlock32 or writeBlock64. Settings come from the saved state or from
 * parameter changes. applySettings clamps them, copies them into the producer and recomputes
 * sourceRate. setupProcessing records the host rate and mode. setActive then starts the producer
 * unless rendering offline or no usable rate exists, and deactivation, terminate and the
 * destructor stop it. Each process call applies parameter changes before any audio work.
 */
#include "processor.h"

#include "class_ids.h"
#include "cpu_features.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace CorvelRimo {
namespace {

// Rates above 1 MHz count as invalid, which also keeps the rounded value well inside 32 bits.
constexpr double kMaxPlausibleRateHz = 1000000.0;
// This rate is used in automatic mode while the host rate is unset or not finite and positive.
constexpr std::uint32_t kFallbackSourceRateHz = 48000;
constexpr std::uint32_t kMaxJitterToProducerMs = 50;

bool isFinitePositive(double rate) { return std::isfinite(rate) && rate > 0.0; }

// The host's rate as a whole number of hertz when it is finite, positive and at most
// 1 MHz; 0 otherwise.
std::uint32_t roundedHostRate(double rate) {
    if (!isFinitePositive(rate) || rate > kMaxPlausibleRateHz) {
        return 0;
    }
    // The rate is rounded to the nearest hertz, so 47999.6 becomes 48000.
    return static_cast<std::uint32_t>(std::llrint(rate));
}

std::uint64_t lowChannelBits(std::int32_t channels) {
    // This builds a mask of the low bits: 2 channels give 0b11. At 64 or more every bit is set,
    // because shifting a 64-bit 1 by 64 is undefined.
    return channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
}

// Only the specialisations below exist; they pick the 32-bit or 64-bit channel array.
template <typename Sample>
Sample** channelBuffers(AudioBusBuffers& bus);
template <>
float** channelBuffers<float>(AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** channelBuffers<double>(AudioBusBuffers& bus) { return bus.channelBuffers64; }

template <typename Sample>
void clearOutputs(AudioBusBuffers& out, std::int32_t numSamples) {
    // A null channel array or a null channel is skipped, but every channel is still flagged
    // silent.
    Sample** channels = channelBuffers<Sample>(out);
    for (std::int32_t c = 0; channels != nullptr && c < out.numChannels; ++c) {
        if (channels[c] != nullptr) {
            std::memset(channels[c], 0, sizeof(Sample) * static_cast<std::size_t>(numSamples));
        }
    }
    out.silenceFlags = lowChannelBits(out.numChannels);
}

template <typename Sample>
void passThrough(AudioBusBuffers& in, AudioBusBuffers& out, std::int32_t numSamples) {
    // Channels present on both buses are copied. Extra output channels are zeroed and flagged
    // silent.
    const std::int32_t shared = std::min(in.numChannels, out.numChannels);
    Sample** inputs = channelBuffers<Sample>(in);
    Sample** outputs = channelBuffers<Sample>(out);
    std::uint64_t mask = 0;
    const auto bytes = sizeof(Sample) * static_cast<std::size_t>(numSamples);
    for (std::int32_t e = 0; e < out.numChannels; ++e) {
        // Only the first 64 channels have silence bits, so a channel beyond 64 counts as silent
        // only when it has no input.
        const bool silent = e >= shared || (e < 64 && (in.silenceFlags & (std::uint64_t{1} << e)) != 0);
        Sample* destination = outputs != nullptr ? outputs[e] : nullptr;
        const Sample* source = (e < shared && inputs != nullptr) ? inputs[e] : nullptr;
        if (destination != nullptr && source != nullptr && !silent) {
            // In-place processing shares one buffer, so no copy is needed.
            if (source != destination) {
                std::memcpy(destination, source, bytes);
            }
            continue;
        }
        // A channel whose input buffer is missing is zeroed, but unless it is silent its flag bit
        // stays clear.
        if (destination != nullptr) {
            std::memset(destination, 0, bytes);
        }
        if (silent && e < 64) {
            mask |= std::uint64_t{1} << e;
        }
    }
    // The mask replaces every output silence flag.
    out.silenceFlags = mask;
}

}  // namespace

// sourceRate starts from the settings in effect at construction.
Processor::Processor() : sourceRate(effectiveSourceRate()) {
    setControllerClass(kControllerClassId);
}

Processor::~Processor() { producer.stop(); }

// Returning through IAudioProcessor gives a single FUnknown base.
FUnknown* Processor::createInstance(void* /*context*/) {
    // Over-aligned: new and the deleting destructor use the 64-byte aligned forms.
    return static_cast<IAudioProcessor*>(new Processor());
}

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk) {
        return result;
    }
    // Each side starts with one stereo bus. setBusArrangements may later change both to any equal
    // channel count.
    addAudioInput(STR16("Main In"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Main Out"), SpeakerArr::kStereo);
    return kResultOk;
}

tresult PLUGIN_API Processor::terminate() {
    // Both flags are cleared before the producer stops.
    processing = false;
    active = false;
    producer.stop();
    return AudioEffect::terminate();
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    // The rate and mode are kept for setActive and effectiveSourceRate.
    setupSampleRate = setup.sampleRate;
    setupProcessMode = setup.processMode;
    const std::uint32_t hostRate = roundedHostRate(setup.sampleRate);
    // The producer's host rate changes only for a valid, supported rate; otherwise the earlier
    // value stays.
    if (hostRate > 0 && corvel::audio::isSupportedSourceRate(hostRate)) {
        producer.hostSampleRate = hostRate;
    }
    // Settings are reapplied so that automatic mode follows the new host rate.
    applySettings();
    return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    processing = state != 0;
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    // Both 32-bit and 64-bit samples are accepted.
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts) {
    // Exactly one input bus and one output bus are allowed.
    if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1) {
        return kResultFalse;
    }
    // The channel count is the number of speaker bits. Stereo in with mono out is refused because
    // 2 differs from 1.
    const int inChannels = std::popcount(static_cast<std::uint64_t>(inputs[0]));
    const int outChannels = std::popcount(static_cast<std::uint64_t>(outputs[0]));
    if (inChannels < 1 || inChannels != outChannels) {
        return kResultFalse;
    }
    AudioBus* inputBus = getAudioInput(0);
    AudioBus* outputBus = getAudioOutput(0);
    // Before initialize there are no buses to arrange.
    if (inputBus == nullptr || outputBus == nullptr) {
        return kResultFalse;
    }
    inputBus->setArrangement(inputs[0]);
    outputBus->setArrangement(outputs[0]);
    return kResultOk;
}

tresult PLUGIN_API Processor::getPrefetchableSupport(PrefetchableSupport& prefetchable) {
    // The plug-in is never prefetchable.
    prefetchable = kIsNeverPrefetchable;
    return kResultOk;
}

std::uint32_t Processor::effectiveSourceRate() const {
    // Manual mode returns the stored rate without checking it here.
    if (settings.sampleRateMode == static_cast<std::uint32_t>(SampleRateMode::kManual)) {
        return settings.manualSourceRate;
    }
    // Before setupProcessing has run, or when the host rate is not finite and positive, the
    // fallback of 48 kHz is used.
    if (!isFinitePositive(setupSampleRate)) {
        return kFallbackSourceRateHz;
    }
    const std::uint32_t hostRate = roundedHostRate(setupSampleRate);
    // An unsupported host rate yields kNoSourceRate, which keeps the producer from starting.
    return corvel::audio::isSupportedSourceRate(hostRate) ? hostRate : kNoSourceRate;
}

void Processor::applySettings() {
    producer.bufferMode = settings.bufferMode;
    // Queue, tap and chunk sizes are clamped into their allowed ranges before the producer sees
    // them.
    producer.customQueueFrames = std::clamp(settings.queueFrames, kMinQueueFrames, kMaxQueueFrames);
    producer.tapBufferFrames = std::clamp(settings.tapBufferFrames, kMinQueueFrames, kMaxQueueFrames);
    producer.customSendChunkFrames = std::clamp(settings.sendChunkFrames, kMinSendChunkFrames, kMaxSendChunkFrames);
    producer.jitterProtectionMs = std::min(settings.jitterProtectionMs, kMaxJitterToProducerMs);
    sourceRate = effectiveSourceRate();
    // With kNoSourceRate, the producer keeps its previous sample rate.
    if (sourceRate != kNoSourceRate) {
        producer.sampleRate = sourceRate;
    }
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    if (state == 0) {
        processing = false;
        active = false;
        producer.stop();
        return kResultOk;
    }
    // AVX2 support is checked again on every activation.
    avx2Available = cpuHasAvx2();
    active = true;
    applySettings();
    // In offline mode, or with no usable rate, nothing is sent, but process still passes audio
    // through.
    if (setupProcessMode != kOffline && sourceRate != kNoSourceRate) {
        // Refused when another instance of the session sends: this one then only passes audio through.
        producer.start(sourceRate);
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    TransportSettings loaded;
    // A failed read leaves the current settings untouched.
    if (!readStateRecord(state, loaded)) {
        return kResultFalse;
    }
    // The whole record is replaced and then applied in one step.
    settings = loaded;
    applySettings();
    return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* state) { return writeStateRecord(state, settings); }

void Processor::handleParameterChanges(IParameterChanges* changes) {
    if (changes == nullptr) {
        return;
    }
    bool changed = false;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) {
            continue;
        }
        const int32 points = queue->getPointCount();
        // Empty queues are skipped.
        if (points <= 0) {
            continue;
        }
        // Only the last point counts, for the whole block.
        int32 sampleOffset = 0;
        ParamValue value = 0.0;
        // A point that cannot be read skips that parameter.
        if (queue->getPoint(points - 1, sampleOffset, value) != kResultOk) {
            continue;
        }
        // The call is placed before the ||, so every change is applied even once changed is
        // already true.
        changed = applyNormalized(settings, queue->getParameterId(), value) || changed;
    }
    // applySettings runs at most once per block.
    if (changed) {
        applySettings();
    }
}

tresult PLUGIN_API Processor::process(ProcessData& data) {
    handleParameterChanges(data.inputParameterChanges);
    // The block length is recorded before the early returns below, and an empty block records 0.
    producer.hostBlockFrames = data.numSamples > 0 ? static_cast<std::uint32_t>(data.numSamples) : 0;
    // With no samples or no output channels, nothing is written and the call still succeeds.
    if (data.numSamples <= 0 || data.numOutputs < 1 || data.outputs == nullptr || data.outputs[0].numChannels <= 0) {
        return kResultOk;
    }
    const bool is32 = data.symbolicSampleSize == kSample32;
    const bool is64 = data.symbolicSampleSize == kSample64;
    AudioBusBuffers& out = data.outputs[0];
    // Without an input bus, the outputs are silenced.
    if (data.numInputs < 1 || data.inputs == nullptr) {
        // An unknown sample size is refused.
        if (!is32 && !is64) {
            return kResultFalse;
        }
        is32 ? clearOutputs<float>(out, data.numSamples) : clearOutputs<double>(out, data.numSamples);
        return kResultOk;
    }
    if (!is32 && !is64) {
        return kResultFalse;
    }
    AudioBusBuffers& in = data.inputs[0];
    if (is32) {
        passThrough<float>(in, out, data.numSamples);
    } else {
        passThrough<double>(in, out, data.numSamples);
    }
    if (data.processMode != kRealtime) {
        return kResultOk;  // prefetch and offline rendering send nothing
    }
    // A mono output sends channel 0 as both left and right.
    const std::int32_t rightIndex = out.numChannels >= 2 ? 1 : 0;
    if (is32) {
        float* left = out.channelBuffers32 != nullptr ? out.channelBuffers32[0] : nullptr;
        float* right = out.channelBuffers32 != nullptr ? out.channelBuffers32[rightIndex] : nullptr;
        // A missing channel array passes null pointers, each with its flag set.
        writeBlock32(left, right, data.numSamples, left == nullptr, right == nullptr);
    } else {
        double* left = out.channelBuffers64 != nullptr ? out.channelBuffers64[0] : nullptr;
        double* right = out.channelBuffers64 != nullptr ? out.channelBuffers64[rightIndex] : nullptr;
        writeBlock64(left, right, data.numSamples, left == nullptr, right == nullptr);
    }
    return kResultOk;
}

}  // namespace CorvelRimo
