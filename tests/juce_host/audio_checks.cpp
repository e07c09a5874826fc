/*
 * Checks through JUCE that the plug-in passes audio through unchanged, bit for bit.
 * checkPassThrough prepares the instance for 32-bit real time, 32-bit offline and 64-bit real
 * time, and each time runs four blocks through JUCE's processBlock, which shares one buffer for
 * input and output. In the two real-time modes it also calls the VST3 process directly with
 * separate input and output buffers: once with both channels live, once with the right input
 * flagged silent. Signals mix random values in ±2 with special values whose bits must survive.
 * Every result goes to the CheckLog, and the instance is left released in single-precision real
 * time.
 */
#include "peer_checks.h"
#include "plugin_facts.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <limits>
#include <vector>

namespace corvel::juce_peer {
namespace {

using Steinberg::Vst::AudioBusBuffers;
using Steinberg::Vst::IAudioProcessor;
using Steinberg::Vst::ProcessData;

constexpr int kBlocksPerRun = 4;

// Pass-through must be a plain copy: values beyond full scale, signed zeros, denormals,
// infinities and NaN come out with the same bits.
template <typename T>
void fillSignal(T* samples, int count, juce::Random& random)
{
    // Values run from −2 to 2, so about half lie beyond full scale.
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<T>(random.nextDouble() * 4.0 - 2.0);
    const T specials[] = {T(0), -T(0), T(1), T(-1), std::numeric_limits<T>::denorm_min(),
                          std::numeric_limits<T>::max(), std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN()};
    // The first nine samples are replaced by the special values, so count must be at least nine.
    std::memcpy(samples, specials, sizeof specials);
}

template <typename T>
bool sameBits(const T* a, const T* b, int count)
{
    // Bytes are compared rather than values, because NaN != NaN and 0 == −0 under ==. Only memcmp
    // tells a true copy from a changed one.
    return std::memcmp(a, b, sizeof(T) * static_cast<std::size_t>(count)) == 0;
}

template <typename T>
bool allPositiveZero(const T* samples, int count)
{
    // Compares against +0 bits, so a −0 sample fails.
    const std::vector<T> zeros(static_cast<std::size_t>(count), T(0));
    return sameBits(samples, zeros.data(), count);
}

// JUCE's own processing path: it hands the plug-in one set of buffers for input and output.
template <typename T>
void checkJuceProcessBlock(juce::AudioPluginInstance& plugin, const juce::String& label, CheckLog& log)
{
    // A fixed seed gives the same signal on every run.
    juce::Random random(0x5eed);
    juce::AudioBuffer<T> buffer(2, kBlockFrames), expected(2, kBlockFrames);
    juce::MidiBuffer midi;
    bool exact = true;
    for (int block = 0; block < kBlocksPerRun; ++block) {
        for (int ch = 0; ch < 2; ++ch)
            fillSignal(buffer.getWritePointer(ch), kBlockFrames, random);
        // The snapshot is taken before processBlock overwrites the buffer in place.
        expected.makeCopyOf(buffer);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            exact = exact && sameBits(buffer.getReadPointer(ch), expected.getReadPointer(ch), kBlockFrames);
    }
    log.expect(exact, label + ": JUCE's processBlock leaves " + juce::String(kBlocksPerRun) +
                          " stereo blocks bit-exact");
}

template <typename T>
T** channelsOf(AudioBusBuffers& bus);
template <>
float** channelsOf<float>(AudioBusBuffers& bus) { return bus.channelBuffers32; }
template <>
double** channelsOf<double>(AudioBusBuffers& bus) { return bus.channelBuffers64; }

template <typename T>
void setChannels(AudioBusBuffers& bus, T** channels);
template <>
void setChannels<float>(AudioBusBuffers& bus, float** channels) { bus.channelBuffers32 = channels; }
template <>
void setChannels<double>(AudioBusBuffers& bus, double** channels) { bus.channelBuffers64 = channels; }

// JUCE never passes separate input and output buffers, so the copy itself is proved by
// calling IAudioProcessor::process on the plug-in JUCE has prepared, as other hosts do.
template <typename T>
void checkSeparateBuffers(juce::AudioPluginInstance& plugin, const juce::String& label, CheckLog& log)
{
    Steinberg::FUnknownPtr<IAudioProcessor> processor(componentOf(plugin));
    // Without IAudioProcessor the check records a failure and skips the direct calls.
    if (!log.expect(processor != nullptr, label + ": the component offers IAudioProcessor"))
        return;

    juce::Random random(0xc0ffee);
    std::vector<T> in[2], out[2];
    T* inChannels[2];
    T* outChannels[2];
    for (int ch = 0; ch < 2; ++ch) {
        in[ch].resize(kBlockFrames);
        out[ch].resize(kBlockFrames);
        fillSignal(in[ch].data(), kBlockFrames, random);
        inChannels[ch] = in[ch].data();
        outChannels[ch] = out[ch].data();
    }

    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    setChannels(inBus, inChannels);
    setChannels(outBus, outChannels);
    ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    // The sample size tells the plug-in which of channelBuffers32 and channelBuffers64 to read,
    // matching what setChannels filled.
    data.symbolicSampleSize = sizeof(T) == 4 ? Steinberg::Vst::kSample32 : Steinberg::Vst::kSample64;
    data.numSamples = kBlockFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;

    struct Case
    {
        std::uint64_t inputSilence;
        const char* name;
    };
    // Silence flags hold one bit a channel, so 2 marks channel 1, the right one.
    for (const auto& c : {Case{0, "both channels copied"}, Case{2, "channel 1 flagged silent"}}) {
        for (auto& channel : out)
            std::memset(channel.data(), 0x5A, channel.size() * sizeof(T));
        inBus.silenceFlags = c.inputSilence;
        // All output flags are set beforehand, so matching the input flags afterwards shows the
        // plug-in wrote them.
        outBus.silenceFlags = ~std::uint64_t{0};
        const auto result = processor->process(data);
        // With its input flagged silent, the right output must be all +0 even though the input
        // buffer holds signal.
        const bool rightSilent = c.inputSilence & 2;
        // The pointer is read back from the bus after process, so the check looks wherever the bus
        // points at that moment.
        const bool left = sameBits(channelsOf<T>(outBus)[0], in[0].data(), kBlockFrames);
        const bool right = rightSilent ? allPositiveZero(channelsOf<T>(outBus)[1], kBlockFrames)
                                       : sameBits(channelsOf<T>(outBus)[1], in[1].data(), kBlockFrames);
        log.expect(result == Steinberg::kResultOk && left && right,
                   label + ", separate buffers, " + c.name + ": output " +
                       (rightSilent ? "is the left input and zeros" : "is the input bit-exact"));
        log.expectEqual(static_cast<std::uint64_t>(outBus.silenceFlags), c.inputSilence,
                        label + ", separate buffers, " + c.name + ": output silence flags");
    }
}

void prepare(juce::AudioPluginInstance& plugin, juce::AudioProcessor::ProcessingPrecision precision,
             bool offline)
{
    plugin.releaseResources();
    // Precision and offline mode are set after release and before prepareToPlay, so the new
    // preparation uses them.
    plugin.setProcessingPrecision(precision);
    plugin.setNonRealtime(offline);
    plugin.prepareToPlay(kSampleRateHz, kBlockFrames);
}

} // namespace

void checkPassThrough(juce::AudioPluginInstance& plugin, CheckLog& log)
{
    prepare(plugin, juce::AudioProcessor::singlePrecision, false);
    // Bus arrangements are read after prepareToPlay has activated the component.
    if (Steinberg::FUnknownPtr<IAudioProcessor> processor(componentOf(plugin)); processor != nullptr) {
        Steinberg::Vst::SpeakerArrangement in = 0, out = 0;
        processor->getBusArrangement(Steinberg::Vst::kInput, 0, in);
        processor->getBusArrangement(Steinberg::Vst::kOutput, 0, out);
        log.expect(in == Steinberg::Vst::SpeakerArr::kStereo && out == Steinberg::Vst::SpeakerArr::kStereo,
                   "after activation both buses report the stereo arrangement");
    }
    log.expectEqual(plugin.getLatencySamples(), 0, "no latency");
    checkJuceProcessBlock<float>(plugin, "32-bit real time", log);
    checkSeparateBuffers<float>(plugin, "32-bit real time", log);

    // Offline mode is checked only through processBlock.
    prepare(plugin, juce::AudioProcessor::singlePrecision, true);
    checkJuceProcessBlock<float>(plugin, "32-bit offline", log);

    prepare(plugin, juce::AudioProcessor::doublePrecision, false);
    checkJuceProcessBlock<double>(plugin, "64-bit real time", log);
    checkSeparateBuffers<double>(plugin, "64-bit real time", log);

    // Leaves the instance unprepared, in single precision and real time, for the checks that
    // follow.
    plugin.releaseResources();
    plugin.setProcessingPrecision(juce::AudioProcessor::singlePrecision);
    plugin.setNonRealtime(false);
}

} // namespace corvel::juce_peer
