// The drawing toolkit on its own: arcs as Béziers, the UI description reader, the frame's
// mouse routing, and an editor whose description cannot be read.
#include "controller_fixture.h"
#include "vstgui/cframe.h"
#include "vstgui/cgraphicspath.h"
#include "vstgui/uidescription.h"
#include "vstgui/aspectratiovst3editor.h"
#include "vstgui/size_negotiation.h"
#include "vstgui/vstgui_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace VSTGUI;

namespace {

// Where the element leaves the pen: a Bézier's third point, otherwise its first. The next curve
// starts from there.
CPoint endOf(const CGraphicsPath::Element& e) {
    return e.kind == CGraphicsPath::Element::kBezier ? e.points[2] : e.points[0];
}

TEST(GraphicsPath, ArcsAreBeziersOfAtMost90DegreesOnTheCircle) {
    struct Case {
        double start, end;
        bool clockwise;
        size_t beziers;
        double sweep;
    };
    // Each case gives start and end in degrees, direction, expected curve count and the sweep
    // drawn. 0→91 needs two curves because one covers at most 90°. 90→0 clockwise goes the long
    // way, 270° in three curves, while counter-clockwise it is −90° in one. Equal angles draw no
    // curve.
    const Case cases[] = {
        {135, 405, true, 3, 270}, {135, 135, true, 0, 0}, {0, 90, true, 1, 90},
        {0, 91, true, 2, 91},     {90, 0, true, 3, 270},  {90, 0, false, 1, -90},
    };
    for (const Case& k : cases) {
        CGraphicsPath path;
        // The rect 100..151 gives the circle of centre 125.5 and radius 25.5 used by the checks
        // below.
        path.addArc(CRect(100, 100, 151, 151), k.start, k.end, k.clockwise);
        const auto& e = path.getElements();
        ASSERT_EQ(e.size(), 1 + k.beziers) << k.start << "->" << k.end;
        EXPECT_EQ(e[0].kind, CGraphicsPath::Element::kBeginSubpath);
        for (size_t i = 1; i < e.size(); ++i) {
            EXPECT_EQ(e[i].kind, CGraphicsPath::Element::kBezier);
            // The curve's midpoint lies on the circle within a hair.
            const CPoint p0 = endOf(e[i - 1]);
            const CPoint c1 = e[i].points[0], c2 = e[i].points[1], p3 = e[i].points[2];
            // A cubic Bézier at t = 0.5 is (P0 + 3·C1 + 3·C2 + P3)/8.
            const double mx = (p0.x + 3 * c1.x + 3 * c2.x + p3.x) / 8;
            const double my = (p0.y + 3 * c1.y + 3 * c2.y + p3.y) / 8;
            EXPECT_NEAR(std::hypot(mx - 125.5, my - 125.5), 25.5, 0.01);
        }
        // The path must end at start + sweep on the circle. For example, 0→90 clockwise ends at
        // (125.5, 151), since y = 125.5 + 25.5·sin 90°.
        const double a = (k.start + k.sweep) * std::numbers::pi / 180;
        EXPECT_NEAR(endOf(e.back()).x, 125.5 + 25.5 * std::cos(a), 1e-9);
        EXPECT_NEAR(endOf(e.back()).y, 125.5 + 25.5 * std::sin(a), 1e-9);
    }
}

TEST(GraphicsPath, RoundRectIsClosedAndClampsItsRadius) {
    CGraphicsPath path;
    // Radius 8 is more than a 4-high rect can hold. The loop checks that no drawn point leaves y
    // 0..4, allowing 1e-9 for rounding.
    path.addRoundRect(CRect(0, 0, 10, 4), 8);
    const auto& e = path.getElements();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back().kind, CGraphicsPath::Element::kCloseSubpath);
    for (const auto& element : e) {
        for (const CPoint& p : element.points) {
            // Close elements are left out of the bounds check.
            if (element.kind != CGraphicsPath::Element::kCloseSubpath) {
                EXPECT_GE(p.y, -1e-9);
                EXPECT_LE(p.y, 4 + 1e-9);
            }
        }
    }
}

