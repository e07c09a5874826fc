// corvel-obs.dll loaded into the stand-in host the way OBS loads it: what it exports
// and imports, what it registers, its texts in every locale, and its data files.
#include "import_table.h"
#include "obs_host.h"
#include "obs_standin.h"
#include "standin_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using namespace corvel::obstest;

// These must match the locale files byte for byte; the data-file test below compares against them.
constexpr char kEnglishDescription[] = "Direct DAW audio source for OBS using local user-mode shared memory.";
// The literal is split right after an escape because a \x escape takes in every following hex
// digit, so the next letters would otherwise join it.
constexpr char kGermanDescription[] = "Direkte DAW-Audioquelle f\xC3\xBCr OBS \xC3\xBC" "ber lokalen Shared Memory im User-Mode.";
constexpr char kPolishDescription[] =
    "Bezpo\xC5\x9Brednie \xC5\xBAr\xC3\xB3" "d\xC5\x82o audio z DAW do OBS przez lokaln\xC4\x85 pami\xC4\x99\xC4\x87 wsp\xC3\xB3\xC5\x82" "dzielon\xC4\x85 w trybie user-mode.";

// Walks the loaded image's headers: the DOS header's e_lfanew leads to the 64-bit NT headers,
// whose data directory holds RVAs relative to the module base.
const IMAGE_DATA_DIRECTORY& directory(HMODULE module, int index) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
}

// Only named exports are collected; an image with an empty export directory gives an empty set.
std::set<std::string> exportedNames(HMODULE module) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(module);
    const auto& dir = directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    std::set<std::string> names;
    if (dir.Size == 0) {
        return names;
    }
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
    }
    return names;
}

std::set<std::string> importedNames(HMODULE module, const char* dllName) {
    std::set<std::string> names;
    forEachImport(module, dllName, [&](const std::string& name, void**) {
        // An ordinal import fails this check and also adds an empty name, so the set comparison
        // fails too.
        EXPECT_FALSE(name.empty()) << "import by ordinal";
        names.insert(name);
    });
    return names;
}

class ModuleTest : public ::testing::Test {
protected:
    void open(const char* locale, const std::filesystem::path& dataDir = testModuleDataDir()) {
        std::string error;
        ASSERT_TRUE(host.open(testModulePath(), dataDir, locale, error)) << error;
    }

    ObsHost host;
};

// Both lists are compared as whole sets, so adding or dropping any export or any obs.dll import
// fails the test.
TEST_F(ModuleTest, ExportsTheTenModuleFunctionsAndImportsOnlyWhatTheStandInProvides) {
    open("en-US");
    const std::set<std::string> exports = {
        "obs_module_set_pointer", "obs_module_ver",         "obs_module_load",        "obs_module_unload",
        "obs_module_set_locale",  "obs_module_free_locale", "obs_module_get_string",  "obs_module_name",
        "obs_module_description", "obs_module_author"};
    EXPECT_EQ(exportedNames(host.module()), exports);
    const std::set<std::string> imports = {"blog",
                                           "obs_get_audio_info",
                                           "obs_module_load_locale",
                                           "obs_register_source_s",
                                           "obs_source_output_audio",
                                           "os_gettime_ns",
                                           "text_lookup_destroy",
                                           "text_lookup_getstr"};
    EXPECT_EQ(importedNames(host.module(), "obs.dll"), imports);
    // The libobs of the headers it is built against (29.0.2 with Debian's): every OBS from 29
    // on accepts it, and the structures it registers are of that version.
    EXPECT_EQ(host.moduleVersion(), static_cast<std::uint32_t>(LIBOBS_API_VER));
}

