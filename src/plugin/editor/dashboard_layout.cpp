// One paint pass of the whole dashboard: header, six panels and footer, each element
// rebuilt from the telemetry snapshot, the parameter values and the meter states.
#include "corvel_main_view.h"
#include "dashboard_painter.h"
#include "dashboard_palette.h"
#include "settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace VSTGUI;

namespace CorvelRimo {

namespace {

// The maker's texts (an invented maker on the reserved example domain).
constexpr const char* kMakerWebAddress = "corvel.example";
constexpr const char* kMakerCredits = "Ilse Marvane  &  Teo Quennel  -  Corvel Audio";
constexpr const char* kMakerEmail = "hello@corvel.example";
// Prefixed to the upper-cased web text in the header's right corner.
constexpr const char* kVersionText = "VST3   |   v0.13.2   ";

// Indexed by mode in bufferModeName's order, Auto first and Custom last. paintBuffering clamps the
// index to 4, so it never reads past the five entries.
constexpr const char* kModeDescriptions[] = {
    "keeps a safe shared-memory queue automatically.",
    "minimum queue for the lowest latency.",
    "recommended compromise for stable streaming.",
    "larger safety margin for difficult systems.",
    "manual queue, tap, send chunk and jitter controls.",
};

// ASCII-only upper-casing: only bytes a to z shift by 32, and the unsigned char parameter leaves
// bytes above 127 as they are.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return text;
}

// Gathered once per draw, so every panel paints from the same telemetry copy and the same
// parameter values.
struct PassInputs {
    UiTelemetrySnapshot telemetry;
    std::uint32_t mode;
    bool manual;
    double manualRate;
    std::array<double, 4> knobValues;
    double jitter;
};

// The outer frame is drawn first, so every later element paints over it.
void paintHeader(const DashboardPainter& p) {
    p.paintRoundedRect(1, 1, 1258, 758, kColorBackground, kColorBorder, 8);
    p.paintRoundedRect(15, 15, 1230, 64, kColorHeader, kColorBorder, 6);
    p.paintLogoMark(25, 24, 1968.0 / 35.0, 48, false, true);
    p.paintText(89, 26, 650, "CORVEL  DAW  ->  OBS  AUDIO", 22, kColorText, TextAlign::kLeft);
    p.paintText(89, 57, 640, "V I R T U A L   R O U T I N G   B R I D G E", 9, kColorLabel, TextAlign::kLeft);
    p.paintText(998, 18, 231, std::string(kVersionText) + upper(kMakerWebAddress), 9, kColorLabel, TextAlign::kRight);
    p.paintText(952, 38, 277, "DAW AUDIO  ->  STREAM READY", 9, kColorAccent, TextAlign::kRight);
}

void paintRouting(const DashboardPainter& p, const PassInputs& in) {
    const UiTelemetrySnapshot& t = in.telemetry;
    p.paintPanel(15, 89, 819, 214, "AUDIO  /  ROUTING", "DAW TO OBS VIRTUAL OUTPUT");
    p.paintValueBox(29, 147, 165, "SOURCE MODE", sourceDeviceName());
    p.paintText(146, 149, 47, "User Mode", 7, kColorTextSecondary, TextAlign::kRight);
    // Tests only whether the producer reported a source rate; any nonzero rate counts as active.
    p.paintValueBox(215, 147, 177, "SOURCE DEVICE", t.sourceSampleRate != 0 ? "Active Host Output" : "Waiting for host");
    // "Send your DAW master or a custom bus to OBS." on two lines.
    p.paintText(29, 208, 167, "Send your DAW master or a", 9, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(29, 221, 167, "custom bus to OBS.", 9, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(215, 208, 177, "Select the DAW output to capture.", 9, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(413, 147, 184, "SAMPLE RATE MODE", 10, kColorLabel, TextAlign::kLeft);
    // Both buttons take the same Manual test from draw (normalized value at least 0.5), so exactly
    // one is lit.
    p.paintButton({413, 167, 90, 24}, "Auto", !in.manual);
    p.paintButton({507, 167, 90, 24}, "Manual", in.manual);
    p.paintText(413, 201, 184, "SOURCE RATE OVERRIDE", 8, kColorLabel, TextAlign::kLeft);
    p.paintRoundedRect(413, 215, 184, 24, kColorWell, kColorBorder, 3);
    // The override is always shown, converted from its normalized parameter. It is dimmed in Auto,
    // where clicks on it are ignored.
    p.paintText(422, 220, 165, formatHz(manualRateFromNormalized(in.manualRate)), 10,
                in.manual ? kColorText : kColorTextSecondary, TextAlign::kLeft);
    p.paintText(413, 245, 184, "Advanced override only; Auto follows", 8, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(413, 258, 184, "the DAW sample rate.", 8, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(618, 147, 201, "OBS SOURCE", 10, kColorLabel, TextAlign::kLeft);
    p.paintRoundedRect(618, 168, 201, 31, kColorWell, kColorBorder, 3);
    p.paintText(627, 176, 183, "Corvel DAW Audio", 10, kColorText, TextAlign::kLeft);
    // Good colour once a receiver is connected, warning colour while waiting.
    p.paintText(618, 206, 201,
                t.receiverConnected ? "Corvel DAW Audio  -  Connected" : "Corvel DAW Audio  -  Waiting for OBS", 8,
                t.receiverConnected ? kColorGood : kColorWarning, TextAlign::kLeft);
    p.paintText(618, 225, 201, "Low-latency shared-memory transport", 8, kColorTextSecondary, TextAlign::kLeft);
    p.paintText(618, 237, 201, "for routing the DAW master to OBS.", 8, kColorTextSecondary, TextAlign::kLeft);
}

// Draws one Custom knob: label, dark body, a background arc to 405°, a value arc, a shaded cap, a
// pointer and the value text. Label and value sit on fixed rows 207 and 289, not on rows derived
// from knob.y.
void paintKnob(const DashboardPainter& p, const KnobSpec& knob, double value, const CColor& accent) {
    const double kx = knob.x;
    const double ky = knob.y;
    p.paintText(kx - 46, 207, 92, knob.label, 8, kColorLabel, TextAlign::kCentre);
    const double v = clampNormalized(value);
    p.fillEllipse(kx - 28, ky - 25, 56, 56, kColorKnobBody);
    p.paintKnobArc(knob, 405, kColorBorder);
    // At zero the value arc would have no length, so it is skipped. Traced: v = 0.5 ends it at
    // 270°, and v = 1 ends it at 405°, where the background arc ends.
    if (v > 0) {
        p.paintKnobArc(knob, 135 + 270 * v, accent);
    }
    // Draws 22 discs, radius 22 down to 1, each over the last. As i shrinks, the centre moves up
    // to 5 units left and 7 up, and the colour lightens from (25, 35, 41) at the rim to about (93,
    // 112, 122) at radius 1, giving an off-centre highlight.
    for (int i = 22; i >= 1; --i) {
        const double f = i / 22.0;
        const double cx = kx - 5 * (1 - f);
        const double cy = ky - 7 * (1 - f);
        const CColor shade(static_cast<uint8_t>(72 - 72 * f + 25), static_cast<uint8_t>(81 - 81 * f + 35),
                           static_cast<uint8_t>(85 - 85 * f + 41), 255);
        p.fillEllipse(cx - i, cy - i, 2.0 * i, 2.0 * i, shade);
    }
    // The same sweep in radians: 3π/4 is 135° and 3π/2 is 270°, so the pointer lines up with the
    // value arc's end. It runs from radius 8 to 19.
    const double a = 3 * std::numbers::pi / 4 + (3 * std::numbers::pi / 2) * v;
    p.line(kx + 8 * std::cos(a), ky + 8 * std::sin(a), kx + 19 * std::cos(a), ky + 19 * std::sin(a), kColorText, 2);
    // Jitter has its own conversion to milliseconds; the frame knobs map between their own min and
    // max.
    const std::uint32_t n = knob.paramId == kParamJitterProtection
                                ? jitterFromNormalized(v)
                                : framesFromNormalized(v, knob.minValue, knob.maxValue);
    p.paintText(kx - 46, 289, 92, std::to_string(n) + " " + knob.unit, 10, kColorText, TextAlign::kCentre);
}

void paintBuffering(const DashboardPainter& p, const PassInputs& in) {
    p.paintPanel(844, 89, 401, 224, "BUFFERING  /  LATENCY", "SMOOTH STREAMING PERFORMANCE");
    // Five buttons, 76 units apart, matching the click boxes in kClickTargets; the one equal to
    // the current mode is lit.
    for (std::uint32_t i = 0; i < 5; ++i) {
        p.paintButton({858.0 + 76 * i, 146, 70, 26}, bufferModeName(i), in.mode == i);
    }
    p.paintText(858, 181, 373, std::string(bufferModeName(in.mode)) + " mode -", 8, kColorLabel, TextAlign::kLeft);
    p.paintText(858, 193, 373, kModeDescriptions[std::min<std::uint32_t>(in.mode, 4)], 8, kColorTextSecondary,
                TextAlign::kLeft);
    const bool custom = in.mode == static_cast<std::uint32_t>(BufferMode::kCustom);
    // Knobs are drawn in every mode but take the accent colour only in Custom, the one mode in
    // which onMouseDown lets them be dragged.
    for (size_t i = 0; i < kCustomKnobs.size(); ++i) {
        paintKnob(p, kCustomKnobs[i], in.knobValues[i], custom ? kColorAccent : kColorLabel);
    }
}

void paintLevels(const DashboardPainter& p) {
    p.paintPanel(15, 313, 819, 230, "LEVELS  /  SIGNAL", "REAL-TIME AUDIO MONITORING");
    // The 0 and 2 passed here match idleAt's meter order: inputs at 0 and 1, outputs at 2 and 3.
    p.paintMeterGroup(29, "DAW INPUT", 0, kColorAccent);
    p.paintText(406, 446, 35, ">>>", 16, kColorAccent, TextAlign::kCentre);
    p.paintMeterGroup(450, "OBS OUTPUT", 2, kColorGood);
}

void paintDiagnostics(const DashboardPainter& p, const UiTelemetrySnapshot& t) {
    p.paintPanel(15, 553, 819, 134, "STABILITY  /  DIAGNOSTICS", "TRANSPORT & BUFFER HEALTH");
    struct Cell {
        const char* label;
        std::string value;
        CColor color;
    };
    // Counters print in full through formatCount. A nonzero transport error shows its raw number
    // in the error colour.
    const Cell cells[4] = {
        {"Consumer Underruns", formatCount(t.consumerUnderruns), kColorText},
        {"Drops / Skips", formatCount(t.producerDrops) + " / " + formatCount(t.consumerSkips), kColorText},
        {"Queue / Target", std::to_string(t.queuedFrames) + " / " + std::to_string(t.targetQueueFrames), kColorText},
        {"Transport Error", t.lastTransportError != 0 ? std::to_string(t.lastTransportError) : "None",
         t.lastTransportError != 0 ? kColorError : kColorGood},
    };
    // Cells sit 200 units apart from x = 29 (29, 229, 429, 629), each 191 wide; the verdict at 642
    // lands inside the fourth cell, below its value.
    for (int i = 0; i < 4; ++i) {
        const double x = 29 + 200 * i;
        p.paintRoundedRect(x, 605, 191, 65, kColorCell, kColorBorder, 3);
        p.paintText(x + 9, 612, 173, cells[i].label, 9, kColorTextSecondary, TextAlign::kLeft);
        p.paintText(x + 9, 634, 173, cells[i].value, 15, cells[i].color, TextAlign::kLeft);
    }
    // Drops and skips decide the verdict; underruns do not. Tested apart: their sum can wrap to 0.
    const bool good = t.lastTransportError == 0 && t.producerDrops == 0 && t.consumerSkips == 0;
    p.paintText(642, 657, 160, good ? "GOOD" : "CHECK", 8, good ? kColorGood : kColorWarning, TextAlign::kLeft);
}

void paintStatus(const DashboardPainter& p, const UiTelemetrySnapshot& t) {
    p.paintPanel(844, 323, 401, 238, "STATUS", "CONNECTION & STREAM STATE");
    p.paintText(858, 379, 187, "CORVEL", 10, kColorAccent, TextAlign::kLeft);
    p.paintText(1054, 379, 176, "DAW -> OBS BRIDGE", 9, kColorLabel, TextAlign::kRight);
    p.paintText(858, 395, 373, "Low-latency shared-memory transport for routing the DAW master to OBS.", 8,
                kColorTextSecondary, TextAlign::kLeft);
    p.paintText(858, 407, 373, "The native playback path remains untouched.", 8, kColorTextSecondary,
                TextAlign::kLeft);
    const bool streaming = t.sourceSampleRate != 0;
    // 980 per mille is about -0.18 dB (20·log10 0.98); either input channel above it flags
    // clipping. Output peaks are not checked.
    const bool clipping = t.inputPeakLPermille > 980 || t.inputPeakRPermille > 980;
    // This health test uses underruns, while the diagnostics verdict ignores them and looks at
    // drops and skips, so the two can differ.
    const bool healthy = t.lastTransportError == 0 && t.consumerUnderruns == 0;
    p.paintStatusRow(431, "AUDIO ROUTING", t.transportReady ? "Active" : "Waiting", t.transportReady, false);
    p.paintStatusRow(455, "OBS CONNECTION", t.receiverConnected ? "Connected" : "Offline", t.receiverConnected, false);
    p.paintStatusRow(479, "AUDIO STREAM", streaming ? "Streaming" : "Idle", streaming, false);
    p.paintStatusRow(503, "CLIPPING", clipping ? "Check" : "None", !clipping, !clipping);
    p.paintStatusRow(527, "BUFFER HEALTH", healthy ? "Good" : "Check", healthy, false);
}

void paintCredits(const DashboardPainter& p) {
    p.paintPanel(844, 571, 401, 116, "CREATOR  /  CONTACT", "");
    p.paintText(858, 623, 373, kMakerCredits, 11, kColorText, TextAlign::kLeft);
    p.paintText(858, 644, 205, kMakerEmail, 10, kColorAccent, TextAlign::kLeft);
    p.paintText(1062, 644, 168, kMakerWebAddress, 10, kColorAccent, TextAlign::kRight);
    p.paintText(858, 666, 373, "DAW AUDIO  ->  STREAM READY", 8, kColorLabel, TextAlign::kLeft);
}

void paintFooter(const DashboardPainter& p, const PassInputs& in) {
    const UiTelemetrySnapshot& t = in.telemetry;
    p.paintRoundedRect(15, 697, 1230, 48, kColorFooter, kColorBorder, 5);
    p.paintLogoMark(29, 705, 459.0 / 11.0, 34, true, false);
    p.paintText(71, 707, 145, "CORVEL", 10, kColorAccent, TextAlign::kLeft);
    p.paintText(71, 726, 145, "DAW -> OBS BRIDGE", 8, kColorLabel, TextAlign::kLeft);
    p.paintText(220, 712, 510, "RECORD   \xE2\x80\xA2   PRODUCE   \xE2\x80\xA2   STREAM", 9, kColorLabel, TextAlign::kLeft);
    struct Chip {
        double x, w;
        const char* label;
        std::string value;
    };
    // SR shows "-" until a rate is reported. BUF is telemetry's target queue. LAT is the
    // jitter-protection parameter in ms, not a measured value. MODE comes from the parameter, not
    // from telemetry's bufferMode.
    const Chip chips[4] = {
        {859, 62, "SR", t.sourceSampleRate != 0 ? formatHz(t.sourceSampleRate) : "-"},
        {922, 62, "BUF", std::to_string(t.targetQueueFrames)},
        {987, 62, "LAT", std::to_string(jitterFromNormalized(in.jitter)) + " ms"},
        {1048, 88, "MODE", bufferModeName(in.mode)},
    };
    for (const Chip& chip : chips) {
        p.paintText(chip.x, 707, chip.w, chip.label, 8, kColorTextSecondary, TextAlign::kLeft);
        p.paintText(chip.x, 724, chip.w, chip.value, 10, kColorText, TextAlign::kLeft);
    }
    // Follows transportReady alone, unlike the OBS status row, which also needs a receiver.
    p.paintText(1145, 716, 58, t.transportReady ? "ONLINE" : "OFFLINE", 9,
                t.transportReady ? kColorGood : kColorTextSecondary, TextAlign::kLeft);
    p.paintRoundedRect(1203, 708, 28, 28, kColorButton, kColorBorder, 3);
    p.paintText(1203, 715, 28, "S", 11, kColorText, TextAlign::kCentre);
}

}  // namespace

// Scales are refreshed first, so a resized view paints and hit-tests at its new size; all inputs
// are gathered before the painter is built.
void CorvelMainView::draw(CDrawContext* context) {
    updateScales();
    PassInputs in;
    in.telemetry = readTelemetrySnapshot();
    context->setDrawMode(kAntiAliasing);
    in.mode = currentMode();
    in.manual = parameterValue(kParamSampleRateMode) >= 0.5;
    in.manualRate = parameterValue(kParamManualSourceRate);
    for (size_t i = 0; i < kCustomKnobs.size(); ++i) {
        in.knobValues[i] = parameterValue(kCustomKnobs[i].paramId);
    }
    in.jitter = parameterValue(kParamJitterProtection);

    const DashboardPainter painter(*context, scaleX_, scaleY_, meters_, animationPhase_);
    paintHeader(painter);
    paintRouting(painter, in);
    paintBuffering(painter, in);
    paintLevels(painter);
    paintDiagnostics(painter, in.telemetry);
    paintStatus(painter, in.telemetry);
    paintCredits(painter);
    paintFooter(painter, in);
    // Clears the dirty flag after the full pass, so the next repaint waits for another invalid().
    setDirty(false);
}

}  // namespace CorvelRimo
