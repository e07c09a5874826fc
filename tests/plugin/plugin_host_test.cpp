// The built bundle driven through the test host as a DAW drives it: module entry, factory,
// classes, parameters, state between processor and controller, and audio blocks.
#include "built_paths.h"
#include "class_ids.h"
#include "settings.h"
#include "test_streams.h"
#include "vst3_host.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using corvel::test::FakeStream;
using corvel::test::stateRecordBytes;
using corvel::vst3host::AudioBlock;
using corvel::vst3host::PluginInstance;
using corvel::vst3host::PluginModule;

namespace {

// Reads the whole file as bytes. A missing file gives an empty string, which the exact comparisons
// then reject.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 32 hex digits plus the terminator fill the 33-byte buffer.
std::string cidText(const FUID& id) {
    char8 text[33] = {};
    id.toString(text);
    return text;
}

class PluginHost : public ::testing::Test {
protected:
    // The bundle's module is loaded once for the whole suite and shared by every test; each test
    // makes its own PluginInstance from it.
    static void SetUpTestSuite() { module = new PluginModule(corvel::vst3host::moduleInBundle(corvel::test::pluginBundle())); }
    static void TearDownTestSuite() {
        delete module;
        module = nullptr;
    }
    static PluginModule* module;

    // The controller's saved state as raw bytes, for comparing with stateRecordBytes.
    std::vector<char> controllerState(IEditController* controller) {
        FakeStream stream;
        EXPECT_EQ(controller->getState(&stream), kResultOk);
        return stream.bytes;
    }
    // Feeds the controller a record with the same header value and version 1 that the expectations
    // use.
    tresult loadIntoController(IEditController* controller, const std::vector<std::uint32_t>& fields) {
        FakeStream stream;
        stream.bytes = stateRecordBytes(0x54565243u, 1, fields);
        return controller->setComponentState(&stream);
    }
};
PluginModule* PluginHost::module = nullptr;

TEST_F(PluginHost, FactoryIsSharedAndCounted) {
    // Calls the exported entry point directly to check that it returns the factory the module
    // already holds.
    auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*)()>(
        reinterpret_cast<void*>(GetProcAddress(module->handle(), "GetPluginFactory")));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module->factory());
    EXPECT_EQ(again->addRef(), 3u);  // the module's reference, this call's and the addRef
    // The two releases drop this call's reference and the extra addRef, leaving only the module's.
    again->release();
    again->release();

    PFactoryInfo info;
    ASSERT_EQ(module->factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Corvel");
    EXPECT_STREQ(info.url, CorvelRimo::kVendorUrl);
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST_F(PluginHost, ListsTheProcessorAndTheControllerClass) {
    const auto classes = module->classes();
    // Index 0 is the processor and index 1 the controller. A cardinality of 0x7FFFFFFF is the
    // SDK's many-instances value.
    ASSERT_EQ(classes.size(), 2u);
    const PClassInfo2& processor = classes[0];
    EXPECT_EQ(FUID::fromTUID(processor.cid), CorvelRimo::kProcessorClassId);
    EXPECT_STREQ(processor.category, "Audio Module Class");
    EXPECT_STREQ(processor.name, "Corvel DAW Bridge");
    EXPECT_STREQ(processor.subCategories, "Fx|OnlyRT");
    EXPECT_EQ(processor.cardinality, 0x7FFFFFFF);
    EXPECT_EQ(processor.classFlags, 0u);
    EXPECT_STREQ(processor.vendor, "");
    EXPECT_STREQ(processor.version, "0.13.2");
    EXPECT_STREQ(processor.sdkVersion, "VST 3.8.1");
    const PClassInfo2& controller = classes[1];
    EXPECT_EQ(FUID::fromTUID(controller.cid), CorvelRimo::kControllerClassId);
    EXPECT_STREQ(controller.category, "Component Controller Class");
    EXPECT_STREQ(controller.name, "Corvel DAW Bridge Controller");
    EXPECT_STREQ(controller.subCategories, "");
    EXPECT_EQ(controller.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(controller.sdkVersion, "VST 3.8.1");
    EXPECT_EQ(cidText(CorvelRimo::kProcessorClassId), "67D4B1E2F42A4B19B8A12ED131C09A73");
    EXPECT_EQ(cidText(CorvelRimo::kControllerClassId), "A74F03C66A8E4F629A1F47BCD6A4BE21");

    PClassInfoW wide;
    ASSERT_EQ(module->factory3()->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(corvel::vst3host::toUtf8(wide.name), "Corvel DAW Bridge");
    EXPECT_EQ(corvel::vst3host::toUtf8(wide.sdkVersion), "VST 3.8.1");
    PClassInfo basic;
    ASSERT_EQ(module->factory()->getClassInfo(1, &basic), kResultOk);
    EXPECT_STREQ(basic.name, "Corvel DAW Bridge Controller");
    // An index past the two classes is refused with kInvalidArgument.
    EXPECT_EQ(module->factory()->getClassInfo(2, &basic), kInvalidArgument);
}

TEST_F(PluginHost, CreatesClassesOnlyWithInterfacesTheyHave) {
    // create succeeds only when the class implements the requested interface; an unknown class id
    // also fails.
    EXPECT_TRUE(module->create<IComponent>(CorvelRimo::kProcessorClassId));
    EXPECT_TRUE(module->create<IAudioProcessor>(CorvelRimo::kProcessorClassId));
    EXPECT_FALSE(module->create<IEditController>(CorvelRimo::kProcessorClassId));
    EXPECT_TRUE(module->create<IEditController>(CorvelRimo::kControllerClassId));
    EXPECT_FALSE(module->create<IComponent>(CorvelRimo::kControllerClassId));
    const FUID unknown(1, 2, 3, 4);
    EXPECT_FALSE(module->create<IComponent>(unknown));
}

TEST_F(PluginHost, BundleFilesAgreeWithTheFactory) {
    const auto bundle = corvel::test::pluginBundle();
    // The file has no line end after its last line.
    EXPECT_EQ(readFile(bundle / "desktop.ini"), "[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0");

    const std::string icon = readFile(bundle / "PlugIn.ico");
    // The 6 header bytes and seven 16-byte directory entries must all be present before the
    // entries are read.
    ASSERT_GE(icon.size(), 6u + 7 * 16);
    EXPECT_EQ(icon.substr(0, 6), std::string("\0\0\1\0\7\0", 6));
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    for (int i = 0; i < 7; ++i) {
        const auto* entry = reinterpret_cast<const unsigned char*>(icon.data() + 6 + 16 * i);
        // In an icon directory entry, a width byte of 0 stands for 256.
        EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]);
        std::uint32_t offset = 0;
        // Bytes 12 to 15 of an entry hold the image's offset in the file, and each image there
        // starts with the PNG signature.
        std::memcpy(&offset, entry + 12, 4);
        EXPECT_EQ(icon.substr(offset, 4), "\x89PNG");
    }

    const std::string json = readFile(bundle / "Contents" / "Resources" / "moduleinfo.json");
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');  // no line end after the final brace
    // Every LF must follow a CR.
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '\n') {
            ASSERT_TRUE(i > 0 && json[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    // The class facts, in order, as the factory reports them.
    std::vector<std::string> expected = {"\"Name\": \"CorvelDAWBridge\",", "\"Version\": \"0.13.2\","};
    expected.push_back(std::string("\"URL\": \"") + CorvelRimo::kVendorUrl + "\",");
    for (const PClassInfo2& info : module->classes()) {
        expected.push_back("\"CID\": \"" + cidText(FUID::fromTUID(info.cid)) + "\",");
        expected.push_back(std::string("\"Category\": \"") + info.category + "\",");
        expected.push_back(std::string("\"Name\": \"") + info.name + "\",");
        expected.push_back(std::string("\"Version\": \"") + info.version + "\",");
        expected.push_back(std::string("\"SDKVersion\": \"") + info.sdkVersion + "\",");
        expected.push_back("\"Cardinality\": " + std::to_string(info.cardinality) + ",");
    }
    size_t at = 0;
    for (const std::string& line : expected) {
        // Each search starts at the end of the previous match, so the lines are only found in this
        // order.
        const size_t found = json.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + line.size();
    }
    // Subcategories are written as a list, one per CRLF line, each followed by a comma.
    EXPECT_NE(json.find("\"Sub Categories\": [\r\n        \"Fx\",\r\n        \"OnlyRT\",\r\n      ],"), std::string::npos);
}

// The two text files of the bundle, byte for byte: the UI description with LF line ends
// and a final LF, the module information with CRLF line ends and none after the final brace.
TEST_F(PluginHost, BundleTextFilesHoldExactlyTheirExpectedText) {
    const std::string uidesc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<vstgui-ui-description version=\"1\">\n"
        "    <template background-color=\"~ BlackCColor\" class=\"CViewContainer\" mouse-enabled=\"true\" "
        "name=\"Editor\" origin=\"0, 0\" size=\"1260, 760\" transparent=\"false\">\n"
        "        <view autosize=\"left right top bottom \" class=\"CView\" custom-view-name=\"CorvelMainView\" "
        "mouse-enabled=\"true\" origin=\"0, 0\" size=\"1260, 760\" transparent=\"false\"/>\n"
        "    </template>\n"
        "</vstgui-ui-description>\n";
    const std::vector<std::string> moduleInfoLines = {
        "{",
        "  \"Name\": \"CorvelDAWBridge\",",
        "  \"Version\": \"0.13.2\",",
        "  \"Factory Info\": {",
        "    \"Vendor\": \"Corvel\",",
        "    \"URL\": \"https://corvel.example\",",
        "    \"E-Mail\": \"\",",
        "    \"Flags\": {",
        "      \"Unicode\": true,",
        "      \"Classes Discardable\": false,",
        "      \"Component Non Discardable\": false,",
        "    },",
        "  },",
        "  \"Classes\": [",
        "    {",
        "      \"CID\": \"67D4B1E2F42A4B19B8A12ED131C09A73\",",
        "      \"Category\": \"Audio Module Class\",",
        "      \"Name\": \"Corvel DAW Bridge\",",
        "      \"Vendor\": \"Corvel\",",
        "      \"Version\": \"0.13.2\",",
        "      \"SDKVersion\": \"VST 3.8.1\",",
        "      \"Sub Categories\": [",
        "        \"Fx\",",
        "        \"OnlyRT\",",
        "      ],",
        "      \"Class Flags\": 0,",
        "      \"Cardinality\": 2147483647,",
        "      \"Snapshots\": [",
        "      ],",
        "    },",
        "    {",
        "      \"CID\": \"A74F03C66A8E4F629A1F47BCD6A4BE21\",",
        "      \"Category\": \"Component Controller Class\",",
        "      \"Name\": \"Corvel DAW Bridge Controller\",",
        "      \"Vendor\": \"Corvel\",",
        "      \"Version\": \"0.13.2\",",
        "      \"SDKVersion\": \"VST 3.8.1\",",
        "      \"Class Flags\": 0,",
        "      \"Cardinality\": 2147483647,",
        "      \"Snapshots\": [",
        "      ],",
        "    },",
        "  ],",
        "}",
    };
    std::string moduleInfo;
    for (const std::string& line : moduleInfoLines) {
        moduleInfo += (moduleInfo.empty() ? "" : "\r\n") + line;
    }
    const auto resources = corvel::test::pluginBundle() / "Contents" / "Resources";
    EXPECT_EQ(readFile(resources / "corvel.uidesc"), uidesc);
    EXPECT_EQ(readFile(resources / "moduleinfo.json"), moduleInfo);
}

TEST_F(PluginHost, ControllerDeclaresTheSevenParameters) {
    PluginInstance plugin(*module);
    IEditController* controller = plugin.controller();
    struct Expected {
        ParamID id;
        const char* title;
        const char* units;
        int32 steps;
        int32 flags;
        double defaultValue;
    };
    // Flags 9 mark automatable list parameters and flags 1 automatable plain ones (kCanAutomate 1,
    // kIsList 8); steps are the list size minus one. The defaults fit the default record {0, 256,
    // 128, 128, 4, 0, 48000}: (256 − 64) / 4032 = 0.047619…, (128 − 64) / 4032 = 0.015873…, 4 / 30
    // = 0.1333…, and 48 kHz is entry 1 of 7, giving 1/6.
    const Expected table[] = {
        {100, "Buffer Mode", "", 4, 9, 0.0},
        {101, "Internal Queue Size", "frames", 0, 1, 0.047619047619047616},
        {102, "Tap Buffer Frames", "frames", 0, 1, 0.015873015873015872},
        {103, "WDM Send Chunk", "frames", 0, 1, 0.0967741935483871},
        {104, "Jitter Protection", "ms", 0, 1, 0.13333333333333333},
        {105, "Sample Rate Mode", "", 1, 9, 0.0},
        {106, "Manual Source Rate", "", 6, 9, 0.16666666666666666},
    };
    // Parameters are listed in id order, so index i matches row i of the table.
    ASSERT_EQ(controller->getParameterCount(), 7);
    for (int32 i = 0; i < 7; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, table[i].id);
        EXPECT_EQ(corvel::vst3host::toUtf8(info.title), table[i].title);
        EXPECT_EQ(corvel::vst3host::toUtf8(info.units), table[i].units);
        EXPECT_EQ(corvel::vst3host::toUtf8(info.shortTitle), "");
        EXPECT_EQ(info.stepCount, table[i].steps) << table[i].title;
        EXPECT_EQ(info.flags, table[i].flags) << table[i].title;
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.defaultNormalizedValue, table[i].defaultValue) << table[i].title;
        EXPECT_EQ(controller->getParamNormalized(info.id), table[i].defaultValue) << table[i].title;
    }
    String128 text;
    // 0.25 on a five-entry list picks entry 1. 1.0 picks the last entry of each list.
    ASSERT_EQ(controller->getParamStringByValue(100, 0.25, text), kResultOk);
    EXPECT_EQ(corvel::vst3host::toUtf8(text), "Ultra Low");
    ASSERT_EQ(controller->getParamStringByValue(106, 1.0, text), kResultOk);
    EXPECT_EQ(corvel::vst3host::toUtf8(text), "384 kHz");
    ASSERT_EQ(controller->getParamStringByValue(105, 1.0, text), kResultOk);
    EXPECT_EQ(corvel::vst3host::toUtf8(text), "Manual");
    EXPECT_EQ(controller->initialize(nullptr), kResultFalse);  // already initialized
}

TEST_F(PluginHost, NormalizedValuesAreClampedOnTheControllerToo) {
    PluginInstance plugin(*module);
    IEditController* controller = plugin.controller();
    controller->setParamNormalized(101, std::numeric_limits<double>::quiet_NaN());
    // NaN is stored as 0.
    EXPECT_EQ(controller->getParamNormalized(101), 0.0);
    controller->setParamNormalized(106, 7.0);
    EXPECT_EQ(controller->getParamNormalized(106), 1.0);
    controller->setParamNormalized(100, -1.0);
    EXPECT_EQ(controller->getParamNormalized(100), 0.0);
    // The clamped values reach the saved record: 0 on 101 is 64 frames, and 1 on 106 is the last
    // rate, 384000.
    EXPECT_EQ(controllerState(controller), stateRecordBytes(0x54565243u, 1, {0, 64, 128, 128, 4, 0, 384000}));

    // Values a host asks to print, convert or parse are clamped the same way: a list never
    // looks up an entry outside its range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Text {
        ParamID id;
        double value;
        const char* text;
    };
    // List parameters map the clamped value to an entry, so -0.5 and NaN give the first entry and
    // 3.0 the last. Numeric parameters print the clamped normalized value with four decimals.
    const Text texts[] = {
        {100, -0.5, "Auto"},    {100, nan, "Auto"},     {100, 3.0, "Custom"},
        {106, nan, "44.1 kHz"}, {105, -1.0, "Auto"},    {101, nan, "0.0000"},
        {101, 2.0, "1.0000"},
    };
    for (const Text& t : texts) {
        String128 text{};
        ASSERT_EQ(controller->getParamStringByValue(t.id, t.value, text), kResultOk) << t.id << " " << t.value;
        EXPECT_EQ(corvel::vst3host::toUtf8(text), t.text) << t.id << " " << t.value;
    }
    // Out-of-range normalized values give plain value 0.
    EXPECT_EQ(controller->normalizedParamToPlain(106, nan), 0.0);
    EXPECT_EQ(controller->normalizedParamToPlain(100, -2.0), 0.0);
    String128 typed{};
    UString(typed, str16BufferSize(String128)).fromAscii("7");
    ParamValue parsed = 0.5;
    // The typed "7" is read as a normalized number and clamped to 1.0.
    ASSERT_EQ(controller->getParamValueByString(101, typed, parsed), kResultOk);
    EXPECT_EQ(parsed, 1.0);
}

