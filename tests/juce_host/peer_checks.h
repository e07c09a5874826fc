#pragma once

#include "check_log.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Steinberg::Vst {
class IComponent;
}

namespace corvel::juce_peer {

// Scans the folder that holds the bundle as a DAW scans its VST3 folder, and returns the
// description of the plug-in found in the bundle's module (null when there is none).
std::unique_ptr<juce::PluginDescription> findPluginDescription(juce::VST3PluginFormat& format,
                                                               const juce::File& bundle,
                                                               CheckLog& log);

// Creates an instance at 48 kHz / 512 frames, as a DAW does when it inserts the effect.
std::unique_ptr<juce::AudioPluginInstance> createPlugin(juce::VST3PluginFormat& format,
                                                        const juce::PluginDescription& description,
                                                        CheckLog& log);

void checkBusesAndLayouts(juce::AudioPluginInstance& plugin, CheckLog& log);
void checkParameters(juce::AudioPluginInstance& plugin, CheckLog& log);
void checkPassThrough(juce::AudioPluginInstance& plugin, CheckLog& log);
void checkStateRestore(juce::VST3PluginFormat& format, const juce::PluginDescription& description,
                       juce::AudioPluginInstance& plugin, CheckLog& log);

// The plug-in's own component behind JUCE's wrapper (not owned).
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin);

// A hosted parameter by its VST3 id, or null.
juce::AudioPluginInstance::HostedParameter* parameterById(juce::AudioPluginInstance& plugin,
                                                          std::uint32_t id);

} // namespace corvel::juce_peer
