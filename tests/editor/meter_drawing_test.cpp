// The level meters as drawn: which segments a level lights, where the peak-hold marker
// stands and where the scale labels stand, checked against the drawn segment boxes.
#include "dashboard_painter.h"
#include "dashboard_palette.h"
#include "recording_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace CorvelRimo;
using corvel::test::DrawOp;
using corvel::test::RecordingContext;

namespace {

constexpr double kGroupX = 29;  // the input meter group
constexpr double kLeftRowTop = 421;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Scale {
    double x, y;
};
constexpr Scale kScales[] = {{1.0, 1.0}, {0.5, 1.0}, {2.0, 0.5}};

// One meter group painted with every meter at this level and peak hold.
RecordingContext paintMeters(double levelDb, double peakHoldDb, Scale scale = {1.0, 1.0}) {
    std::array<LevelMeterState, 4> meters;
    meters.fill(LevelMeterState{levelDb, peakHoldDb, 0.0});
    RecordingContext context;
    const DashboardPainter painter(context, scale.x, scale.y, meters, 0.0);
    painter.paintMeterGroup(kGroupX, "DAW INPUT", 0, kColorAccent);
    return context;
}

// The 29 segment boxes of the left meter row, left to right.
std::vector<const DrawOp*> leftRowSegments(const RecordingContext& c, Scale scale) {
    std::vector<const DrawOp*> segments;
    for (const DrawOp& op : c.ops) {
        if (op.kind == DrawOp::kRect && op.style == VSTGUI::kDrawFilled && op.rect.top == kLeftRowTop * scale.y) {
            segments.push_back(&op);
        }
    }
    return segments;
}

size_t litCount(const std::vector<const DrawOp*>& segments) {
    size_t lit = 0;
    for (const DrawOp* segment : segments) {
        lit += segment->fillColor == kColorAccent;
    }
    return lit;
}

// The x of the left row's peak-hold marker, if one is drawn.
std::optional<double> leftRowMarker(const RecordingContext& c, Scale scale) {
    std::optional<double> x;
    for (const DrawOp& op : c.ops) {
        if (op.kind == DrawOp::kLine && op.frameColor == kColorText && op.from.y == (kLeftRowTop - 1) * scale.y) {
            EXPECT_FALSE(x.has_value()) << "two markers in one row";
            EXPECT_EQ(op.from.x, op.to.x);
            EXPECT_EQ(op.to.y, (kLeftRowTop + 15) * scale.y);
            EXPECT_DOUBLE_EQ(op.lineWidth, std::min(scale.x, scale.y));
            x = op.from.x;
        }
    }
    return x;
}

TEST(MeterDrawing, LevelsLightTheSegmentsFromTheLeft) {
    struct Case {
        double levelDb;
        size_t lit;
        const char* shown;
    };
    const Case cases[] = {
        {-60.0, 0, "-inf dB"}, {-48.0, 0, "-48.0 dB"}, {-47.9, 1, "-47.9 dB"}, {-24.0, 15, "-24.0 dB"},
        {-23.0, 16, "-23.0 dB"}, {0.0, 29, "0.0 dB"}, {kNaN, 0, "-inf dB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        const RecordingContext c = paintMeters(k.levelDb, -60.0);
        const auto segments = leftRowSegments(c, {1, 1});
        ASSERT_EQ(segments.size(), 29u);
        EXPECT_EQ(litCount(segments), k.lit);
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i]->rect, VSTGUI::CRect(kGroupX + 31 + 8 * i, 421, kGroupX + 37 + 8 * i, 435)) << i;
            EXPECT_EQ(segments[i]->fillColor, i < k.lit ? kColorAccent : kColorMeterOff) << i;
        }
        EXPECT_EQ(c.texts(k.shown).size(), 2u);  // both rows
    }
}

