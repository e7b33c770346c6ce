// The form runtime: forms, picture boxes, labels and timers over X windows.
//
// A form is a class derived from Form whose controls are its members. Each
// control registers with its container when it is constructed, so the
// members' declaration order is the stored order of the form: a control
// declared earlier lies above its later siblings. Windows are created when
// the form is loaded (hidden), and destroyed when it is unloaded.
//
// Events run one at a time on the message loop's thread (app.h: Run).
// Form events are virtual functions; control events are function members
// that the form sets in its constructor.
//
// Units: a form is placed in twips. Its controls are placed in the form's
// scale mode (twips or pixels), and a picture box's own children in the
// picture box's scale mode.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

class Picture;
struct WindowState;  // the layer's X state of one window
struct TimerState;   // the layer's state of one timer

enum class ScaleMode { Twips = 1, Pixels = 3 };

// Colours are 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kRed = 0xFF0000;
// The system's window background colour (&H80000005&).
inline constexpr Color kWindowBackground = 0xFFFFFF;

class Container;

// Anything that lives in a container: picture boxes, labels, timers.
class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Container& Parent() const { return *parent_; }

protected:
    explicit Control(Container& parent);

private:
    Container* parent_;
};

// A form or a picture box: something that holds controls and has a window.
class Container {
public:
    virtual ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The X window id; 0 while the window does not exist.
    HWND hWnd() const;

    // The inner area in this container's scale mode.
    ScaleMode Scale() const { return scaleMode_; }
    double ScaleWidth() const;
    double ScaleHeight() const;

    // Controls in stored order (the layer's bookkeeping).
    const std::vector<Control*>& Controls() const { return controls_; }

protected:
    explicit Container(ScaleMode scaleMode);

    std::unique_ptr<WindowState> window_;

private:
    friend class Control;
    friend WindowState& StateOf(const Container& container);
    ScaleMode scaleMode_;
    std::vector<Control*> controls_;
};

struct FormSettings {
    std::string caption;
    int borderStyle = 2;  // 0 none, 1 fixed single (title bar, not resizable), 2 sizable
    bool maxButton = true;
    bool minButton = true;
    int windowState = 0;  // 0 normal, 2 maximised
    ScaleMode scaleMode = ScaleMode::Twips;
    Color backColor = kWindowBackground;
    bool showInTaskbar = true;
    int startUpPosition = 0;  // 2: centred on the screen
    const Picture* icon = nullptr;
    double clientWidth = 4800;   // twips
    double clientHeight = 3600;  // twips
};

class Form : public Container {
public:
    explicit Form(FormSettings settings);
    ~Form() override;

    // Events.
    virtual void Form_Load() {}
    virtual void Form_Resize() {}
    virtual void Form_Activate() {}
    virtual void Form_Deactivate() {}
    virtual void Form_Unload(int& cancel) { (void)cancel; }
    virtual void Form_Terminate() {}

    // Loads the form if needed, then shows it; Resize follows once the window
    // is shown at its size, and Activate once it holds the input focus.
    void Show();
    bool Loaded() const;
    bool Visible() const;
    const FormSettings& Settings() const { return settings_; }

    // Place and size in twips.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetWidth(double twips);
    void SetHeight(double twips);
    void Move(double left, double top, double width, double height);

private:
    friend void Load(Form&);
    friend void Unload(Form&);
    FormSettings settings_;
};

// Creates the form's windows, hidden, and runs its Load event.
void Load(Form& form);
// Runs the Unload event; unless it cancels, destroys the windows, then runs
// the Terminate event.
void Unload(Form& form);

struct PictureBoxSettings {
    double left = 0;  // in the container's scale mode
    double top = 0;
    double width = 0;
    double height = 0;
    bool border = true;  // a picture box's standard single-line border
    bool visible = true;
    Color backColor = kWindowBackground;
    const Picture* picture = nullptr;  // drawn at its own size from the top-left corner
    ScaleMode scaleMode = ScaleMode::Twips;
    // Created with the visual of the OpenGL pixel format (opengl.h) and never
    // painted by the layer, so that OpenGL owns its pixels.
    bool openGLSurface = false;
};

class PictureBox : public Control, public Container {
public:
    PictureBox(Container& parent, PictureBoxSettings settings);
    ~PictureBox() override;

    // Events.
    std::function<void()> Paint;
    std::function<void(std::int16_t& keyCode, std::int16_t shift)> KeyDown;
    std::function<void(std::int16_t button, std::int16_t shift, float x, float y)> MouseMove;

    // The device context: the same at every read for the life of the window.
    HDC hDC() const;

    // Place and size in the container's scale mode.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetLeft(double value);
    void SetTop(double value);
    void SetWidth(double value);
    void SetHeight(double value);
    void Move(double left, double top, double width, double height);

    bool Visible() const;
    void SetVisible(bool visible);

    // Gives this box the keyboard focus; key messages and the wheel go to it.
    void SetFocus();

    const PictureBoxSettings& Settings() const { return settings_; }

private:
    PictureBoxSettings settings_;
};

struct LabelSettings {
    std::string caption;
    double left = 0;  // in the container's scale mode
    double top = 0;
    bool autoSize = true;
    bool transparent = true;  // BackStyle 0
    Color foreColor = kBlack;
    Color backColor = kWindowBackground;
    std::string fontName = "Times New Roman";
    double fontSize = 8.25;  // points
    bool bold = false;
    bool italic = false;
};

// Text drawn with Xft on its container's surface.
class Label : public Control {
public:
    Label(Container& parent, LabelSettings settings);
    ~Label() override;

    const LabelSettings& Settings() const { return settings_; }

private:
    LabelSettings settings_;
};

// Raises Timer every Interval milliseconds while enabled and its form is
// loaded. An interval below the system's minimum runs at the minimum; a late
// timer fires once, never in a burst.
class Timer : public Control {
public:
    Timer(Container& parent, int intervalMs, bool enabled);
    ~Timer() override;

    std::function<void()> Tick;  // the Timer event

    int Interval() const;
    void SetInterval(int ms);
    bool Enabled() const;
    void SetEnabled(bool enabled);

private:
    friend TimerState& StateOf(const Timer& timer);
    std::unique_ptr<TimerState> state_;
};

// The system's minimum timer period, in milliseconds.
inline constexpr int kMinimumTimerPeriodMs = 10;

}  // namespace platform
