// What one paint pass of the dashboard draws, for a table of telemetry, parameter and
// size scenarios, checked on a recording draw context.
#include "dashboard_fixture.h"
#include "dashboard_palette.h"
#include "recording_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

using namespace CorvelRimo;
using corvel::test::ControllerFixture;
using corvel::test::DrawOp;
using corvel::test::RecordingContext;
using corvel::test::ViewRef;
using VSTGUI::CColor;
using VSTGUI::CRect;

namespace {

class DashboardDraw : public corvel::test::DashboardFixture {
protected:
    // The value goes straight to the controller and makes no edit.
    void setParam(Steinberg::Vst::ParamID id, double value) { fixture.controller()->setParamNormalized(id, value); }

    // Runs the meters for a second of idle passes at the current telemetry.
    void settleMeters() {
        // The first pass at 1000 only stores the time. The 25 later passes are each 40 ms apart,
        // above the 33 ms pace, and step the meters through one second.
        for (std::uint64_t t = 1000; t <= 2000; t += 40) {
            view->idleAt(t);
        }
    }

    // The view is resized before drawing so that the scale follows the requested size. The size
    // defaults to the design size.
    RecordingContext paint(double width = kEditorWidth, double height = kEditorHeight) {
        view->setViewSize(CRect(0, 0, width, height), false);
        RecordingContext context;
        view->draw(&context);
        return context;
    }
};

// A failed ASSERT inside a void helper returns from the helper only, so the calling test goes on.
void expectText(const RecordingContext& c, const std::string& text, const CColor& color) {
    const DrawOp* op = c.text(text);
    ASSERT_NE(op, nullptr) << "text \"" << text << "\" drawn " << c.texts(text).size() << " times";
    EXPECT_EQ(op->fontColor, color) << text;
}

// Some text op with this text in this colour (for texts drawn more than once).
bool hasText(const RecordingContext& c, const std::string& text, const CColor& color) {
    for (const DrawOp* op : c.texts(text)) {
        if (op->fontColor == color) {
            return true;
        }
    }
    return false;
}

// The expected value text of a row and the colour of its lamp, which the value text shares.
struct StatusRow {
    const char* value;
    CColor lamp;
};

// The five status rows (y 431 to 527), top down.
void expectStatusRows(const RecordingContext& c, const std::array<StatusRow, 5>& rows);

// The lamp (filled ellipse) and value of the status row at design y.
void expectStatusRow(const RecordingContext& c, double y, const std::string& value, const CColor& lamp) {
    bool lampFound = false;
    for (const DrawOp& op : c.ops) {
        // The lamp is a 7 × 7 ellipse at x 859..866, sitting 4 units below the row's y.
        if (op.kind == DrawOp::kEllipse && op.rect == CRect(859, y + 4, 866, y + 11)) {
            EXPECT_EQ(op.fillColor, lamp) << "lamp of row " << y;
            lampFound = true;
        }
    }
    EXPECT_TRUE(lampFound) << "row " << y;
    // The value is right-aligned in a rectangle that starts at x 1090.
    const DrawOp* text = c.textAt(1090, y);
    ASSERT_NE(text, nullptr) << "row " << y;
    EXPECT_EQ(text->text, value);
    EXPECT_EQ(text->fontColor, lamp) << "row " << y;
    EXPECT_EQ(text->align, VSTGUI::kRightText);
}

void expectStatusRows(const RecordingContext& c, const std::array<StatusRow, 5>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        // The rows sit 24 units apart: 431, 455, 479, 503 (the clipping row) and 527 (buffer
        // health).
        expectStatusRow(c, 431 + 24.0 * i, rows[i].value, rows[i].lamp);
    }
}

// Every open stroked path (the knob arcs; boxes are closed) drawn in this frame colour.
std::vector<const DrawOp*> strokedPaths(const RecordingContext& c, const CColor& color) {
    std::vector<const DrawOp*> found;
    for (const DrawOp& op : c.ops) {
        // A path is closed when its last element closes the subpath. Boxes end that way, so they
        // are left out and only the knob arcs remain.
        const bool closed = !op.path.empty() && op.path.back().kind == VSTGUI::CGraphicsPath::Element::kCloseSubpath;
        if (op.kind == DrawOp::kPath && op.pathMode == VSTGUI::CDrawContext::kPathStroked && op.frameColor == color &&
            !closed) {
            found.push_back(&op);
        }
    }
    return found;
}

