// The full-screen viewer window: a borderless, maximised, topmost window
// with the drawing surface Picture1, the help picture, the two quality
// notices and the timers of the tour and of the notices.
#pragma once

#include <cstdint>

#include "common/view_state.h"
#include "platform/forms.h"
#include "renderer/sphere_renderer.h"
#include "viewer/controls_host.h"
#include "viewer/wheel_zoom.h"

class Form1 : public platform::Form, public viewer::WheelTarget {
public:
    Form1();
    ~Form1() override;

    void Form_Load() override;
    void Form_Resize() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_Unload(int& cancel) override;
    void Form_Terminate() override;

    // Takes the wheel hook off, gives the cursor back and ends the program
    // at once.
    [[noreturn]] void ExitSequence();

    // The viewer's controls: the key table, one mouse-look step, one wheel
    // step and one tick of the tour.
    void key_isle(std::int16_t& KeyCode);
    void opengl_hareket(std::int32_t& X, std::int32_t& Y);
    void scroll_move(std::int32_t& wParam) override;
    void Timer1_Timer();

    // The install copy: copies the running program's own file into the
    // system folder as <EXEName>.scr, replacing an older copy. Nothing calls
    // it. Catches nothing: throws when the system folder cannot be found or
    // its path needs 145 characters or more, and when the copy fails (no
    // source file, a target that cannot be written).
    void ekran_koruyucu_yap();

    // The view variables, all zero until Load sets them.
    ViewState viewState;

    // Controls in their stored order; an earlier one lies above a later sibling.
    platform::Timer Timer1;         // the tour's tick
    platform::PictureBox Picture2;  // the help picture
    platform::PictureBox Picture1;  // the drawing surface
    platform::Timer Timer2;         // hides the quality notices once
    platform::PictureBox Foto_Orta_Mesaj;
    platform::PictureBox Foto_Dusuk_Mesaj;
    platform::PictureBox Foto_Kucuk;  // 1024 x 1024 panorama, never shown
    platform::PictureBox Foto_Buyuk;  // 2048 x 2048 panorama, never shown
    platform::Label Label1;

    // Draws on Picture1: the OpenGL set-up, the texture, otoc, Pohled,
    // kamera, Objekt, Picture1's Paint event and the two redraws.
    renderer::SphereRenderer sphereRenderer;

private:
    // What the controls ask of this window, over its controls and renderer.
    class Controls : public viewer::ControlsHost {
    public:
        explicit Controls(Form1& form) : form_(form) {}
        void FullRedraw() override;
        void QuickRedraw() override;
        void otoc() override;
        void Pohled() override;
        void LightingMode(std::int16_t keyCode, float (&lightArray)[4]) override;
        double ScaleWidth() override;
        double ScaleHeight() override;
        void PlaceHelp(double left, double top, double width, double height) override;
        bool HelpVisible() override;
        void SetHelpVisible(bool visible) override;
        void ExitSequence() override;
        void FocusDrawingSurface() override;
        std::uint32_t ActiveWindow() override;
        void EndAtOnce() override;
        void SetCursorPos(std::int32_t x, std::int32_t y) override;
        void ReadMouse() override;

    private:
        Form1& form_;
    };

    void Timer2_Timer();
    void MouseMove();

    Controls controls_{*this};
};

// The program's one viewer window, made on first use.
Form1& TheForm1();
