// The manifest the build embedded: its rows, and every row's size and bytes against the file
// the build took it from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install_plan.h"
#include "manifest_rows.h"
#include "obs_candidate.h"
#include "payload.h"
#include "test_support.h"

namespace corvel::setup {
namespace {

// One row per manifest entry, in manifest order, from payload_sources.inc. relativePath must match
// the manifest row at the same index.
struct SourceRow {
    const char* group;
    const char* relativePath;
    const char* source;  // host path of the file the row was made from
};

const SourceRow kSources[] = {
#include "payload_sources.inc"
};

// Prefixes the host path with Z:, so /a/b becomes Z:/a/b. This relies on Z: reaching the host's
// root folder, as the GPL-2 read below does too.
fs::path SourceFile(const SourceRow& row) {
    return fs::path(L"Z:" + WideFromUtf8(row.source));
}

bool IsStandIn(const SourceRow& row) {
    return std::string(row.source).find("/standins/") != std::string::npos;
}

// The embedded manifest, the kManifestRows table and the source list must agree row by row, so
// that the byte checks below compare each entry with the file it came from.
TEST(EmbeddedPayload, RowsInInstallOrder) {
    const PayloadManifest& manifest = EmbeddedPayloadManifest();
    ASSERT_EQ(manifest.count, 34u);
    ASSERT_EQ(std::size(kSources), 34u);
    for (std::uint32_t row = 0; row < manifest.count; ++row) {
        EXPECT_STREQ(manifest.entries[row].group, test::kManifestRows[row][0]) << row;
        EXPECT_STREQ(manifest.entries[row].relativePath, test::kManifestRows[row][1]) << row;
        EXPECT_STREQ(kSources[row].relativePath, test::kManifestRows[row][1]) << row;
    }
}

TEST(EmbeddedPayload, SizesAndBytesMatchTheBuiltFiles) {
    const PayloadManifest& manifest = EmbeddedPayloadManifest();
    for (std::uint32_t row = 0; row < manifest.count; ++row) {
        const std::string file = test::ReadBytes(SourceFile(kSources[row]));
        // An empty read fails the row before the size and byte checks, so a missing source file
        // cannot pass as an empty entry.
        ASSERT_FALSE(file.empty()) << kSources[row].source;
        ASSERT_EQ(manifest.entries[row].size, file.size()) << kSources[row].source;
        EXPECT_EQ(std::memcmp(manifest.entries[row].data, file.data(), file.size()), 0) << kSources[row].source;
    }
    // The OBS module and its data files are the same bytes in every layout.
    for (const auto& [a, b, c] : {std::tuple{6, 15, 20}, std::tuple{7, 11, 16}, std::tuple{9, 13, 18}}) {
        EXPECT_EQ(manifest.entries[a].size, manifest.entries[b].size);
        EXPECT_EQ(manifest.entries[a].size, manifest.entries[c].size);
        EXPECT_EQ(std::memcmp(manifest.entries[a].data, manifest.entries[c].data, manifest.entries[a].size), 0);
    }
}

TEST(EmbeddedPayload, BuiltModulesAreX64Images) {
    if (IsStandIn(kSources[3]) || IsStandIn(kSources[6])) {
        GTEST_SKIP() << "this tree embeds stand-ins for the modules";
    }
    EXPECT_TRUE(IsX64PeImage(SourceFile(kSources[3])));
    EXPECT_TRUE(IsX64PeImage(SourceFile(kSources[6])));
    EXPECT_EQ(EmbeddedPayloadManifest().entries[4].size, 44u) << "desktop.ini";
}

TEST(EmbeddedPayload, SupportFiles) {
    const PayloadManifest& manifest = EmbeddedPayloadManifest();
    // Tandrel.ico: ten PNG-compressed images, 16 to 256 pixels.
    const PayloadEntry& icon = manifest.entries[21];
    // An .ico starts with a six-byte header whose image count sits at offset 4, followed by one
    // 16-byte entry per image. Ten images need 6 + 16 × 10 = 166 bytes before any entry is read.
    ASSERT_GE(icon.size, 6u + 16u * 10u);
    std::uint16_t count = 0;
    std::memcpy(&count, icon.data + 4, 2);
    ASSERT_EQ(count, 10);
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    for (int i = 0; i < 10; ++i) {
        const unsigned char* entry = icon.data + 6 + 16 * i;
        // The width byte holds 0 for a 256-pixel image, and byte 12 of the entry holds the image's
        // offset in the file.
        EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]);
        std::uint32_t offset = 0;
        std::memcpy(&offset, entry + 12, 4);
        // offset + 8 must fall inside the file, so the eight-byte PNG signature compare stays in
        // bounds.
        ASSERT_LT(offset + 8, icon.size);
        EXPECT_EQ(std::memcmp(icon.data + offset, "\x89PNG\r\n\x1a\n", 8), 0) << sizes[i];
    }
    // The source archive holds the licence and the module's sources.
    const PayloadEntry& zip = manifest.entries[24];
    // Member names are searched as plain text, since a zip stores each name uncompressed in its
    // headers and starts with PK.
    const std::string archive(reinterpret_cast<const char*>(zip.data), zip.size);
    EXPECT_EQ(archive.substr(0, 2), "PK");
    EXPECT_NE(archive.find("corvel-obs-0.12.3/COPYING"), std::string::npos);
    if (!IsStandIn(kSources[6])) {
        EXPECT_NE(archive.find("corvel-obs-0.12.3/src/obs_plugin/obs_corvel_module.cpp"), std::string::npos);
        EXPECT_NE(archive.find("corvel-obs-0.12.3/src/common/protocol.h"), std::string::npos);
    }
    // The GPL-2 text is the one this machine publishes.
    EXPECT_EQ(test::ReadBytes(L"Z:\\usr\\share\\common-licenses\\GPL-2"),
              std::string(reinterpret_cast<const char*>(manifest.entries[27].data), manifest.entries[27].size));
}

// With the real embedded manifest, each of these four version and portable choices must yield 24
// targets.
TEST(EmbeddedPayload, ResolvesTwentyFourTargetsForEveryLayout) {
    for (const auto& [major, portable] : {std::pair{32, true}, std::pair{32, false}, std::pair{33, true},
                                          std::pair{34, false}}) {
        ObsInstallation obs;
        obs.root = L"D:\\OBS";
        obs.majorVersion = major;
        obs.portable = portable;
        const InstallPlan plan =
            BuildInstallPlan(obs, L"C:\\Program Files", L"C:\\Program Files\\Common Files", L"C:\\ProgramData");
        EXPECT_EQ(ResolvePayloadTargets(plan).size(), 24u) << plan.layout;
    }
}

}  // namespace
}  // namespace corvel::setup
