/*
 * Checks that the saved state holds the 36-byte settings record in both the component and the
 * controller stream. Parameter edits must reach that record after one processed block. A second
 * instance restored from it must show the same parameter values and save the same record. Records
 * with a wrong magic, version 2 or too few bytes must be refused and change nothing. Helpers
 * unpack and replace the base64 streams inside JUCE's XML state and turn parameter values into
 * strings that can be compared.
 */
#include "peer_checks.h"
#include "plugin_facts.h"

namespace corvel::juce_peer {
namespace {

// JUCE keeps a VST3 plug-in's state as XML with the component's and the controller's
// stream, each base64-encoded.
constexpr const char* kStreams[] = {"IComponent", "IEditController"};

// Returns an empty vector when the state is not JUCE XML, lacks the named child or holds invalid
// base64, so the comparison in expectRecords fails instead of crashing.
std::vector<std::uint8_t> streamOf(const juce::MemoryBlock& state, const char* stream)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    const auto* child = xml != nullptr ? xml->getChildByName(stream) : nullptr;
    juce::MemoryBlock bytes;
    if (child == nullptr || !bytes.fromBase64Encoding(child->getAllSubText()))
        return {};
    const auto* begin = static_cast<const std::uint8_t*>(bytes.getData());
    return {begin, begin + bytes.getSize()};
}

// The same state with both streams replaced.
juce::MemoryBlock withStreams(const juce::MemoryBlock& state, const std::vector<std::uint8_t>& record)
{
    // Every stream child that exists gets the same record; a state that does not parse gives an
    // empty block.
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock result;
    if (xml == nullptr)
        return result;
    for (const auto* stream : kStreams)
        if (auto* child = xml->getChildByName(stream)) {
            child->deleteAllChildElements();
            child->addTextElement(juce::MemoryBlock(record.data(), record.size()).toBase64Encoding());
        }
    juce::AudioProcessor::copyXmlToBinary(*xml, result);
    return result;
}

juce::String hex(const std::vector<std::uint8_t>& bytes)
{
    return juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size()));
}

void expectRecords(const juce::MemoryBlock& state, const Settings& settings, const juce::String& what,
                   CheckLog& log)
{
    // Each stream is compared as hex text, so a failure shows both byte sequences.
    for (const auto* stream : kStreams)
        log.expectEqual(hex(streamOf(state, stream)), hex(stateRecord(settings)),
                        what + ": " + stream + " state is the 36-byte record");
}

// One change per kind of parameter; the record they must produce follows below.
struct Change
{
    std::uint32_t id;
    float normalized;
    float readBack; // the controller's value after the settings round trip
};
// These values produce kChangedSettings. Buffer Mode 1.0 over 4 steps is index 4. Sample Rate Mode
// 1.0 over 1 step is index 1. Manual Source Rate 0.5 over 6 steps is index 3, the "96 kHz" entry,
// giving 96000. Ids 102 and 103 stay at 128.
const Change kChanges[] = {
    {100, 1.0f, 1.0f}, // Custom
    {101, static_cast<float>(960.0 / 4032.0), static_cast<float>(960 * 0.000248015873015873)}, // 1024 frames
    {104, static_cast<float>(10.0 / 30.0), static_cast<float>(10 * 0.03333333333333333)}, // 10 ms
    {105, 1.0f, 1.0f}, // Manual
    {106, 0.5f, static_cast<float>(3 * 0.16666666666666666)}, // 96 kHz
};
constexpr Settings kChangedSettings{4, 1024, 128, 128, 10, 1, 96000};

void processOneBlock(juce::AudioPluginInstance& plugin)
{
    // Only running a block matters here: the buffer is silent and its output is never read.
    juce::AudioBuffer<float> buffer(2, kBlockFrames);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
}