// A host that parses a typed text learns when it held no value: the value stays and the
// answer is kResultFalse, not a success that changed nothing.
TEST_F(PluginHost, TextsWithoutAValueAreRefused) {
    PluginInstance plugin(*module);
    IEditController* controller = plugin.controller();
    struct Case {
        ParamID id;
        const char* text;
        tresult result;
        double value;  // what the parse gives, or the untouched 0.5 on refusal
    };
    // Numeric parameters read a leading number, skipping leading spaces and ignoring trailing
    // text, and clamp it; "nan" is accepted as 0. List parameters need an entry's exact text, so
    // "Safe" gives entry 3 of 5, which is 0.75, while "safe" is refused.
    const Case cases[] = {
        {101, "abc", kResultFalse, 0.5}, {102, "Auto", kResultFalse, 0.5}, {103, "-", kResultFalse, 0.5},
        {104, "", kResultFalse, 0.5},    {101, "   ", kResultFalse, 0.5},  {104, "0.25", kResultTrue, 0.25},
        {103, " 0.5 frames", kResultTrue, 0.5}, {102, "-3", kResultTrue, 0.0}, {101, "nan", kResultTrue, 0.0},
        {100, "Safe", kResultTrue, 0.75}, {100, "safe", kResultFalse, 0.5}, {106, "96 kHz", kResultTrue, 0.5},
        {105, "", kResultFalse, 0.5},
    };
    for (const Case& c : cases) {
        String128 typed{};
        UString(typed, str16BufferSize(String128)).fromAscii(c.text);
        ParamValue parsed = 0.5;
        EXPECT_EQ(controller->getParamValueByString(c.id, typed, parsed), c.result) << c.id << " \"" << c.text << "\"";
        EXPECT_EQ(parsed, c.value) << c.id << " \"" << c.text << "\"";
    }
}

