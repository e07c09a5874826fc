// The sizes a host gives the editor reach the dashboard: the view tree built from the
// shipped corvel.uidesc follows its frame, and the plug-in's editor, opened in a window by
// the real controller, hands every host size to the dashboard at zoom 1 and after a zoom
// it remembered. (What the window then shows: dashboard_on_screen.)
#include "controller_fixture.h"
#include "recording_plug_frame.h"
#include "vstgui/cframe.h"
#include "vstgui/vst3editor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace VSTGUI;
using corvel::test::ControllerFixture;
using corvel::test::RecordingPlugFrame;

namespace {

class ParentWindow {
public:
    ParentWindow()
        : hwnd_(CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 2700, 1700, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
    ~ParentWindow() { DestroyWindow(hwnd_); }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

// The template view and the dashboard inside an open editor's frame (null when the tree is
// not template > dashboard).
struct EditorTree {
    CView* templateView = nullptr;
    CorvelRimo::CorvelMainView* dashboard = nullptr;
};

EditorTree treeOf(const VST3Editor& editor) {
    EditorTree tree;
    CFrame* frame = editor.getFrame();
    if (!frame || frame->getChildren().size() != 1) {
        return tree;
    }
    tree.templateView = frame->getChildren()[0];
    auto* container = dynamic_cast<CViewContainer*>(tree.templateView);
    if (container && container->getChildren().size() == 1) {
        tree.dashboard = dynamic_cast<CorvelRimo::CorvelMainView*>(container->getChildren()[0]);
    }
    return tree;
}

TEST(EditorTemplate, TheShippedTemplatesTreeFollowsItsFrame) {
    ControllerFixture fixture;
    ParentWindow parent;
    ASSERT_NE(parent.get(), nullptr);
    // A plain editor: its delegate is the controller, as in the plug-in.
    auto* editor = new VST3Editor(fixture.controller(), "Editor", "corvel.uidesc");
    ASSERT_EQ(editor->getDelegate(), static_cast<VST3EditorDelegate*>(fixture.controller()));
    ASSERT_TRUE(editor->open(parent.get()));
    const EditorTree tree = treeOf(*editor);
    ASSERT_NE(tree.templateView, nullptr);
    ASSERT_NE(tree.dashboard, nullptr) << "the template's custom view is not the dashboard";
    EXPECT_EQ(tree.dashboard->getViewSize(), CRect(0, 0, 1260, 760));

    const CPoint sizes[] = {{5, 5}, {1890, 1140}, {1260, 380}, {1400, 760}, {1260, 760}};
    for (const CPoint& size : sizes) {
        editor->getFrame()->setSize(size.x, size.y);
        EXPECT_EQ(tree.templateView->getViewSize(), CRect(0, 0, size.x, size.y)) << size.x << "x" << size.y;
        EXPECT_EQ(tree.dashboard->getViewSize(), CRect(0, 0, size.x, size.y)) << size.x << "x" << size.y;
    }
    editor->release();
}

TEST(EditorTemplate, EveryHostSizeReachesTheDashboard) {
    struct HostResize {
        int width, height;
        bool checked;  // checkSizeConstraint before onSize
    };
    struct Case {
        const char* name;
        std::vector<HostResize> resizes;
        int windowWidth, windowHeight;
        double zoom;
        double scaleX, scaleY;  // the dashboard's drawing scale per axis
    };
    const Case cases[] = {
        {"design size", {}, 1260, 760, 1.0, 1.0, 1.0},
        {"checked half size", {{630, 380, true}}, 630, 380, 0.5, 0.5, 0.5},
        {"host-set 1260x380", {{1260, 380, false}}, 1260, 380, 1.0, 1.0, 0.5},
        {"host-set 1400x760", {{1400, 760, false}}, 1400, 760, 1.0, 1400.0 / 1260, 1.0},
        {"host-set 5x5", {{5, 5, false}}, 5, 5, 1.0, 5.0 / 1260, 5.0 / 760},
        {"host-set 1400x760 at a remembered zoom 0.5", {{630, 380, true}, {1400, 760, false}}, 1400, 760, 0.5,
         1400.0 / 1260, 1.0},
        {"host-set 945x760 at a remembered zoom 2", {{2520, 1520, true}, {945, 760, false}}, 945, 760, 2.0, 0.75,
         1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ControllerFixture fixture;
        ParentWindow parent;
        RecordingPlugFrame plugFrame;
        auto* view = fixture.controller()->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&plugFrame);
        ASSERT_EQ(view->attached(parent.get(), Steinberg::kPlatformTypeHWND), Steinberg::kResultOk);
        for (const HostResize& resize : k.resizes) {
            Steinberg::ViewRect r(0, 0, resize.width, resize.height);
            if (resize.checked) {
                view->checkSizeConstraint(&r);
            }
            EXPECT_EQ(view->onSize(&r), Steinberg::kResultOk);
        }
        auto* editor = dynamic_cast<VST3Editor*>(view);
        ASSERT_NE(editor, nullptr);
        const EditorTree tree = treeOf(*editor);
        ASSERT_NE(tree.dashboard, nullptr);
        RECT client{};
        GetClientRect(FindWindowExW(parent.get(), nullptr, L"CorvelDashboardFrame", nullptr), &client);
        EXPECT_EQ(client.right, k.windowWidth);
        EXPECT_EQ(client.bottom, k.windowHeight);
        const double zoom = editor->getFrame()->getZoom();
        EXPECT_DOUBLE_EQ(zoom, k.zoom);
        // The dashboard covers the window: its size in frame units times the zoom.
        EXPECT_NEAR(tree.dashboard->getWidth() * zoom, k.windowWidth, 1e-9);
        EXPECT_NEAR(tree.dashboard->getHeight() * zoom, k.windowHeight, 1e-9);
        EXPECT_NEAR(tree.dashboard->getWidth() / CorvelRimo::kEditorWidth * zoom, k.scaleX, 1e-9);
        EXPECT_NEAR(tree.dashboard->getHeight() / CorvelRimo::kEditorHeight * zoom, k.scaleY, 1e-9);
        view->removed();
        view->setFrame(nullptr);
        view->release();
    }
}

}  // namespace