// Setup installs only into OBS 32 and later, but the module itself loads in every OBS from 29
// on; each version loads it by its own rule.
TEST(ModuleLoading, EveryObsVersionLoadsTheModuleAndGetsItsSource) {
    // Versions below 32 load any module, and from 32.0.4 on the module's reported version is never
    // newer than the host, so each of them loads it.
    const std::uint32_t versions[] = {obsVersion(29, 0, 2), obsVersion(30, 2, 3), obsVersion(31, 1, 2),
                                      obsVersion(32, 0, 4), obsVersion(32, 1, 0), obsVersion(32, 2, 2),
                                      obsVersion(33, 0, 0)};
    for (const std::uint32_t version : versions) {
        SCOPED_TRACE("OBS " + obsVersionText(version));
        // The log is cleared per version and each host is destroyed at the end of its iteration,
        // so a count of one means exactly one registration per load.
        corvel_standin_clear_log();
        ObsHost host(version);
        std::string error;
        ASSERT_TRUE(host.open(testModulePath(), testModuleDataDir(), "en-US", error)) << error;
        EXPECT_STREQ(host.sourceInfo().id, "corvel_daw_audio_shm");
        // The size the module passed to registration must equal this host's own compiled structure
        // size.
        EXPECT_EQ(host.registeredSize(), sizeof(obs_source_info));
        EXPECT_STREQ(host.sourceName(), "Corvel DAW Audio");
        EXPECT_EQ(logCount("[Corvel OBS Bridge] registered source id: corvel_daw_audio_shm"), 1u);
    }
}

// What the module did before it reported its headers' version: built against 32.2.2, it is
// refused by 32.0 and 32.1, with the loader's line, and never asked to load.
TEST(ModuleLoading, AModuleReportingANewerLibobsIsRefusedFrom32OnWithALogLine) {
    const std::filesystem::path newer = testModulePath().parent_path() / L"newer-libobs-module.dll";
    struct Case {
        std::uint32_t version;
        bool loads;
    };
    // Traced against module 32.2.2: 29.0.2 and 31.1.2 predate the check. 32.0.4 and 32.1.0 have an
    // older major.minor than 32.2 and refuse. 32.2.0 counts as equal because patch is ignored, and
    // 33.0.0 is newer.
    const Case cases[] = {{obsVersion(29, 0, 2), true},  {obsVersion(31, 1, 2), true}, {obsVersion(32, 0, 4), false},
                          {obsVersion(32, 1, 0), false}, {obsVersion(32, 2, 0), true}, {obsVersion(33, 0, 0), true}};
    for (const Case& c : cases) {
        const std::string version = obsVersionText(c.version);
        SCOPED_TRACE("OBS " + version);
        corvel_standin_clear_log();
        ObsHost host(c.version);
        std::string error;
        EXPECT_EQ(host.open(newer, testModuleDataDir(), "en-US", error), c.loads) << error;
        const std::vector<LogRecord> log = recordedLog();
        // There is exactly one line either way: refusal happens before load, so the warning and
        // the module's own line never both appear.
        ASSERT_EQ(log.size(), 1u);
        if (c.loads) {
            EXPECT_EQ(log[0].text, "newer libobs module loaded");
        } else {
            EXPECT_EQ(log[0].level, LOG_WARNING);
            EXPECT_EQ(log[0].text, "Module 'newer-libobs-module.dll' was compiled with a newer libobs (32.2.2) than this "
                                   "OBS Studio (" + version + ") and is not loaded");
        }
    }
}

TEST_F(ModuleTest, RegistersOneAudioInputSourceWithTheCompiledStructureSize) {
    // The log is cleared before opening so it holds only what open writes.
    corvel_standin_clear_log();
    open("en-US");
    const obs_source_info& info = host.sourceInfo();
    EXPECT_EQ(host.registeredSize(), sizeof(obs_source_info));
    EXPECT_STREQ(info.id, "corvel_daw_audio_shm");
    EXPECT_EQ(info.type, OBS_SOURCE_TYPE_INPUT);
    EXPECT_EQ(info.output_flags, static_cast<uint32_t>(OBS_SOURCE_AUDIO));
    EXPECT_EQ(info.icon_type, OBS_ICON_TYPE_AUDIO_INPUT);
    ASSERT_NE(info.get_name, nullptr);
    ASSERT_NE(info.create, nullptr);
    ASSERT_NE(info.destroy, nullptr);

    // Nothing else is set: no video, properties, defaults, update or activation callbacks.
    obs_source_info rest = info;
    // Blanking the checked fields and comparing with a value-initialized structure makes any other
    // field set by the module fail the test.
    rest.id = nullptr;
    rest.type = obs_source_type{};
    rest.output_flags = 0;
    rest.icon_type = obs_icon_type{};
    rest.get_name = nullptr;
    rest.create = nullptr;
    rest.destroy = nullptr;
    const obs_source_info zero{};
    EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);

    host.destroySource(nullptr);  // does nothing

    // Two lines means load logs nothing beyond these.
    const std::vector<LogRecord> log = recordedLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, LOG_INFO);
    EXPECT_EQ(log[0].text, "[Corvel OBS Bridge] loading native OBS audio source");
    EXPECT_EQ(log[1].level, LOG_INFO);
    EXPECT_EQ(log[1].text, "[Corvel OBS Bridge] registered source id: corvel_daw_audio_shm");
    host.close();
    // close runs the module's unload export, which writes this line.
    EXPECT_EQ(logCount("[Corvel OBS Bridge] module unloaded"), 1u);
}

