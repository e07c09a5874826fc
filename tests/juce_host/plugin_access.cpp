/*
 * Reaches behind JUCE's wrapper: the plug-in's VST3 component through the extensions visitor, and
 * a hosted parameter by its numeric VST3 id.
 */
#include "peer_checks.h"

namespace corvel::juce_peer {

Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        // Called only for a VST3 instance; otherwise component stays null.
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.component;
}

juce::AudioPluginInstance::HostedParameter* parameterById(juce::AudioPluginInstance& plugin, std::uint32_t id)
{
    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* p = plugin.getHostedParameter(i); p != nullptr && p->getParameterID() == juce::String(id))
            return p;
    return nullptr;
}

} // namespace corvel::juce_peer
