// The install manifest's rows (group, relative path) in install order.
#pragma once

namespace corvel::setup::test {

// 34 rows of group name and a path relative to that group's root, written with forward slashes.
// The same relative paths recur: the plug-in info and three locale files appear under three
// groups, so only the pair identifies a row. Each group's rows are contiguous, but the order is
// not a path sort: in one group the .dll comes first, in the others last, and desktop.ini precedes
// PlugIn.ico, so a test compared against this table depends on its row order.
inline constexpr const char* kManifestRows[34][2] = {
    {"vst", "CorvelDAWBridge.vst3/Contents/Resources/corvel.uidesc"},
    {"vst", "CorvelDAWBridge.vst3/Contents/Resources/moduleinfo.json"},
    {"vst", "CorvelDAWBridge.vst3/Contents/Resources/quennel_business_skin_reference.png"},
    {"vst", "CorvelDAWBridge.vst3/Contents/x86_64-win/CorvelDAWBridge.vst3"},
    {"vst", "CorvelDAWBridge.vst3/desktop.ini"},
    {"vst", "CorvelDAWBridge.vst3/PlugIn.ico"},
    {"obs3233", "corvel-obs/bin/64bit/corvel-obs.dll"},
    {"obs3233", "corvel-obs/data/corvel-plugin-info.json"},
    {"obs3233", "corvel-obs/data/locale/de-DE.ini"},
    {"obs3233", "corvel-obs/data/locale/en-US.ini"},
    {"obs3233", "corvel-obs/data/locale/pl-PL.ini"},
    {"obs34", "corvel-obs/data/corvel-plugin-info.json"},
    {"obs34", "corvel-obs/data/locale/de-DE.ini"},
    {"obs34", "corvel-obs/data/locale/en-US.ini"},
    {"obs34", "corvel-obs/data/locale/pl-PL.ini"},
    {"obs34", "corvel-obs/corvel-obs.dll"},
    {"obs32legacy", "data/obs-plugins/corvel-obs/corvel-plugin-info.json"},
    {"obs32legacy", "data/obs-plugins/corvel-obs/locale/de-DE.ini"},
    {"obs32legacy", "data/obs-plugins/corvel-obs/locale/en-US.ini"},
    {"obs32legacy", "data/obs-plugins/corvel-obs/locale/pl-PL.ini"},
    {"obs32legacy", "obs-plugins/64bit/corvel-obs.dll"},
    {"support", "Tandrel.ico"},
    {"support", "Tandrel_AUDYT_PRAW_AUTORSKICH_PL.md"},
    {"support", "Tandrel_DOKUMENTACJA_POWSTANIA_PL.md"},
    {"support", "Tandrel_OBS_0.12.3_GPL_Source.zip"},
    {"support", "licenses/EXPAT_2_1_1_MIT.txt"},
    {"support", "licenses/MINIZ_MIT.txt"},
    {"support", "licenses/OBS_GPL2.txt"},
    {"support", "licenses/PROTOCOL_MIT.txt"},
    {"support", "licenses/SIMDE_LICENSE.txt"},
    {"support", "licenses/VST3_SDK_MIT.txt"},
    {"support", "licenses/VSTGUI_BSD3.txt"},
    {"support", "README_USER_EN.txt"},
    {"support", "THIRD_PARTY_NOTICES_PL.md"},
};

}  // namespace corvel::setup::test