TEST(UIDescriptionFile, TheShippedFileHoldsTheEditorTemplate) {
    const auto xml = loadResource("corvel.uidesc");
    ASSERT_TRUE(xml.has_value());
    // Six lines, LF only, a final LF, no byte order mark.
    EXPECT_EQ(std::count(xml->begin(), xml->end(), '\n'), 6);
    EXPECT_EQ(xml->find('\r'), std::string::npos);
    // rfind from position 0 matches only at the very start, so nothing, not even a byte order
    // mark, may come before the XML declaration.
    EXPECT_EQ(xml->rfind("<?xml", 0), 0u);
    UIDescription description;
    ASSERT_TRUE(description.parse(*xml));
    const auto* editor = description.findTemplate("Editor");
    ASSERT_NE(editor, nullptr);
    // The template's size attribute gives the editor a width of 1260, the design width the
    // size-negotiation test also uses.
    EXPECT_EQ(editor->attributes.getPointAttribute("size")->x, 1260);
    ASSERT_EQ(editor->children.size(), 1u);
    const auto& view = editor->children[0].attributes;
    EXPECT_EQ(*view.getAttributeValue("custom-view-name"), "CorvelMainView");
    EXPECT_EQ(parseAutosize(*view.getAttributeValue("autosize")), kAutosizeAll);
    // Template names are matched case-sensitively.
    EXPECT_EQ(description.findTemplate("editor"), nullptr);
}

TEST(UIDescriptionFile, MalformedTextIsRefused) {
    // These are refused in turn: empty text, an unclosed root, mismatched tags, the wrong root
    // element and an unquoted attribute value.
    for (const char* text : {"", "<vstgui-ui-description>", "<a></b>", "<other/>",
                             "<vstgui-ui-description><template name=Editor/></vstgui-ui-description>"}) {
        UIDescription description;
        EXPECT_FALSE(description.parse(text)) << text;
    }
    UIDescription description;
    // Comments are skipped and entities decoded, so the name "a&amp;b" is found as "a&b".
    EXPECT_TRUE(description.parse("<vstgui-ui-description><!-- c --><template name=\"a&amp;b\"/></vstgui-ui-description>"));
    EXPECT_NE(description.findTemplate("a&b"), nullptr);
    // "#RRGGBBAA" reads hex pairs, so 10 20 30 40 become 16, 32, 48, 64. A four-digit form is
    // refused, and "~ " followed by a name gives a built-in colour.
    EXPECT_EQ(parseColor("#10203040"), CColor(16, 32, 48, 64));
    EXPECT_EQ(parseColor("~ BlackCColor"), kBlackCColor);
    EXPECT_FALSE(parseColor("#1020").has_value());
}

