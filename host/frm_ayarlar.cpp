/*
 * Builds the settings window from two fixed descriptions. The form gets the caption, a white
 * background, a fixed single border with no maximise or minimise button, the icon and a 9750 x
 * 3615 twip client area. One bordered picture box at the top-left corner shows the help picture.
 * The icon and the picture are each built once, on first use, as function-local statics that last
 * until the program ends, so the settings can hold plain pointers to them. TheFrmAyarlar makes the
 * one form on its first call.
 */
#include "host/frm_ayarlar.h"

#include "assets/embedded.h"
#include "common/window_caption.h"
#include "platform/picture.h"

namespace {

const platform::Picture& Icon() {
    static const platform::Picture picture(assets::Icon());
    return picture;
}

const platform::Picture& HelpPicture() {
    static const platform::Picture picture(assets::HelpPicture());
    return picture;
}

platform::FormSettings FrmAyarlarSettings() {
    platform::FormSettings settings;
    settings.caption = WindowCaption;
    settings.backColor = platform::kWhite;
    settings.borderStyle = 1;  // fixed single: title bar, thin frame, no resizing
    settings.maxButton = false;
    settings.minButton = false;
    settings.icon = &Icon();
    settings.clientWidth = 9750;  // twips
    settings.clientHeight = 3615;
    settings.startUpPosition = 2;  // centred on the screen
    settings.showInTaskbar = true;
    return settings;
}

platform::PictureBoxSettings Picture1Settings() {
    platform::PictureBoxSettings settings;
    settings.left = 0;  // twips
    settings.top = 0;
    settings.width = 9735;
    settings.height = 3615;
    settings.border = true;
    settings.picture = &HelpPicture();
    return settings;
}

}  // namespace

// The Form base is built first, from its settings, so Picture1 is placed on a form that already
// has its caption, border and size.
FrmAyarlar::FrmAyarlar() : Form(FrmAyarlarSettings()), Picture1(*this, Picture1Settings()) {}

FrmAyarlar& TheFrmAyarlar() {
    static FrmAyarlar form;
    return form;
}