VSTGUI::CPoint lastPoint(const DrawOp& op) {
    const auto& e = op.path.back();
    // The third point of a Bézier is its end point. For any other element the first point is
    // taken.
    return e.kind == VSTGUI::CGraphicsPath::Element::kBezier ? e.points[2] : e.points[0];
}

// Without a telemetry block every value falls back to its waiting or zero state.
TEST_F(DashboardDraw, WithoutProducerShowsTheWaitingStates) {
    view->useTelemetryBlock(nullptr);
    const RecordingContext c = paint();
    expectText(c, "Waiting for host", kColorText);
    expectText(c, "Corvel DAW Audio  -  Waiting for OBS", kColorWarning);
    expectStatusRows(c, {{{"Waiting", kColorWarning},
                          {"Offline", kColorWarning},
                          {"Idle", kColorWarning},
                          {"None", kColorTextSecondary},
                          {"Good", kColorGood}}});
    EXPECT_TRUE(hasText(c, "None", kColorGood));  // transport error cell
    expectText(c, "GOOD", kColorGood);
    // One text is drops / skips and the other queue / target, both empty.
    EXPECT_EQ(c.texts("0 / 0").size(), 2u);  // drops / skips and queue / target
    EXPECT_EQ(c.texts("0").size(), 4u);  // underruns cell, BUF chip and the two meter scales
    expectText(c, "-", kColorText);      // SR chip
    expectText(c, "OFFLINE", kColorTextSecondary);
    // Defaults of the parameters: Auto mode, 48 kHz override in the dimmed colour.
    expectText(c, "Auto mode -", kColorLabel);
    expectText(c, "48000 Hz", kColorTextSecondary);
    // The default jitter of 4 ms appears on the jitter knob and again on the LAT chip.
    EXPECT_EQ(c.texts("4 ms").size(), 2u);  // the jitter knob and the LAT chip
    expectText(c, "256 frames", kColorText);
    EXPECT_EQ(c.texts("-inf dB").size(), 4u);
    // The input and output peak lines each show silence on both channels.
    EXPECT_EQ(c.texts("L -inf dB  |  R -inf dB").size(), 2u);
    // The pass is anti-aliased from its first call on and paints the outer frame first.
    ASSERT_FALSE(c.ops.empty());
    // The first op is the outer frame, filled in the background colour.
    EXPECT_TRUE(c.ops.front().antiAliased);
    EXPECT_EQ(c.ops.front().fillColor, kColorBackground);
}