TEST_F(PluginHost, PlainValuesBecomeNormalizedValuesWithinZeroAndOne) {
    PluginInstance plugin(*module);
    IEditController* controller = plugin.controller();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ParamID id;
        double plain;
        double normalized;
    };
    // For numeric parameters the plain value is the normalized one clamped to [0, 1]. For lists it
    // is the entry index divided by the step count, then clamped: 3 on 106's six steps gives 0.5,
    // and 2 on 100's four steps gives 0.5.
    const Case cases[] = {
        {104, 1e9, 1.0}, {104, nan, 0.0},  {101, -0.25, 0.0}, {102, 0.25, 0.25}, {103, 1.0, 1.0},
        {106, -3.0, 0.0}, {106, 3.0, 0.5}, {106, 60.0, 1.0},  {106, nan, 0.0},   {100, 2.0, 0.5},
        {100, -1.0, 0.0}, {105, 5.0, 1.0}, {105, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controller->plainParamToNormalized(c.id, c.plain), c.normalized) << c.id << " " << c.plain;
    }
}

TEST_F(PluginHost, ControllerShowsAndSavesTheRecordItIsGiven) {
    PluginInstance plugin(*module);
    IEditController* controller = plugin.controller();
    // A fresh controller saves the default record.
    EXPECT_EQ(controllerState(controller), stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 0, 48000}));

    ASSERT_EQ(loadIntoController(controller, {0, 100, 128, 128, 4, 0, 48000}), kResultOk);
    // 100 frames are shown as (100 − 64) / 4032 but saved as 96, the nearest multiple of 32.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(101), 36.0 / 4032.0);
    EXPECT_EQ(controllerState(controller), stateRecordBytes(0x54565243u, 1, {0, 96, 128, 128, 4, 0, 48000}));

    ASSERT_EQ(loadIntoController(controller, {0, 256, 128, 128, 4, 1, 46050}), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(106), 0.0);  // "44.1 kHz": ties go to the lower rate
    ASSERT_EQ(loadIntoController(controller, {0, 256, 128, 128, 4, 1, 22050}), kResultOk);
    // 22050 lies below every entry of the rate list, so it is saved as the nearest one, 44100.
    EXPECT_EQ(controllerState(controller), stateRecordBytes(0x54565243u, 1, {0, 256, 128, 128, 4, 1, 44100}));

    // Tap buffer frames above 2048 survive; 3000 comes back as the nearest multiple of 32.
    ASSERT_EQ(loadIntoController(controller, {0, 256, 3000, 128, 4, 0, 48000}), kResultOk);
    // 3000 is shown unrounded as (3000 − 64) / 4032 and saved as 3008, because 3000 / 32 = 93.75
    // rounds to 94.
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(102), 2936.0 / 4032.0);
    EXPECT_EQ(controllerState(controller), stateRecordBytes(0x54565243u, 1, {0, 256, 3008, 128, 4, 0, 48000}));

    FakeStream tooShort;
    tooShort.bytes.assign(20, 'x');
    // The 20-byte stream is refused, and the value shown before it stays unchanged.
    EXPECT_EQ(controller->setComponentState(&tooShort), kResultFalse);
    EXPECT_EQ(controller->setState(nullptr), kResultFalse);
    EXPECT_EQ(controller->getState(nullptr), kResultFalse);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(102), 2936.0 / 4032.0);

    controller->setParamNormalized(105, 0.5);
    // Byte 28 of the saved record follows parameter 105. With one step, 0.5 rounds up to entry 1
    // and 0.49 rounds down to entry 0.
    EXPECT_EQ(controllerState(controller)[28], 1);
    controller->setParamNormalized(105, 0.49);
    EXPECT_EQ(controllerState(controller)[28], 0);

    // The controller's own state is the same record, read the same way.
    FakeStream own;
    own.bytes = stateRecordBytes(0x54565243u, 1, {2, 512, 4096, 64, 30, 1, 192000});
    // Values off the defaults in every field come back byte for byte.
    ASSERT_EQ(controller->setState(&own), kResultOk);
    EXPECT_EQ(controllerState(controller), own.bytes);
}