TEST_F(ModuleTest, TextsFollowTheLocaleAndFallBackToEnglishThenToTheKeys) {
    struct Case {
        const char* locale;
        const char* description;
    };
    // fr-FR has no locale file among the data files, so its description falls back to English.
    const Case cases[] = {
        {"en-US", kEnglishDescription},
        {"de-DE", kGermanDescription},
        {"pl-PL", kPolishDescription},
        {"fr-FR", kEnglishDescription},
    };
    // There is one open, then each locale is switched on the same host through the module's
    // set_locale export.
    open("en-US");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        host.setLocale(c.locale);
        // The name and source name are the same in every locale file, so they do not change with
        // the locale.
        EXPECT_STREQ(host.moduleName(), "Corvel OBS Bridge");
        EXPECT_STREQ(host.moduleDescription(), c.description);
        EXPECT_STREQ(host.sourceName(), "Corvel DAW Audio");
        const char* text = nullptr;
        EXPECT_TRUE(host.moduleString("SourceName", &text));
        EXPECT_STREQ(text, "Corvel DAW Audio");
        EXPECT_FALSE(host.moduleString("NoSuchKey", &text));
    }
    EXPECT_STREQ(host.moduleAuthor(), "Corvel");
    // Each new locale replaces the lookup; freeing the locale drops the last one.
    EXPECT_EQ(corvel_standin_live_lookups(), 1u);
    host.close();
    EXPECT_EQ(corvel_standin_live_lookups(), 0u);

    // Without a lookup every text is its key.
    open("de-DE", testModuleDataDir() / L"missing");
    // The data directory does not exist, so no lookup loads and each getter returns the key it
    // asks for, which shows the key behind each text.
    EXPECT_STREQ(host.moduleName(), "PluginName");
    EXPECT_STREQ(host.moduleDescription(), "PluginDescription");
    EXPECT_STREQ(host.sourceName(), "SourceName");
}

// Binary mode keeps CRLF line ends as they are; a file that cannot be opened reads as an empty
// string and fails the comparison.
std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The files OBS and Setup pick up, byte for byte: UTF-8 without BOM, LF for the locale
// files, CRLF for the JSON description, a line end after the last line.
TEST(ModuleDataFiles, AreByteExact) {
    const std::filesystem::path data = testModuleDataDir();
    const std::pair<const wchar_t*, const char*> locales[] = {
        {L"en-US.ini", kEnglishDescription}, {L"de-DE.ini", kGermanDescription}, {L"pl-PL.ini", kPolishDescription}};
    // The three locale files differ only in the description line.
    for (const auto& [file, description] : locales) {
        EXPECT_EQ(readBytes(data / L"locale" / file), std::string("PluginName=\"Corvel OBS Bridge\"\n") +
                                                          "PluginDescription=\"" + description + "\"\n" +
                                                          "SourceName=\"Corvel DAW Audio\"\n");
    }
    // The JSON must repeat the source id and display names that the module registers and its
    // locale files give.
    EXPECT_EQ(readBytes(data / L"corvel-plugin-info.json"),
              "{\r\n"
              "  \"name\": \"corvel-obs\",\r\n"
              "  \"display_name\": \"Corvel OBS Bridge\",\r\n"
              "  \"version\": \"0.12.3\",\r\n"
              "  \"obs_source_id\": \"corvel_daw_audio_shm\",\r\n"
              "  \"source_display_name\": \"Corvel DAW Audio\",\r\n"
              "  \"transport\": \"user-mode shared memory\",\r\n"
              "  \"kernel_driver_required\": false\r\n"
              "}\r\n");
}

}  // namespace
