// The layer's fixture for tests that run the viewer's form in the test's own
// process: the viewer's module-level state starts as the program starts it in
// every test, also when an earlier test of the same process ran the viewer
// (the window that the tour watches would otherwise be the earlier server's).
#pragma once

#include "tests/platform/layer_fixture.h"
#include "viewer/fare.h"
#include "viewer/tour.h"

namespace layertest {

class ViewerTest : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        viewer::WatchedWindow = 0;
        Fare::MousePos = {};
    }
};

}  // namespace layertest