// The fixed texts of the header, the credits and the footer, and the description of each
// buffer mode: where each is drawn, at what size, in which colour and alignment.
TEST_F(DashboardDraw, FixedTextsAndModeDescriptions) {
    struct Row {
        double mode;  // parameter 100
        double x, y, w;
        const char* text;
        double size;
        CColor color;
        VSTGUI::CHoriTxtAlign align;
    };
    const auto left = VSTGUI::kLeftText;
    const auto right = VSTGUI::kRightText;
    // The first twelve rows are the same in every mode. The last five share the point (858, 193)
    // and show the description of each of the five buffer modes.
    const Row rows[] = {
        {0.0, 89, 26, 650, "CORVEL  DAW  ->  OBS  AUDIO", 22, kColorText, left},
        {0.0, 89, 57, 640, "V I R T U A L   R O U T I N G   B R I D G E", 9, kColorLabel, left},
        {0.0, 998, 18, 231, "VST3   |   v0.13.2   CORVEL.EXAMPLE", 9, kColorLabel, right},
        {0.0, 952, 38, 277, "DAW AUDIO  ->  STREAM READY", 9, kColorAccent, right},
        {0.0, 858, 581, 341, "CREATOR  /  CONTACT", 15, kColorText, left},
        {0.0, 858, 623, 373, "Ilse Marvane  &  Teo Quennel  -  Corvel Audio", 11, kColorText, left},
        {0.0, 858, 644, 205, "hello@corvel.example", 10, kColorAccent, left},
        {0.0, 1062, 644, 168, "corvel.example", 10, kColorAccent, right},
        {0.0, 858, 666, 373, "DAW AUDIO  ->  STREAM READY", 8, kColorLabel, left},
        {0.0, 71, 707, 145, "CORVEL", 10, kColorAccent, left},
        {0.0, 71, 726, 145, "DAW -> OBS BRIDGE", 8, kColorLabel, left},
        {0.0, 220, 712, 510, "RECORD   \xE2\x80\xA2   PRODUCE   \xE2\x80\xA2   STREAM", 9, kColorLabel, left},
        {0.0, 858, 193, 373, "keeps a safe shared-memory queue automatically.", 8, kColorTextSecondary, left},
        {0.25, 858, 193, 373, "minimum queue for the lowest latency.", 8, kColorTextSecondary, left},
        {0.5, 858, 193, 373, "recommended compromise for stable streaming.", 8, kColorTextSecondary, left},
        {0.75, 858, 193, 373, "larger safety margin for difficult systems.", 8, kColorTextSecondary, left},
        {1.0, 858, 193, 373, "manual queue, tap, send chunk and jitter controls.", 8, kColorTextSecondary, left},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        setParam(kParamBufferMode, row.mode);
        const RecordingContext c = paint();
        const DrawOp* op = c.textAt(row.x, row.y);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->text, row.text);
        // Each text rectangle is its font size plus 5 tall. The title, for example, at size 22 is
        // (89, 26, 739, 53).
        EXPECT_EQ(op->rect, CRect(row.x, row.y, row.x + row.w, row.y + row.size + 5));
        EXPECT_DOUBLE_EQ(op->fontSize, row.size);
        EXPECT_EQ(op->fontName, "Arial");
        EXPECT_EQ(op->fontColor, row.color);
        EXPECT_EQ(op->align, row.align);
    }
}

TEST_F(DashboardDraw, StreamingAndHealthy) {
    block.sourceSampleRate = 48000;
    block.transportReady = 1;
    block.receiverConnected = 1;
    block.targetQueueFrames = 480;
    block.queuedFrames = 512;
    // 20·log10(0.9) = -0.915, which prints as -0.9. 20·log10(0.251) = -12.006, which prints as
    // -12.0.
    block.inputPeakLPermille = 900;  // about -0.9 dB
    block.inputPeakRPermille = 251;  // about -12 dB
    block.outputPeakLPermille = 1000;
    block.outputPeakRPermille = 251;
    block.consumerReadCalls = 99;
    settleMeters();
    const RecordingContext c = paint();
    expectText(c, "Active Host Output", kColorText);
    expectText(c, "Corvel DAW Audio  -  Connected", kColorGood);
    expectStatusRows(c, {{{"Active", kColorGood},
                          {"Connected", kColorGood},
                          {"Streaming", kColorGood},
                          {"None", kColorTextSecondary},
                          {"Good", kColorGood}}});
    // The same rate appears twice: on the SR chip in the text colour, and as the dimmed Auto-mode
    // override.
    EXPECT_TRUE(hasText(c, "48000 Hz", kColorText));  // SR chip; the override shows it dimmed
    EXPECT_TRUE(hasText(c, "48000 Hz", kColorTextSecondary));
    expectText(c, "ONLINE", kColorGood);
    expectText(c, "512 / 480", kColorText);
    expectText(c, "L -0.9 dB  |  R -12.0 dB", kColorTextSecondary);
    expectText(c, "L 0.0 dB  |  R -12.0 dB", kColorTextSecondary);
    expectText(c, "PEAK -0.9 dB", kColorAccent);
    expectText(c, "PEAK 0.0 dB", kColorGood);
    // -0.9 dB lights 28.45 -> 29 segments, 0 dB all 29, -12 dB 21.75 -> 22.
    size_t accentSegments = 0;
    size_t goodSegments = 0;
    for (const DrawOp& op : c.ops) {
        // Meter segments are the filled rectangles 14 units tall. Inputs are lit in the accent
        // colour and outputs in the good colour.
        if (op.kind == DrawOp::kRect && op.style == VSTGUI::kDrawFilled && op.rect.getHeight() == 14) {
            accentSegments += op.fillColor == kColorAccent;
            goodSegments += op.fillColor == kColorGood;
        }
    }
    // Each meter kind has an L channel at 29 segments and an R channel at 22.
    EXPECT_EQ(accentSegments, 29u + 22u);
    EXPECT_EQ(goodSegments, 29u + 22u);
}

