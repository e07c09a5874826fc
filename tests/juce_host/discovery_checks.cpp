/*
 * Finds and loads the plug-in through JUCE's VST3 format. findPluginDescription checks, in order,
 * that the bundle exists, that a recursive scan finds exactly the module inside it, that the
 * module offers one class, and that the class's description matches the plugin facts, including
 * both of JUCE's hashed identifiers. createPlugin then builds an instance from that description.
 * Each step logs its result, and a failed gate returns null.
 */
#include "peer_checks.h"
#include "plugin_facts.h"

namespace corvel::juce_peer {
namespace {

// JUCE's identifiers for a VST3 class: a hash over the class id's four words, and an
// older one over its 16 bytes as stored (signed chars).
int wordHash()
{
    // Multiplies by 31 and adds each word, wrapping in 32 bits. For example, words 1, 2, 3, 4 give
    // ((1·31+2)·31+3)·31+4 = 31810.
    std::uint32_t value = 0;
    for (auto word : kProcessorClassIdWords)
        value = value * 31 + word;
    return static_cast<int>(value);
}

int byteHash()
{
    std::uint32_t value = 0;
    for (auto byte : kProcessorClassIdBytes)
        value = value * 31 + static_cast<std::uint32_t>(static_cast<std::int8_t>(byte));
    return static_cast<int>(value);
}

} // namespace

std::unique_ptr<juce::PluginDescription> findPluginDescription(juce::VST3PluginFormat& format,
                                                               const juce::File& bundle,
                                                               CheckLog& log)
{
    if (!log.expect(bundle.isDirectory(), "bundle folder exists: " + bundle.getFullPathName()))
        return nullptr;

    const auto module = bundle.getChildFile("Contents").getChildFile(kModuleFolder).getChildFile(kBundleName);
    juce::StringArray found;
    // Scans the bundle's parent folder recursively but keeps only paths inside the bundle, so
    // neighbouring plug-ins don't count. The joined list must equal the single module path.
    for (const auto& path :
         format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), true, false))
        if (juce::File(path).isAChildOf(bundle))
            found.add(path);
    if (!log.expectEqual(found.joinIntoString(";"), module.getFullPathName(),
                         "a recursive VST3 scan finds exactly the bundle's module"))
        return nullptr;

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile(descriptions, module.getFullPathName());
    // Only the first description is used below, so anything but one fails.
    if (!log.expectEqual(descriptions.size(), 1, "the module offers one audio effect class"))
        return nullptr;

    const auto& d = *descriptions[0];
    log.note("found: " + d.createIdentifierString());
    log.expectEqual(d.name, juce::String(kPluginName), "description: name");
    log.expectEqual(d.manufacturerName, juce::String(kVendor), "description: vendor");
    log.expectEqual(d.version, juce::String(kVersion), "description: version");
    log.expectEqual(d.category, juce::String(kSubCategories), "description: sub-categories");
    log.expectEqual(d.pluginFormatName, juce::String("VST3"), "description: format");
    log.expectEqual(d.isInstrument, false, "description: an effect, not an instrument");
    log.expectEqual(d.numInputChannels, 2, "description: stereo input");
    log.expectEqual(d.numOutputChannels, 2, "description: stereo output");
    log.expectEqual(d.uniqueId, wordHash(), "description: class id words");
    log.expectEqual(d.deprecatedUid, byteHash(), "description: class id bytes in COM order");
    // Copied out because descriptions owns its entries and is destroyed on return.
    return std::make_unique<juce::PluginDescription>(d);
}

std::unique_ptr<juce::AudioPluginInstance> createPlugin(juce::VST3PluginFormat& format,
                                                        const juce::PluginDescription& description,
                                                        CheckLog& log)
{
    juce::String error;
    auto plugin = format.createInstanceFromDescription(description, kSampleRateHz, kBlockFrames, error);
    // JUCE's error text is appended only when there is one.
    log.expect(plugin != nullptr, "instance created at 48 kHz / 512 frames" +
                                      (error.isEmpty() ? juce::String() : ": " + error));
    return plugin;
}

} // namespace corvel::juce_peer