TEST_F(PluginHost, AutomatedSettingsTravelFromProcessorToControllerAndASecondInstance) {
    std::vector<char> saved;
    {
        PluginInstance plugin(*module);
        plugin.start(48000, 512, kSample64, kOffline);
        corvel::vst3host::ParameterChanges changes;
        // All changes sit at sample offset 0 of the single block.
        changes.add(100, 0, 0.75);   // Safe
        changes.add(102, 0, 1.0);    // 4096 frames
        changes.add(104, 0, 0.5);    // 15 ms
        changes.add(105, 0, 1.0);    // Manual
        changes.add(106, 0, 0.5);    // 96 kHz
        AudioBlock<double> block(2, 2, 256);
        for (int32 i = 0; i < 256; ++i) {
            block.input(0)[i] = 0.001 * i;
            block.input(1)[i] = -0.002 * i;
        }
        ASSERT_EQ(plugin.processor()->process(block.data(&changes)), kResultOk);
        // The block passes through unchanged on both channels.
        EXPECT_EQ(std::memcmp(block.input(0), block.output(0), 256 * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(block.input(1), block.output(1), 256 * sizeof(double)), 0);
        saved = plugin.componentState();
        // The processor saves the automated values as settings: Safe is entry 3, 1.0 on 102 is
        // 4096 frames, 0.5 on 104 is 15 ms, and the manual rate is 96000.
        EXPECT_EQ(saved, stateRecordBytes(0x54565243u, 1, {3, 256, 4096, 128, 15, 1, 96000}));
        // Copies the processor's record into the controller, whose own saved state must then be
        // the same bytes.
        ASSERT_EQ(plugin.syncControllerFromComponent(), kResultOk);
        EXPECT_EQ(controllerState(plugin.controller()), saved);
    }
    PluginInstance second(*module);
    // A new instance given the saved record shows the same values and saves the same record.
    ASSERT_EQ(second.setComponentState(saved), kResultOk);
    ASSERT_EQ(second.syncControllerFromComponent(), kResultOk);
    EXPECT_EQ(second.componentState(), saved);
    EXPECT_EQ(second.controller()->getParamNormalized(100), 0.75);
    EXPECT_EQ(second.controller()->getParamNormalized(106), 0.5);
}

TEST_F(PluginHost, ProcessesInPlaceAndIn64BitInRealTime) {
    PluginInstance plugin(*module);
    plugin.start(44100, 1024, kSample64, kRealtime);
    AudioBlock<double> block(2, 2, 1024);
    for (int32 i = 0; i < 1024; ++i) {
        block.input(0)[i] = std::sin(i * 0.01) * 0.3;
        block.input(1)[i] = std::cos(i * 0.01) * 0.3;
    }
    ProcessData& data = block.data();
    ASSERT_EQ(plugin.processor()->process(data), kResultOk);
    // Output equals input for the 64-bit real-time block as well.
    EXPECT_EQ(std::memcmp(block.input(1), block.output(1), 1024 * sizeof(double)), 0);
    // In place: the host hands the same buffers for input and output.
    block.outputBus().channelBuffers64 = block.inputBus().channelBuffers64;
    ASSERT_EQ(plugin.processor()->process(data), kResultOk);
    // After processing in place, the shared buffer still holds the original samples.
    EXPECT_EQ(block.input(0)[100], std::sin(100 * 0.01) * 0.3);
    plugin.stop();
}

}  // namespace
