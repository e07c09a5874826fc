/*
 * Checks what a DAW sees of the instance before it plays: its name, one stereo main bus each way,
 * no MIDI, no tail and 64-bit support. It then checks which layouts the inactive plug-in accepts,
 * and compares each hosted parameter, in index order, with the expected table. Every check is
 * recorded in the CheckLog and the run carries on, except where a later step would index a bus or
 * parameter that may not exist.
 */
#include "peer_checks.h"
#include "plugin_facts.h"

namespace corvel::juce_peer {

void checkBusesAndLayouts(juce::AudioPluginInstance& plugin, CheckLog& log)
{
    log.expectEqual(plugin.getName(), juce::String(kPluginName), "instance: name");
    // Both counts must be 1 before getBus(…, 0) below is dereferenced; the || short-circuits, so a
    // wrong input count skips the output check.
    if (!log.expectEqual(plugin.getBusCount(true), 1, "one input bus") ||
        !log.expectEqual(plugin.getBusCount(false), 1, "one output bus"))
        return;

    const auto* in = plugin.getBus(true, 0);
    const auto* out = plugin.getBus(false, 0);
    log.expectEqual(in->getName(), juce::String(kInputBusName), "input bus name");
    log.expectEqual(out->getName(), juce::String(kOutputBusName), "output bus name");
    log.expect(in->getCurrentLayout() == juce::AudioChannelSet::stereo() && in->isEnabled(),
               "input bus is stereo and active");
    log.expect(out->getCurrentLayout() == juce::AudioChannelSet::stereo() && out->isEnabled(),
               "output bus is stereo and active");
    log.expect(!plugin.acceptsMidi() && !plugin.producesMidi(), "no event buses");
    log.expectEqual(plugin.getTailLengthSeconds(), 0.0, "no tail");
    log.expect(plugin.supportsDoublePrecisionProcessing(), "offers 64-bit samples");

    // JUCE asks the inactive plug-in through setBusArrangements and reads the result back.
    struct LayoutCase
    {
        juce::AudioChannelSet in, out;
        bool supported;
        const char* name;
    };
    const LayoutCase cases[] = {
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true, "mono in, mono out"},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true, "5.1 in, 5.1 out"},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false, "stereo in, mono out"},
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false, "mono in, stereo out"},
    };
    // Mono/mono and 5.1/5.1 must pass, while the two cases with different channel counts on each
    // side must be refused.
    for (const auto& c : cases) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        log.expectEqual(plugin.checkBusesLayoutSupported(layout), c.supported,
                        juce::String("layout ") + c.name + (c.supported ? " accepted" : " refused"));
    }
    // Asking about layouts must not leave another arrangement in place, so both buses are compared
    // with stereo again.
    log.expect(in->getCurrentLayout() == juce::AudioChannelSet::stereo() &&
                   out->getCurrentLayout() == juce::AudioChannelSet::stereo(),
               "buses are stereo again after the layout queries");
}

void checkParameters(juce::AudioPluginInstance& plugin, CheckLog& log)
{
    const auto& expected = expectedParameters();
    // The loop below fetches hosted parameters by their position in the expected table, so a count
    // mismatch stops here.
    if (!log.expectEqual(plugin.getParameters().size(), static_cast<int>(expected.size()), "seven parameters"))
        return;

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        auto* p = plugin.getHostedParameter(static_cast<int>(i));
        const auto tag = "parameter " + juce::String(e.id) + " ";
        // A wrong id would compare the remaining fields against another parameter's entry, so that
        // index is skipped.
        if (!log.expectEqual(p->getParameterID(), juce::String(e.id), "parameter index " + juce::String(i) + ": id"))
            continue;
        log.expectEqual(p->getName(128), juce::String(e.title), tag + "title");
        log.expectEqual(p->getLabel(), juce::String(e.units), tag + "units");
        log.expect(p->isAutomatable(), tag + "is automatable");
        log.expectEqual(p->getDefaultValue(), static_cast<float>(e.defaultNormalized), tag + "default");
        log.expectEqual(p->getValue(), static_cast<float>(e.defaultNormalized), tag + "starts at its default");
        // A stepCount of 0 marks a continuous parameter, e.g. Internal Queue Size's default
        // 0.047619047619047616 must show as "0.0476".
        if (e.stepCount == 0) {
            log.expect(!p->isDiscrete(), tag + "is continuous");
            // Continuous parameters show their normalized value with four decimals.
            log.expectEqual(p->getText(p->getDefaultValue(), 128), juce::String(e.defaultNormalized, 4),
                            tag + "text of the default");
            continue;
        }
        // JUCE counts states, not steps: Buffer Mode's stepCount of 4 expects getNumSteps() to
        // return 5.
        log.expectEqual(p->getNumSteps(), e.stepCount + 1, tag + "steps");
        log.expect(p->isDiscrete(), tag + "is discrete");
        juce::StringArray texts, values;
        // Entry k sits at k/stepCount, e.g. 0, 0.25, 0.5, 0.75, 1 for Buffer Mode; e.entries must
        // hold stepCount+1 items for this indexing.
        for (int k = 0; k <= e.stepCount; ++k) {
            const auto value = static_cast<float>(k) / static_cast<float>(e.stepCount);
            texts.add(p->getText(value, 128));
            values.add(juce::String(p->getValueForText(e.entries[static_cast<std::size_t>(k)]), 6));
        }
        juce::StringArray entries, positions;
        for (std::size_t k = 0; k < e.entries.size(); ++k) {
            entries.add(e.entries[k]);
            // Parsed values and positions are both printed with six decimals, so they compare as
            // text and float noise below that precision does not fail.
            positions.add(juce::String(static_cast<float>(k) / static_cast<float>(e.stepCount), 6));
        }
        // Joining each list with "|" puts the whole list in a single failure message.
        log.expectEqual(texts.joinIntoString("|"), entries.joinIntoString("|"), tag + "list entries");
        log.expectEqual(values.joinIntoString("|"), positions.joinIntoString("|"), tag + "entries parse back");
    }
}

} // namespace corvel::juce_peer
