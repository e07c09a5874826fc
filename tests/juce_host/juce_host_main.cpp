// Loads the plug-in bundle with JUCE's VST3 hosting and drives it as a JUCE-based DAW does:
// scan, create, inspect, process, save and restore. Exit code 0 when every check passed.
//
//   corvel_juce_host <path of CorvelDAWBridge.vst3>

#include "peer_checks.h"

int main(int argc, char* argv[])
{
    using namespace corvel::juce_peer;
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvel_juce_host <path of the .vst3 bundle folder>\n");
        return 2;
    }

    // JUCE's message thread (this one) and its hidden message window; needs a display.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    CheckLog log;
    {
        juce::VST3PluginFormat format;
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
        if (const auto description = findPluginDescription(format, bundle, log)) {
            if (auto plugin = createPlugin(format, *description, log)) {
                checkBusesAndLayouts(*plugin, log);
                checkParameters(*plugin, log);
                checkPassThrough(*plugin, log);
                checkStateRestore(format, *description, *plugin, log);
            }
        }
    }
    // Leaving the scope above released every instance; the module itself is unloaded
    // (ExitDll, FreeLibrary) when the JUCE runtime shuts down.
    std::printf("%d check(s) failed\n", log.failures());
    return log.failures() == 0 ? 0 : 1;
}
