// What the viewer's controls (the tour, the key table, mouse look and the
// wheel) ask of the viewer window: the renderer's operations, the few
// controls they touch and the window-system calls they make.
//
// The viewer window implements it over the renderer and its controls; the
// unit tests implement it to record what the controls ask for and in which
// order.
#pragma once

#include <cstdint>

namespace viewer {

class ControlsHost {
public:
    virtual ~ControlsHost() = default;

    // The renderer: otoc, Pohled, then a second draw.
    virtual void FullRedraw() = 0;
    // The renderer: model-view transform, replay of the sphere's list, swap.
    virtual void QuickRedraw() = 0;
    virtual void otoc() = 0;
    virtual void Pohled() = 0;
    // The OpenGL calls of one lighting key (F3 to F8), with the key table's
    // light array.
    virtual void LightingMode(std::int16_t keyCode, float (&lightArray)[4]) = 0;

    // The window's inner size in pixels, read afresh at every call.
    virtual double ScaleWidth() = 0;
    virtual double ScaleHeight() = 0;

    // The help picture box: Left, Top, Width and Height in this order.
    virtual void PlaceHelp(double left, double top, double width, double height) = 0;
    virtual bool HelpVisible() = 0;
    virtual void SetHelpVisible(bool visible) = 0;

    // Takes the wheel hook off, shows the cursor and ends the program. Does
    // not return in the program.
    virtual void ExitSequence() = 0;

    // The tour's tick: the drawing surface takes the keyboard focus; the
    // program's active window (0 when none); the end of the program at once,
    // without the exit sequence.
    virtual void FocusDrawingSurface() = 0;
    virtual std::uint32_t ActiveWindow() = 0;
    virtual void EndAtOnce() = 0;

    // Mouse look: puts the cursor at a screen pixel, and refreshes the
    // shared cursor position from the cursor.
    virtual void SetCursorPos(std::int32_t x, std::int32_t y) = 0;
    virtual void ReadMouse() = 0;
};

}  // namespace viewer