TEST(MeterDrawing, PeakHoldMarkerStandsAtTheHoldLevelAndOnlyAboveMinus48) {
    struct Case {
        double peakHoldDb;
        std::optional<double> segmentsBefore;  // the marker's place, in segment pitches from the first
    };
    const Case cases[] = {
        {-60.0, std::nullopt}, {-48.0, std::nullopt}, {kNaN, std::nullopt},
        {-47.52, 0.29},        {-24.0, 14.5},         {-6.0, 25.375},
        {0.0, 28.0},  // the left edge of the last segment, not beyond the scale
    };
    for (const Scale& scale : kScales) {
        for (const Case& k : cases) {
            SCOPED_TRACE("hold " + std::to_string(k.peakHoldDb) + " at " + std::to_string(scale.x));
            const RecordingContext c = paintMeters(-60.0, k.peakHoldDb, scale);
            const std::optional<double> marker = leftRowMarker(c, scale);
            ASSERT_EQ(marker.has_value(), k.segmentsBefore.has_value());
            if (!marker) {
                continue;
            }
            const auto segments = leftRowSegments(c, scale);
            ASSERT_EQ(segments.size(), 29u);
            const double pitch = segments[1]->rect.left - segments[0]->rect.left;
            EXPECT_NEAR(*marker, segments[0]->rect.left + *k.segmentsBefore * pitch, 1e-9);
        }
    }
}

// Each label stands where a level of its value ends the lit segments: every segment that
// level lights starts left of the label's centre, every other one at or right of it.
TEST(MeterDrawing, ScaleLabelsStandWhereTheirLevelEndsTheLitSegments) {
    const std::pair<double, const char*> labels[] = {
        {-48.0, "-48"}, {-24.0, "-24"}, {-12.0, "-12"}, {-6.0, "-6"}, {0.0, "0"}};
    for (const Scale& scale : kScales) {
        for (const auto& [db, text] : labels) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(scale.x) + " x " + std::to_string(scale.y));
            const RecordingContext c = paintMeters(db, -60.0, scale);
            const DrawOp* label = c.text(text);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->align, VSTGUI::kCenterText);
            EXPECT_EQ(label->fontColor, kColorTextSecondary);
            EXPECT_DOUBLE_EQ(label->fontSize, 8 * std::min(scale.x, scale.y));
            EXPECT_EQ(label->fontName, "Arial");
            EXPECT_DOUBLE_EQ(label->rect.top, 487 * scale.y);
            EXPECT_DOUBLE_EQ(label->rect.bottom, (487 + 13) * scale.y);
            const double centre = (label->rect.left + label->rect.right) / 2;
            const auto segments = leftRowSegments(c, scale);
            ASSERT_EQ(segments.size(), 29u);
            size_t lit = 0;
            for (const DrawOp* segment : segments) {
                if (segment->fillColor == kColorAccent) {
                    ++lit;
                    EXPECT_LT(segment->rect.left, centre);
                } else {
                    EXPECT_GE(segment->rect.left, centre - 1e-9);
                }
            }
            // Within one segment pitch after the last lit segment's start.
            const double pitch = segments[1]->rect.left - segments[0]->rect.left;
            const double lastLitLeft = lit == 0 ? segments[0]->rect.left - pitch : segments[lit - 1]->rect.left;
            EXPECT_LE(centre - lastLitLeft, pitch + 1e-9);
        }
        // The scale's ends: -48 at the first segment's left edge, 0 one pitch after the last one's.
        const RecordingContext c = paintMeters(-60.0, -60.0, scale);
        const auto segments = leftRowSegments(c, scale);
        ASSERT_EQ(segments.size(), 29u);
        const DrawOp* first = c.text("-48");
        const DrawOp* last = c.text("0");
        ASSERT_TRUE(first && last);
        EXPECT_DOUBLE_EQ((first->rect.left + first->rect.right) / 2, segments[0]->rect.left);
        EXPECT_DOUBLE_EQ((last->rect.left + last->rect.right) / 2,
                         2 * segments[28]->rect.left - segments[27]->rect.left);
    }
}

}  // namespace
