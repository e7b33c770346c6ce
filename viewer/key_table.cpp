/*
 * Handles one key press against the shared view state and calls back into the host for drawing,
 * help and exit. Every key first sets the tour counter back to 0. Field-of-view keys step by 3 and
 * clamp, then redraw in full. Scale and arrow keys change the transform and redraw quickly. F3 to
 * F8 set the lighting, then run otoc and Pohled.
 */
#include "viewer/key_table.h"

namespace viewer {

namespace {

constexpr std::int32_t kFieldOfViewStep = 3;
constexpr double kNarrowFactor = 0.9;  // End
constexpr double kWidenFactor = 1.1;   // Home

// Left, Top, Width, Height, then Visible: placed anew also when shown.
void ShowHelp(ControlsHost& host) {
    // 325 is half the 650 width, but 145 is not half the 290 height. A 1920 x 1080 window gives
    // left 635, top 395.
    host.PlaceHelp(host.ScaleWidth() / 2 - 325, host.ScaleHeight() / 2 - 145, kHelpWidth,
                   kHelpHeight);
    host.SetHelpVisible(true);
}

// Formed in double precision, kept in single precision.
float Stepped(float value, double step) {
    // An arrow step of ±1 changes a rotation by one degree each press.
    return static_cast<float>(static_cast<double>(value) + step);
}

// Eight End presses from 1 give about 0.43. Home at 9.5 gives 10.45, which is clamped to 9.99999.
float Scaled(float value, double factor) {
    return static_cast<float>(static_cast<double>(value) * factor);
}

}  // namespace

void key_isle(ViewState& view, std::int16_t& KeyCode, ControlsHost& host) {
    // Zeroed afresh for every key: nothing one lighting key leaves in it
    // reaches the next.
    float lightArray[4] = {0, 0, 0, 0};

    // Any key, including one outside the table, restarts the tour's count from 0.
    view.tourTicks = 0;
    const std::int16_t code = KeyCode;
    switch (code) {
        case kKeyEscape:
            // With help hidden the first Escape shows it; a second Escape while it shows exits.
            if (host.HelpVisible()) {
                host.ExitSequence();
            } else {
                ShowHelp(host);
            }
            break;
        case kKeyF1:
            ShowHelp(host);
            break;
        case kKeyF9:
            host.SetHelpVisible(false);
            break;
        case kKeyF10:
            host.ExitSequence();
            break;
        case kKeyPageUp:
            // From 100 one PageUp gives 97; clamping keeps the value inside kNarrowestView and
            // kWidestView.
            view.fieldOfView -= kFieldOfViewStep;
            if (view.fieldOfView < kNarrowestView) {
                view.fieldOfView = kNarrowestView;
            }
            host.FullRedraw();
            break;
        case kKeyPageDown:
            view.fieldOfView += kFieldOfViewStep;
            if (view.fieldOfView > kWidestView) {
                view.fieldOfView = kWidestView;
            }
            host.FullRedraw();
            break;
        case kKeyF2:
            view.fieldOfView = kWidestView;
            // F2 sets both the widest view and the smallest scale in one step.
            view.scale = kSmallestScale;
            host.FullRedraw();
            break;
        case kKeyEnd:
            view.scale = Scaled(view.scale, kNarrowFactor);
            if (view.scale < kSmallestScale) {
                view.scale = kSmallestScale;
            }
            host.QuickRedraw();
            break;
        case kKeyHome:
            view.scale = Scaled(view.scale, kWidenFactor);
            if (view.scale > kLargestScale) {
                view.scale = kLargestScale;
            }
            host.QuickRedraw();
            break;
        case kKeyLeft:
            view.rotationY = Stepped(view.rotationY, -1);
            host.QuickRedraw();
            break;
        case kKeyUp:
            view.rotationX = Stepped(view.rotationX, -1);
            host.QuickRedraw();
            break;
        case kKeyRight:
            view.rotationY = Stepped(view.rotationY, 1);
            host.QuickRedraw();
            break;
        case kKeyDown:
            view.rotationX = Stepped(view.rotationX, 1);
            host.QuickRedraw();
            break;
        default:
            // VK_F3 to VK_F8 are consecutive codes, so one range covers the six lighting keys.
            if (code >= kKeyF3 && code <= kKeyF8) {
                host.LightingMode(code, lightArray);
                host.otoc();
                host.Pohled();
            }
            break;
    }
}

}  // namespace viewer