// With input L at 980 and output L at 1000 the clipping row reads None. Raising input R to 981
// turns it to Check.
TEST_F(DashboardDraw, ClippingStartsAbove980PerMille) {
    block.transportReady = 1;
    block.inputPeakLPermille = 980;
    block.outputPeakLPermille = 1000;
    expectStatusRow(paint(), 503, "None", kColorTextSecondary);
    block.inputPeakRPermille = 981;
    expectStatusRow(paint(), 503, "Check", kColorWarning);
}

// Drops, skips and a transport error each make the verdict CHECK. Underruns leave it GOOD but make
// buffer health Check, and so does an error.
TEST_F(DashboardDraw, CountersDecideVerdictAndBufferHealthApart) {
    struct Case {
        std::int32_t error;
        std::uint64_t drops, skips, underruns;
        const char* verdict;
        const char* health;
    };
    const Case cases[] = {
        {-5, 0, 0, 0, "CHECK", "Check"},
        {0, 0, 0, 1, "GOOD", "Check"},
        {0, 1, 0, 0, "CHECK", "Good"},
        {0, 0, 1, 0, "CHECK", "Good"},
        {0, std::uint64_t{1} << 63, std::uint64_t{1} << 63, 0, "CHECK", "Good"},  // a sum that wraps to 0
    };
    for (const Case& k : cases) {
        block.lastTransportError = k.error;
        block.producerDrops = k.drops;
        block.consumerSkips = k.skips;
        block.consumerUnderruns = k.underruns;
        const RecordingContext c = paint();
        SCOPED_TRACE(std::string(k.verdict) + "/" + k.health);
        ASSERT_NE(c.textAt(642, 657), nullptr);
        EXPECT_EQ(c.textAt(642, 657)->text, k.verdict);
        EXPECT_EQ(c.textAt(642, 657)->fontColor, std::string(k.verdict) == "GOOD" ? kColorGood : kColorWarning);
        expectStatusRow(c, 527, k.health, std::string(k.health) == "Good" ? kColorGood : kColorWarning);
        // The error cell, whose rectangle starts at (638, 634), shows None in the good colour or
        // the error number in the error colour.
        const DrawOp* errorCell = c.textAt(629 + 9, 634);
        ASSERT_NE(errorCell, nullptr);
        EXPECT_EQ(errorCell->text, k.error == 0 ? "None" : std::to_string(k.error));
        EXPECT_EQ(errorCell->fontColor, k.error == 0 ? kColorGood : kColorError);
    }
}

