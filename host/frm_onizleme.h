// The preview form of the "/P" mode: loaded but never shown. Its black panel
// Picture1, with the product's title in white and red, is moved into the
// host's preview window; a 400 ms watch unloads the form once that window is
// gone or a close request has taken the panel back.
#pragma once

#include <memory>
#include <vector>

#include "platform/forms.h"

class FrmOnizleme : public platform::Form {
public:
    FrmOnizleme();

    void Form_Load() override;
    void Form_Unload(int& cancel) override;

    // The control array Label1: element 2 lies on the form, the others in the panel.
    platform::Label& Label1(int index) { return *label1_.at(static_cast<std::size_t>(index)); }

    platform::Timer Timer1;
    platform::PictureBox Picture1;  // the panel

private:
    void Timer1_Timer();

    std::vector<std::unique_ptr<platform::Label>> label1_;
};

// The program's one preview form, made on first use.
FrmOnizleme& TheFrmOnizleme();
