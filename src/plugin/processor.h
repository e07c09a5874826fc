// The plug-in's audio component: passes its input through unchanged and, while the host
// processes in real time, hands the first two output channels to the shared-memory
// producer as PCM32 with their peaks.
#pragma once

#include "sdk/audio_effect.h"
#include "sample_conversion.h"
#include "settings.h"
#include "transport/shared_audio_producer.h"

#include "pluginterfaces/vst/ivstprefetchablesupport.h"

#include <cstdint>

namespace CorvelRimo {

// The largest piece the block writer converts and pushes at once.
inline constexpr std::int32_t kTapChunkFrames = 512;
// What effectiveSourceRate gives when there is no rate to announce.
inline constexpr std::uint32_t kNoSourceRate = 0;

class Processor : public Steinberg::Vst::AudioEffect, public Steinberg::Vst::IPrefetchableSupport {
public:
    Processor();
    ~Processor() override;

    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    // IComponent
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    // IPrefetchableSupport
    Steinberg::tresult PLUGIN_API getPrefetchableSupport(Steinberg::Vst::PrefetchableSupport& prefetchable) SMTG_OVERRIDE;

    OBJ_METHODS(Processor, AudioEffect)
    DEFINE_INTERFACES
        DEF_INTERFACE(IPrefetchableSupport)
    END_DEFINE_INTERFACES(AudioEffect)
    REFCOUNT_METHODS(AudioEffect)

    // The source rate in Hz, or kNoSourceRate when Auto mode meets a host rate the
    // transport cannot carry: announcing that as 48000 Hz would make OBS play it at the
    // wrong speed, so nothing is sent then.
    std::uint32_t effectiveSourceRate() const;
    void applySettings();
    void handleParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void writeBlock32(const float* left, const float* right, std::int32_t numSamples, bool leftAbsent,
                      bool rightAbsent);
    void writeBlock64(const double* left, const double* right, std::int32_t numSamples, bool leftAbsent,
                      bool rightAbsent);

private:
    // The tests and the benchmark look inside through this; it is defined with them.
    friend struct ProcessorTestAccess;

    // writePiece(left, right, n, peaks, interleaved) turns n frames into interleaved: the
    // producer's ring or interleavedScratch.
    template <typename Sample, typename WritePiece>
    void writeBlock(const Sample* left, const Sample* right, std::int32_t numSamples, bool leftAbsent,
                    bool rightAbsent, WritePiece writePiece);
    // Each channel into its scratch buffer, then interleaved with the peaks.
    template <typename Sample, typename Convert, typename Interleave>
    void convertThenInterleave(const Sample* left, const Sample* right, std::uint64_t n, Pcm32Peaks& peaks,
                               std::int32_t* interleaved, Convert convert, Interleave interleave);

    SharedAudioProducer producer;
    std::int32_t leftScratch[kTapChunkFrames] = {};
    std::int32_t rightScratch[kTapChunkFrames] = {};
    std::int32_t interleavedScratch[2 * kTapChunkFrames] = {};
    double setupSampleRate = 48000.0;
    std::int32_t setupProcessMode = Steinberg::Vst::kRealtime;
    bool active = false;
    bool processing = false;
    bool avx2Available = false;
    TransportSettings settings;
    // effectiveSourceRate() as of the last applySettings, which follows every change of the
    // settings or the set-up rate: the block writer reads it for every block.
    std::uint32_t sourceRate = kNoSourceRate;
};

}  // namespace CorvelRimo