TEST_F(DashboardDraw, CustomModeDrawsAccentArcsAndPointers) {
    setParam(kParamBufferMode, 1.0);
    setParam(kParamQueueSize, 0.0);  // no value arc for this knob
    setParam(kParamTapBufferFrames, 0.5);
    setParam(kParamSendChunk, 1.0);
    setParam(kParamJitterProtection, 0.5);
    const RecordingContext c = paint();
    expectText(c, "Custom mode -", kColorLabel);
    expectText(c, "manual queue, tap, send chunk and jitter controls.", kColorTextSecondary);
    EXPECT_TRUE(hasText(c, "Custom", kColorAccent));  // the selected button's label
    EXPECT_TRUE(hasText(c, "Custom", kColorText));    // the MODE chip
    expectText(c, "64 frames", kColorText);
    expectText(c, "2080 frames", kColorText);
    expectText(c, "1024 frames", kColorText);
    // A jitter value of 0.5 shows 15 ms on the knob and on the LAT chip.
    EXPECT_EQ(c.texts("15 ms").size(), 2u);

    // Four track arcs; value arcs in the accent colour for the three knobs above 0.
    const auto tracks = strokedPaths(c, kColorBorder);
    const auto values = strokedPaths(c, kColorAccent);
    ASSERT_EQ(values.size(), 3u);
    // A value arc ends at 135 + 270·v degrees, so 0.5 gives 270 and 1.0 gives 405.
    const double angles[] = {135 + 270 * 0.5, 405, 135 + 270 * 0.5};
    const double centresX[] = {995, 1090, 1185};
    for (size_t i = 0; i < values.size(); ++i) {
        const auto end = lastPoint(*values[i]);
        const double a = angles[i] * std::numbers::pi / 180;
        // At 270 degrees the sine is -1, so the arc ends straight above the centre at y 256 - 25.5
        // = 230.5, since y grows downward.
        EXPECT_NEAR(end.x, centresX[i] + 25.5 * std::cos(a), 1e-9);
        EXPECT_NEAR(end.y, 256 + 25.5 * std::sin(a), 1e-9);
        EXPECT_DOUBLE_EQ(values[i]->lineWidth, 3);
        // Built from Béziers only, at most 90 degrees each.
        for (size_t e = 1; e < values[i]->path.size(); ++e) {
            EXPECT_EQ(values[i]->path[e].kind, VSTGUI::CGraphicsPath::Element::kBezier);
        }
    }
    // A full track arc of 270 degrees takes three Béziers, starting at 135 degrees.
    size_t knobTracks = 0;
    for (const DrawOp* track : tracks) {
        // A track path has 4 elements: the start and three 90-degree Béziers covering 270 degrees.
        if (track->path.size() == 4) {
            ++knobTracks;
            const auto start = track->path.front().points[0];
            const auto end = lastPoint(*track);
            // 135 and 405 degrees have the same sine, √2/2, so both ends sit at the same height.
            EXPECT_NEAR(end.y, start.y, 1e-9);  // 135 and 405 degrees lie level
        }
    }
    EXPECT_EQ(knobTracks, 4u);
    // Pointers: from radius 8 to 19 at 135 + 270 v degrees, width 2.
    size_t pointers = 0;
    for (const DrawOp& op : c.ops) {
        // A pointer runs from radius 8 to radius 19, so its length is 11. There is one pointer per
        // knob, four in all.
        if (op.kind == DrawOp::kLine && op.frameColor == kColorText && op.lineWidth == 2) {
            const double len = std::hypot(op.to.x - op.from.x, op.to.y - op.from.y);
            EXPECT_NEAR(len, 11, 1e-9);
            ++pointers;
        }
    }
    EXPECT_EQ(pointers, 4u);
}

TEST_F(DashboardDraw, OtherModesDrawKnobValueArcsInTheLabelColour) {
    setParam(kParamBufferMode, 0.25);
    const RecordingContext c = paint();
    expectText(c, "Ultra Low mode -", kColorLabel);
    EXPECT_TRUE(hasText(c, "Ultra Low", kColorAccent));
    EXPECT_TRUE(hasText(c, "Auto", kColorText));
    // Outside Custom mode the value arcs use the label colour. All four default values are above
    // 0, so four arcs appear.
    EXPECT_EQ(strokedPaths(c, kColorLabel).size(), 4u);  // every default is above 0
    EXPECT_TRUE(strokedPaths(c, kColorAccent).empty());
}

// A rate mode of 0.5 is Manual, and a rate of 1.0 is the last rate, 384000 Hz.
TEST_F(DashboardDraw, ManualRateShowsTheOverrideInTheTextColour) {
    setParam(kParamSampleRateMode, 0.5);
    setParam(kParamManualSourceRate, 1.0);
    const RecordingContext c = paint();
    expectText(c, "384000 Hz", kColorText);
    expectText(c, "Manual", kColorAccent);
    // The rate's "Auto" button is unselected, the buffer mode's "Auto" button selected.
    EXPECT_TRUE(hasText(c, "Auto", kColorText));
    EXPECT_TRUE(hasText(c, "Auto", kColorAccent));
}

