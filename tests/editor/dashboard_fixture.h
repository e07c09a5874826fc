// The dashboard view of the tests: on the real controller, reading a telemetry block in
// memory.
#pragma once

#include "controller_fixture.h"

#include <gtest/gtest.h>

namespace corvel::test {

// A dashboard view on the real controller, reading a telemetry block in memory.
class DashboardFixture : public ::testing::Test {
public:
    ControllerFixture fixture;
    audio::UiTelemetry block;
    ViewRef<CorvelRimo::CorvelMainView> view{new CorvelRimo::CorvelMainView(fixture.controller())};

    void SetUp() override { view->useTelemetryBlock(&block); }
    Steinberg::Vst::EditController* controller() const { return fixture.controller(); }
    vst3host::ComponentHandler& handler() { return fixture.handler(); }
};

}  // namespace corvel::test