juce::String parameterValues(juce::AudioPluginInstance& plugin)
{
    juce::StringArray values;
    // %.9g keeps nine significant digits, enough to tell any two floats apart; a parameter that is
    // not found is left out, so the strings then differ.
    for (const auto& e : expectedParameters())
        if (auto* p = parameterById(plugin, e.id))
            values.add(juce::String::formatted("%u=%.9g", e.id, static_cast<double>(p->getValue())));
    return values.joinIntoString(" ");
}

juce::String expectedValues()
{
    juce::StringArray values;
    for (const auto& e : expectedParameters()) {
        // Starts from each default and takes readBack wherever kChanges edits that id.
        auto value = static_cast<float>(e.defaultNormalized);
        for (const auto& c : kChanges)
            if (c.id == e.id)
                value = c.readBack;
        values.add(juce::String::formatted("%u=%.9g", e.id, static_cast<double>(value)));
    }
    return values.joinIntoString(" ");
}

} // namespace

void checkStateRestore(juce::VST3PluginFormat& format, const juce::PluginDescription& description,
                       juce::AudioPluginInstance& plugin, CheckLog& log)
{
    juce::MemoryBlock initial;
    plugin.getStateInformation(initial);
    // Read before prepareToPlay: a fresh instance must already save the default record.
    expectRecords(initial, kDefaultSettings, "fresh instance", log);

    // The user edits parameters; JUCE hands them to the controller and, with the next
    // block, to the processor through its parameter queue.
    plugin.prepareToPlay(kSampleRateHz, kBlockFrames);
    for (const auto& c : kChanges)
        if (auto* p = parameterById(plugin, c.id))
            p->setValueNotifyingHost(c.normalized);
    processOneBlock(plugin);
    juce::MemoryBlock changed;
    plugin.getStateInformation(changed);
    expectRecords(changed, kChangedSettings, "after parameter changes", log);

    // A project reopened: a second instance gets the saved state before it is activated.
    juce::String error;
    auto second = format.createInstanceFromDescription(description, kSampleRateHz, kBlockFrames, error);
    if (!log.expect(second != nullptr, "second instance created" + (error.isEmpty() ? "" : ": " + error)))
        return;
    // The state is applied before prepareToPlay, as when a project loads.
    second->setStateInformation(changed.getData(), static_cast<int>(changed.getSize()));
    // Compared before the second instance has processed any block.
    log.expectEqual(parameterValues(*second), expectedValues(), "second instance: restored parameter values");
    second->prepareToPlay(kSampleRateHz, kBlockFrames);
    processOneBlock(*second);
    juce::MemoryBlock restored;
    second->getStateInformation(restored);
    expectRecords(restored, kChangedSettings, "second instance after restore and a block", log);

    // A record the plug-in must refuse changes nothing.
    auto shortRecord = stateRecord(kDefaultSettings);
    // Drops the last byte, leaving 35 of the 36.
    shortRecord.pop_back();
    struct BadRecord
    {
        std::vector<std::uint8_t> bytes;
        const char* name;
    };
    const BadRecord bad[] = {
        {stateRecord(kDefaultSettings, 0x54565258u), "wrong magic"},
        {stateRecord(kDefaultSettings, 0x54565243u, 2), "version 2"},
        {shortRecord, "35 bytes"},
    };
    for (const auto& b : bad) {
        // Each bad record goes into a copy of the accepted changed state, so only the record
        // differs. Since each one must be refused, the cases cannot affect one another.
        const auto state = withStreams(changed, b.bytes);
        second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        juce::MemoryBlock after;
        second->getStateInformation(after);
        expectRecords(after, kChangedSettings, juce::String("refused record (") + b.name + ")", log);
        log.expectEqual(parameterValues(*second), expectedValues(),
                        juce::String("refused record (") + b.name + "): parameters unchanged");
    }
    // Pairs both earlier prepareToPlay calls before the instances are destroyed.
    second->releaseResources();
    plugin.releaseResources();
}

} // namespace corvel::juce_peer
