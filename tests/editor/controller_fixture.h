// The plug-in's real edit controller, initialized with a host context and a component
// handler that records the edits the view reports.
#pragma once

#include "controller.h"
#include "corvel_main_view.h"
#include "vst3_host.h"

#include "protocol.h"

namespace corvel::test {

class ControllerFixture {
public:
    ControllerFixture() {
        controller_ = static_cast<CorvelRimo::Controller*>(
            static_cast<Steinberg::Vst::IEditController*>(CorvelRimo::Controller::createInstance(nullptr)));
        controller_->initialize(&host_);
        controller_->setComponentHandler(&handler_);
    }
    ~ControllerFixture() {
        controller_->setComponentHandler(nullptr);
        controller_->terminate();
        controller_->release();
    }
    ControllerFixture(const ControllerFixture&) = delete;
    ControllerFixture& operator=(const ControllerFixture&) = delete;

    CorvelRimo::Controller* controller() const { return controller_; }
    vst3host::ComponentHandler& handler() { return handler_; }

private:
    vst3host::TestHostApplication host_;
    vst3host::ComponentHandler handler_;
    CorvelRimo::Controller* controller_ = nullptr;
};

// Owns one reference to a view (views are reference counted).
template <typename View>
class ViewRef {
public:
    explicit ViewRef(View* view) : view_(view) {}
    ~ViewRef() { reset(); }
    ViewRef(const ViewRef&) = delete;
    ViewRef& operator=(const ViewRef&) = delete;
    View* operator->() const { return view_; }
    View& operator*() const { return *view_; }
    View* get() const { return view_; }
    void reset() {
        if (view_) {
            view_->forget();
            view_ = nullptr;
        }
    }

private:
    View* view_;
};

}  // namespace corvel::test