TEST_F(DashboardDraw, ScalesPositionsPerAxisAndSizesByTheSmallerFactor) {
    struct Case {
        double width, height, sx, sy;
    };
    // sx is width/1260 and sy is height/760. For 5 × 5, 5/1260 ≈ 0.004, which is raised to the
    // lower bound of 0.01.
    const Case cases[] = {{630, 380, 0.5, 0.5}, {1260, 380, 1.0, 0.5}, {630, 760, 0.5, 1.0}, {5, 5, 0.01, 0.01}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + "x" + std::to_string(k.height));
        const RecordingContext c = paint(k.width, k.height);
        EXPECT_DOUBLE_EQ(view->scaleX(), k.sx);
        EXPECT_DOUBLE_EQ(view->scaleY(), k.sy);
        // Font sizes and line widths follow the smaller factor. At 1260 × 380 the title is 22 ×
        // 0.5 = 11 pt while its left edge stays at 89.
        const double u = std::min(k.sx, k.sy);
        const DrawOp* title = c.text("CORVEL  DAW  ->  OBS  AUDIO");
        ASSERT_NE(title, nullptr);
        EXPECT_DOUBLE_EQ(title->rect.left, 89 * k.sx);
        EXPECT_DOUBLE_EQ(title->rect.top, 26 * k.sy);
        EXPECT_DOUBLE_EQ(title->rect.right, (89 + 650) * k.sx);
        EXPECT_DOUBLE_EQ(title->rect.bottom, (26 + 27) * k.sy);
        EXPECT_DOUBLE_EQ(title->fontSize, 22 * u);
        EXPECT_EQ(title->fontName, "Arial");
        // The outer frame's line width follows the smaller factor.
        ASSERT_FALSE(c.ops.empty());
        EXPECT_DOUBLE_EQ(c.ops.front().lineWidth, u);
        // Inside the view, unless the scale sits at its lower bound (5 x 5).
        for (const DrawOp& op : c.ops) {
            // At the 0.01 bound the drawing is larger than the 5 × 5 view, so that case is not
            // checked.
            if (k.sx > 0.01 && (op.kind == DrawOp::kRect || op.kind == DrawOp::kEllipse)) {
                EXPECT_LE(op.rect.right, k.width + 1e-9);
                EXPECT_LE(op.rect.bottom, k.height + 1e-9);
            }
        }
    }
}

// Without graphics paths the rounded boxes become filled and stroked rectangles, and the knob arcs
// are skipped.
TEST_F(DashboardDraw, WithoutGraphicsPathsBoxesFallBackToRectanglesAndArcsAreSkipped) {
    setParam(kParamBufferMode, 1.0);
    view->setViewSize(CRect(0, 0, kEditorWidth, kEditorHeight), false);
    RecordingContext c;
    c.pathsAvailable = false;
    view->draw(&c);
    EXPECT_EQ(c.count(DrawOp::kPath), 0u);
    ASSERT_FALSE(c.ops.empty());
    EXPECT_EQ(c.ops.front().kind, DrawOp::kRect);
    EXPECT_EQ(c.ops.front().style, VSTGUI::kDrawFilledAndStroked);
    // The outer frame is drawn 1 unit inside each edge of the 1260 × 760 view.
    EXPECT_EQ(c.ops.front().rect, CRect(1, 1, 1259, 759));
}

TEST_F(DashboardDraw, LogoOrbitingDotsOnlyInTheAnimatedHeaderLogo) {
    const RecordingContext c = paint();
    size_t dots = 0;
    for (const DrawOp& op : c.ops) {
        if (op.kind == DrawOp::kEllipse &&
            (op.fillColor == kColorLogoDot || op.fillColor == kColorLogoDotDim)) {
            ++dots;
            // The footer logo has no orbiting dots. Only the header logo, above y 90, draws them.
            EXPECT_LT(op.rect.top, 90);  // header, not footer
        }
    }
    EXPECT_EQ(dots, 2u);
}

TEST_F(DashboardDraw, WithoutControllerEveryParameterReadsZero) {
    ViewRef<CorvelMainView> orphan(new CorvelMainView(nullptr));
    orphan->useTelemetryBlock(nullptr);
    RecordingContext c;
    orphan->draw(&c);
    // Every normalized value reads as 0 here, which gives 44100 Hz and 0 ms. The value arcs are
    // missing because every value is 0.
    expectText(c, "44100 Hz", kColorTextSecondary);
    EXPECT_EQ(c.texts("0 ms").size(), 2u);  // the LAT chip and the jitter knob
    expectText(c, "Auto mode -", kColorLabel);
    EXPECT_TRUE(strokedPaths(c, kColorLabel).empty());  // no value arcs at 0
}

}  // namespace