// A view that records the mouse events the frame routes to it.
class ProbeView : public CView {
public:
    using CView::CView;
    // What onMouseDown returns. The test changes it to see how the frame treats a press that wants
    // no further events.
    CMouseEventResult answer = kMouseEventHandled;
    CPoint lastWhere;
    int downs = 0, moves = 0, ups = 0, cancels = 0, idles = 0;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override {
        ++downs;
        lastWhere = where;
        return answer;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override {
        ++moves;
        lastWhere = where;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
        ++ups;
        lastWhere = where;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseCancel() override {
        ++cancels;
        return kMouseEventHandled;
    }
    void onIdle() override { ++idles; }
};

TEST(Frame, RoutesAZoomedPressToItsViewUntilReleaseOrCancel) {
    auto* frame = new CFrame(CRect(0, 0, 200, 100));
    auto* container = new CViewContainer(CRect(10, 10, 190, 90));
    auto* probe = new ProbeView(CRect(20, 20, 60, 60));
    probe->setWantsIdle(true);
    container->addView(probe);
    frame->addView(container);
    // At zoom 2, window coordinates are halved into frame coordinates.
    frame->setZoom(2.0);

    // Window (100, 100) is frame (50, 50), container (40, 40): inside the probe.
    EXPECT_EQ(frame->platformOnMouseDown(CPoint(100, 100), CButtonState(kLButton)), kMouseEventHandled);
    // The probe gets the point in its container's coordinates: frame (50, 50) minus the container
    // origin (10, 10). That point lies inside the probe's 20..60 rect.
    EXPECT_EQ(probe->lastWhere, CPoint(40, 40));
    EXPECT_TRUE(frame->hasMouseDownView());
    // Once a view has taken a press, moves and the release go to it even outside its rect, and the
    // release ends that capture.
    frame->platformOnMouseMoved(CPoint(300, 10), CButtonState(kLButton));  // outside: still the probe
    EXPECT_EQ(probe->moves, 1);
    frame->platformOnMouseUp(CPoint(300, 10), CButtonState(kLButton));
    EXPECT_EQ(probe->ups, 1);
    EXPECT_FALSE(frame->hasMouseDownView());

    frame->platformOnMouseDown(CPoint(100, 100), CButtonState(kLButton));
    frame->platformOnMouseCancel();
    EXPECT_EQ(probe->cancels, 1);
    // A second cancel with nothing captured reaches no view.
    frame->platformOnMouseCancel();
    EXPECT_EQ(probe->cancels, 1);

    // A press that needs no further events leaves nothing captured.
    probe->answer = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    frame->platformOnMouseDown(CPoint(100, 100), CButtonState(kLButton));
    EXPECT_FALSE(frame->hasMouseDownView());
    // Window (5, 5) is frame (2.5, 2.5), outside the container, so no view handles it.
    EXPECT_EQ(frame->platformOnMouseDown(CPoint(5, 5), CButtonState(kLButton)), kMouseEventNotHandled);

    // The probe gets idle calls because setWantsIdle(true) was set before it was added.
    frame->platformOnIdle();
    EXPECT_EQ(probe->idles, 1);
    // With mouse input disabled, a press over the probe no longer reaches it.
    probe->setMouseEnabled(false);
    const int downs = probe->downs;
    frame->platformOnMouseDown(CPoint(100, 100), CButtonState(kLButton));
    EXPECT_EQ(probe->downs, downs);
    frame->close();
}

// Records what the frame asks of its window.
class RecordingPlatformFrame : public IPlatformFrame {
public:
    // Both point to the test's own vectors, which outlive the frame.
    std::vector<CRect>* sizes;
    std::vector<CRect>* invalidated;
    RecordingPlatformFrame(std::vector<CRect>* s, std::vector<CRect>* i) : sizes(s), invalidated(i) {}
    void setSize(const CRect& windowRect) override { sizes->push_back(windowRect); }
    void invalidRect(const CRect& windowRect) override { invalidated->push_back(windowRect); }
};

TEST(Frame, InvalidationAndSizeReachTheWindowInWindowPixels) {
    std::vector<CRect> sizes;
    std::vector<CRect> invalidated;
    auto* frame = new CFrame(CRect(0, 0, 200, 100));
    auto* container = new CViewContainer(CRect(10, 10, 190, 90));
    auto* view = new CView(CRect(20, 20, 60, 60));
    container->addView(view);
    frame->addView(container);
    // Installed after the views are built, so the recorded calls start with setZoom.
    frame->setPlatformFrame(std::make_unique<RecordingPlatformFrame>(&sizes, &invalidated));

    frame->setZoom(1.5);
    ASSERT_FALSE(sizes.empty());
    // The 200 × 100 frame at zoom 1.5 is a 300 × 150 window.
    EXPECT_EQ(sizes.back(), CRect(0, 0, 300, 150));
    ASSERT_FALSE(invalidated.empty());
    EXPECT_EQ(invalidated.back(), CRect(0, 0, 300, 150));  // the whole window

    view->invalid();
    // The view's 20..60 inside a container at 10 is frame 30..70, which at zoom 1.5 is 45..105.
    EXPECT_EQ(invalidated.back(), CRect(45, 45, 105, 105));  // (30..70) x 1.5
    frame->setSize(100, 50);
    // A 100 × 50 frame at zoom 1.5 is 150 × 75.
    EXPECT_EQ(sizes.back(), CRect(0, 0, 150, 75));
    frame->close();
}

TEST(SizeNegotiation, ZoomLimitsAndWholePixels) {
    const SizeLimits limits{{630, 380}, {2520, 1520}};
    const CPoint design{1260, 760};
    struct ZoomCase {
        CPoint window;
        double contentScale;
        double zoom;
    };
    // The zoom fits the window divided by the content scale. 945 × 570 is 0.75 of the 1260 × 760
    // design, and 1400 × 760 stays at 1.0 because of its height. 1890 × 1140 at scale 1.5 is
    // exactly the design. 100 × 100 and 0 × 0 fall to the minimum 0.5, and 9000 × 9000 stops at
    // 2.0, the maximum limit of 2520 over 1260.
    const ZoomCase zooms[] = {
        {{1260, 760}, 1.0, 1.0},  {{1400, 760}, 1.0, 1.0},   {{945, 570}, 1.0, 0.75}, {{100, 100}, 1.0, 0.5},
        {{9000, 9000}, 1.0, 2.0}, {{1890, 1140}, 1.5, 1.0}, {{0, 0}, 1.0, 0.5},
    };
    for (const ZoomCase& k : zooms) {
        EXPECT_DOUBLE_EQ(fittingZoom(k.window, design, k.contentScale, limits, 0.5, 1.0), k.zoom)
            << k.window.x << "x" << k.window.y << " at " << k.contentScale;
    }
    // Without a reference size, or with a window that gives no finite zoom: the fallback.
    EXPECT_DOUBLE_EQ(fittingZoom({945, 570}, {0, 0}, 1.0, limits, 0.5, 1.25), 1.25);
    // 1e308 divided by 1e-308 overflows to infinity, so the fallback 1.25 is returned.
    EXPECT_DOUBLE_EQ(fittingZoom({1e308, 1e308}, design, 1e-308, std::nullopt, 0.5, 1.25), 1.25);
    // Without limits only the minimum zoom holds.
    EXPECT_DOUBLE_EQ(fittingZoom({100, 100}, design, 1.0, std::nullopt, 0.5, 1.0), 0.5);
    // Without limits, 5040 / 1260 = 4.0 is not capped.
    EXPECT_DOUBLE_EQ(fittingZoom({5040, 3040}, design, 1.0, std::nullopt, 0.5, 1.0), 4.0);

    // Limits scale with the content scale. At 1.5 the maximum width is 3780 and the minimum height
    // 570.
    EXPECT_EQ(clampToLimits({3000, 100}, limits, 1.0), CPoint(2520, 380));
    EXPECT_EQ(clampToLimits({4000, 100}, limits, 1.5), CPoint(3780, 570));
    EXPECT_EQ(clampToLimits({1000, 700}, limits, 1.0), CPoint(1000, 700));

    // The result rounds down, but a value a hair below a whole number counts as that number.
    // 1889.9999999 gives 1890, while 1140.7 gives 1140.
    const Steinberg::ViewRect down = wholePixelsRoundedDown({1889.9999999, 1140.7});
    EXPECT_EQ(down.getWidth(), 1890);
    EXPECT_EQ(down.getHeight(), 1140);
    Steinberg::ViewRect rounded(10, 20, 0, 0);
    // The origin is kept and the size rounded to nearest: 944.5 gives 945 and 569.4 gives 569.
    resizeRounded(rounded, {944.5, 569.4});
    EXPECT_EQ(rounded.left, 10);
    EXPECT_EQ(rounded.getWidth(), 945);
    EXPECT_EQ(rounded.getHeight(), 569);
}

TEST(Editor, OpenFailsWhenTheDescriptionCannotBeRead) {
    corvel::test::ControllerFixture fixture;
    HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    // Two failures are tried: a file that cannot be loaded, and the shipped file with a template
    // it lacks. The missing file gets the real template name, so only the file is at fault.
    for (const char* file : {"missing.uidesc", "corvel.uidesc"}) {
        auto* editor = new AspectRatioVST3Editor(fixture.controller(), file[0] == 'm' ? "Editor" : "NoSuchTemplate", file);
        EXPECT_FALSE(editor->open(parent)) << file;
        EXPECT_EQ(editor->getFrame(), nullptr);
        // attached reports failure the same way open did.
        EXPECT_EQ(editor->attached(parent, Steinberg::kPlatformTypeHWND), Steinberg::kResultFalse);
        // The editor is reference counted, so release drops the test's reference rather than
        // deleting it.
        editor->release();
    }
    DestroyWindow(parent);
}

}  // namespace
