/*
 * Base audio effect that the plug-in's processor builds on. The constructor sets a default process
 * setup, addAudioInput and addAudioOutput append buses to lists that own them, and index lookups
 * go through busAt, which gives null out of range. setBusArrangements takes the host's
 * arrangements only when the counts match the declared buses. setupProcessing records the host's
 * block size, mode and rate before asking the virtual canProcessSampleSize whether the sample size
 * is accepted.
 */
#include "sdk/audio_effect.h"

namespace Steinberg::Vst {

// Defaults in effect until the host calls setupProcessing.
AudioEffect::AudioEffect() {
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                     int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    // IPtr built with false adopts the reference from new without adding one, so the list holds
    // the bus's only reference.
    audioInputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                      int32 flags) {
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    audioOutputs.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

namespace {
template <typename BusT>
BusT* busAt(BusList& list, int32 index) {
    if (index < 0 || index >= static_cast<int32>(list.size())) {
        return nullptr;
    }
    // FCast gives null when the stored bus is not a BusT, which callers treat like a bad index.
    return FCast<BusT>(list.at(static_cast<size_t>(index)).get());
}
}  // namespace

AudioBus* AudioEffect::getAudioInput(int32 index) { return busAt<AudioBus>(audioInputs, index); }
AudioBus* AudioEffect::getAudioOutput(int32 index) { return busAt<AudioBus>(audioOutputs, index); }

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
    // Accepts exactly the bus counts the effect declared; each bus takes its arrangement.
    if (numIns < 0 || numOuts < 0 || numIns != static_cast<int32>(audioInputs.size()) ||
        numOuts != static_cast<int32>(audioOutputs.size()) || (numIns > 0 && inputs == nullptr) ||
        (numOuts > 0 && outputs == nullptr)) {
        return kResultFalse;
    }
    for (int32 i = 0; i < numIns; ++i) {
        if (auto* bus = getAudioInput(i)) {
            bus->setArrangement(inputs[i]);
        }
    }
    for (int32 i = 0; i < numOuts; ++i) {
        if (auto* bus = getAudioOutput(i)) {
            bus->setArrangement(outputs[i]);
        }
    }
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) {
    // Any direction other than kInput is read from the outputs.
    AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
    if (bus == nullptr) {
        return kInvalidArgument;
    }
    arrangement = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
    processSetup.maxSamplesPerBlock = setup.maxSamplesPerBlock;
    processSetup.processMode = setup.processMode;
    processSetup.sampleRate = setup.sampleRate;
    // Rate, mode and block size are already stored at this point, so a rejected sample size still
    // leaves them updated.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) {
        return kResultFalse;
    }
    processSetup.symbolicSampleSize = setup.symbolicSampleSize;
    return kResultOk;
}

}  // namespace Steinberg::Vst
