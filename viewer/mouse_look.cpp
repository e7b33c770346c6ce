#include "viewer/mouse_look.h"

#include <exception>

#include "common/rounding.h"

namespace viewer {

namespace {

constexpr double kPixelsPerDegree = 8;

// The cursor goes to the window's centre, and the step goes on from there.
void Recentre(std::int32_t& X, std::int32_t& Y, ControlsHost& host) {
    host.SetCursorPos(CLng(host.ScaleWidth() / 2), CLng(host.ScaleHeight() / 2));
    X = CLng(host.ScaleWidth() / 2);
    Y = CLng(host.ScaleHeight() / 2);
}

}  // namespace

void opengl_hareket(ViewState& view, std::int32_t& X, std::int32_t& Y, ControlsHost& host) {
    // The travel turns the view before any recentring, so the jump back to
    // the centre turns nothing.
    view.rotationY = static_cast<float>(
        static_cast<double>(view.rotationY) +
        (static_cast<double>(X) - static_cast<double>(view.lastMouseX)) / kPixelsPerDegree);
    view.rotationX = static_cast<float>(
        static_cast<double>(view.rotationX) +
        (static_cast<double>(Y) - static_cast<double>(view.lastMouseY)) / kPixelsPerDegree);
    if (X < kEdgeMargin || X > host.ScaleWidth() - kEdgeMargin) {
        Recentre(X, Y, host);
    }
    if (Y < kEdgeMargin || Y > host.ScaleHeight() - kEdgeMargin) {
        Recentre(X, Y, host);
    }
    view.lastMouseX = static_cast<float>(X);
    view.lastMouseY = static_cast<float>(Y);
    host.QuickRedraw();
    host.ReadMouse();
}

void MouseMoveEvent(ViewState& view, MousePoint& mousePos, ControlsHost& host) {
    try {
        opengl_hareket(view, mousePos.x, mousePos.y, host);
    } catch (const std::exception&) {
        // The step ends where it failed; the tour restarts all the same.
    }
    view.tourTicks = 0;
}

}  // namespace viewer
