// The full-screen viewer window: a borderless, maximised, topmost window
// with the drawing surface Picture1, the help picture, the two quality
// notices and the timers of the tour and of the notices.
#pragma once

#include "common/view_state.h"
#include "platform/forms.h"
#include "renderer/sphere_renderer.h"

class Form1 : public platform::Form {
public:
    Form1();

    void Form_Load() override;
    void Form_Resize() override;
    void Form_Activate() override;
    void Form_Deactivate() override;
    void Form_Unload(int& cancel) override;
    void Form_Terminate() override;

    // Gives the cursor back and ends the program at once.
    [[noreturn]] void ExitSequence();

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
    void Timer2_Timer();
};

// The program's one viewer window, made on first use.
Form1& TheForm1();
