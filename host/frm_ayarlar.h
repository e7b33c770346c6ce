// The settings window of the "/C" mode: the help picture in a bordered box,
// and nothing else. It has no code of its own; closing it ends the program.
#pragma once

#include "platform/forms.h"

class FrmAyarlar : public platform::Form {
public:
    FrmAyarlar();

    platform::PictureBox Picture1;
};

// The program's one settings window, made on first use.
FrmAyarlar& TheFrmAyarlar();
