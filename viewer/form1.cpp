/*
 * Builds the viewer window and joins it to the shared view controls. The window owns the pictures,
 * the boxes, the two timers and the renderer. It routes their events into the key table, mouse
 * look, the wheel and the tour through one shared viewState. Those free functions call back
 * through the private Controls adapter, which forwards to the renderer, the help box and the
 * platform. Unload, Deactivate and Terminate all run ExitSequence. Timer2's tick hides the quality
 * notices and hands over to Timer1.
 */
#include "viewer/form1.h"

#include <stdexcept>
#include <string>

#include "assets/embedded.h"
#include "common/window_caption.h"
#include "platform/app.h"
#include "platform/picture.h"
#include "platform/system_folder.h"
#include "platform/window_services.h"
#include "renderer/lighting_modes.h"
#include "viewer/fare.h"
#include "viewer/key_table.h"
#include "viewer/mouse_look.h"
#include "viewer/tour.h"

namespace {

// The pictures that the window shows; they live as long as the program, and
// the boxes hold pointers to them.
struct StoredPictures {
    platform::Picture icon{assets::Icon()};
    platform::Picture help{assets::HelpPicture()};
    platform::Picture mediumQualityNotice{assets::MediumQualityNotice()};
    platform::Picture lowQualityNotice{assets::LowQualityNotice()};
    platform::Picture panoramaSmall{assets::PanoramaSmall()};
    platform::Picture panoramaLarge{assets::PanoramaLarge()};
};

// Built on first call and kept until the program ends, so every box and the form icon can hold a
// pointer into it.
const StoredPictures& Pictures() {
    static const StoredPictures pictures;
    return pictures;
}

platform::FormSettings Form1Settings() {
    platform::FormSettings settings;
    settings.caption = WindowCaption;
    settings.borderStyle = 0;
    settings.windowState = 2;  // maximised
    settings.scaleMode = platform::ScaleMode::Pixels;
    settings.backColor = platform::kWindowBackground;
    settings.showInTaskbar = false;
    settings.startUpPosition = 2;
    // A pointer into the stored pictures, so it stays valid for the form's whole life.
    settings.icon = &Pictures().icon;
    return settings;
}

// A hidden, bordered box that shows a stored picture at its own size.
platform::PictureBoxSettings HiddenPictureBox(const platform::Picture& picture, double width,
                                              double height) {
    platform::PictureBoxSettings settings;
    settings.width = width;  // pixels
    settings.height = height;
    settings.border = true;
    settings.visible = false;
    // Only a pointer is stored; every caller passes a member of Pictures(), which outlives the
    // box.
    settings.picture = &picture;
    settings.scaleMode = platform::ScaleMode::Pixels;
    return settings;
}

// No size is set here; Form_Resize gives Picture1 the client area's width and height.
platform::PictureBoxSettings Picture1Settings() {
    platform::PictureBoxSettings settings;
    settings.left = 0;
    settings.top = 0;
    settings.border = false;
    settings.scaleMode = platform::ScaleMode::Pixels;
    settings.openGLSurface = true;
    return settings;
}

platform::LabelSettings Label1Settings() {
    platform::LabelSettings settings;
    settings.caption = "F1 = Yardım - F10 Çıkış";
    settings.left = 0;
    // Placed 120 twips down; the form measures in pixels.
    settings.top = 120 / platform::Screen::TwipsPerPixelY();
    settings.autoSize = true;
    settings.transparent = true;
    settings.foreColor = platform::kBlack;
    return settings;
}

}  // namespace

// The list follows the member order in form1.h. Picture1 must exist before Timer2 and the boxes
// parented on it, and sphereRenderer after every box it is handed. Reordering the header's members
// would pass objects that are not yet built.
Form1::Form1()
    : Form(Form1Settings()),
      Timer1(*this, 1, true),
      Picture2(*this, HiddenPictureBox(Pictures().help, 650, 286)),
      Picture1(*this, Picture1Settings()),
      Timer2(Picture1, 5000, true),
      Foto_Orta_Mesaj(Picture1, HiddenPictureBox(Pictures().mediumQualityNotice, 610, 80)),
      Foto_Dusuk_Mesaj(Picture1, HiddenPictureBox(Pictures().lowQualityNotice, 610, 80)),
      Foto_Kucuk(Picture1, HiddenPictureBox(Pictures().panoramaSmall, 1024, 1024)),
      Foto_Buyuk(Picture1, HiddenPictureBox(Pictures().panoramaLarge, 2048, 2048)),
      Label1(*this, Label1Settings()),
      sphereRenderer(viewState, Picture1,
                     {.Foto_Kucuk = Foto_Kucuk,
                      .Foto_Buyuk = Foto_Buyuk,
                      .Foto_Dusuk_Mesaj = Foto_Dusuk_Mesaj,
                      .Foto_Orta_Mesaj = Foto_Orta_Mesaj}) {
    // The handlers capture this, so they rely on the form staying at the address TheForm1's static
    // gives it.
    Timer1.Tick = [this] { Timer1_Timer(); };
    Timer2.Tick = [this] { Timer2_Timer(); };
    Picture1.Paint = [this] { sphereRenderer.Picture1_Paint(); };
    // Keys and mouse moves of every picture box steer the view alike.
    for (platform::PictureBox* box :
         {&Picture1, &Picture2, &Foto_Orta_Mesaj, &Foto_Dusuk_Mesaj, &Foto_Kucuk, &Foto_Buyuk}) {
        // The shift state is dropped; only the key code reaches the key table.
        box->KeyDown = [this](std::int16_t& keyCode, std::int16_t /*shift*/) { key_isle(keyCode); };
        // The event's coordinates are dropped. Mouse look works from Fare::MousePos, which the
        // previous step read.
        box->MouseMove = [this](std::int16_t, std::int16_t, float, float) { MouseMove(); };
    }
    // Wheel steps reach scroll_move from here on; the destructor clears the target so none reaches
    // a destroyed form.
    viewer::SetWheelTarget(this);
}

Form1::~Form1() {
    viewer::SetWheelTarget(nullptr);
}

void Form1::Form_Load() {
    // The form first shrinks to nothing and only fills the screen in the last step below.
    SetHeight(0);
    SetWidth(0);
    viewState.eyeX = 0;
    viewState.eyeY = 0;
    viewState.eyeZ = 18;
    viewState.fieldOfView = 100;
    sphereRenderer.opengl_ayarlar1();
    GLinicializace::HookWheel(Picture1.hWnd());
    platform::App::SetTaskVisible(false);
    // Lowers the cursor display count once; ExitSequence's ShowCursor(1) raises it back.
    platform::ShowCursor(0);
    Move(0, 0, platform::Screen::Width(), platform::Screen::Height());
}

void Form1::Form_Resize() {
    // Picture1 covers the whole client area, and the renderer redraws at the new size.
    Picture1.SetWidth(ScaleWidth());
    Picture1.SetHeight(ScaleHeight());
    sphereRenderer.FullRedraw();
    // The notices at the centre of the client area, whether shown or not.
    for (platform::PictureBox* notice : {&Foto_Dusuk_Mesaj, &Foto_Orta_Mesaj}) {
        // 305 and 40 are half of 610 and 80. In a 1920 x 1080 client area a notice lands at left
        // 655, top 500.
        notice->SetLeft(ScaleWidth() / 2 - 305);
        notice->SetTop(ScaleHeight() / 2 - 40);
        notice->SetWidth(610);
        notice->SetHeight(80);
    }
}

void Form1::Form_Activate() {
    // Keeps the window above all others without moving, resizing or activating it.
    platform::SetWindowPos(hWnd(), platform::HWND_TOPMOST, 0, 0, 0, 0,
                           platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_NOACTIVATE |
                               platform::SWP_SHOWWINDOW);
    // The focus goes to Picture1 so that its KeyDown feeds the key table.
    Picture1.SetFocus();
}

void Form1::Timer2_Timer() {
    Foto_Orta_Mesaj.SetVisible(false);
    Foto_Dusuk_Mesaj.SetVisible(false);
    // Switches itself off after the first tick, so the notices are hidden only once.
    Timer2.SetEnabled(false);
    Timer1.SetEnabled(true);
    Picture1.SetFocus();
}

void Form1::Form_Unload(int& /*cancel*/) {
    // ExitSequence does not return, so `cancel` is never read.
    ExitSequence();
}

void Form1::Form_Deactivate() {
    // Any loss of activation ends the program, just as unloading does.
    ExitSequence();
}

void Form1::Form_Terminate() {
    ExitSequence();
}

void Form1::ExitSequence() {
    // Removes the wheel hook from Picture1 before ending, then raises the cursor count that
    // Form_Load lowered.
    GLinicializace::UnhookWheel(Picture1.hWnd());
    platform::ShowCursor(1);
    platform::End();
}

// These four forward to the free functions with the shared viewState and controls_, through which
// those functions reach this window.
void Form1::key_isle(std::int16_t& KeyCode) {
    viewer::key_isle(viewState, KeyCode, controls_);
}

void Form1::opengl_hareket(std::int32_t& X, std::int32_t& Y) {
    viewer::opengl_hareket(viewState, X, Y, controls_);
}

void Form1::MouseMove() {
    viewer::MouseMoveEvent(viewState, Fare::MousePos, controls_);
}

void Form1::scroll_move(std::int32_t& wParam) {
    viewer::scroll_move(viewState, wParam, controls_);
}

void Form1::Timer1_Timer() {
    // WatchedWindow starts at 0, so the first tick records the active window that later ticks
    // compare against.
    viewer::TourTick(viewState, viewer::WatchedWindow, controls_);
}

void Form1::ekran_koruyucu_yap() {
    constexpr std::uint32_t kFolderBufferSize = 145;
    std::string buffer(kFolderBufferSize, '\0');
    // Asks for the system folder in a 145-character buffer. The return value is the path length
    // without the terminating NUL.
    const std::uint32_t length = platform::GetSystemDirectoryA(buffer.data(), kFolderBufferSize);
    // 0 is a failed query; a length that does not fit is the size needed.
    if (length == 0 || length >= kFolderBufferSize) {
        throw std::runtime_error("The system folder cannot be found.");
    }
    // Drops the NUL and the unused rest of the buffer.
    const std::string systemFolder = buffer.substr(0, length);
    const std::string source = platform::App::Path() + platform::kPathSeparator +
                               platform::App::EXEName() + platform::kProgramFileExtension;
    const std::string target =
        systemFolder + platform::kPathSeparator + platform::App::EXEName() + ".scr";
    platform::FileCopy(source, target);
}

void Form1::Controls::FullRedraw() {
    form_.sphereRenderer.FullRedraw();
}

void Form1::Controls::QuickRedraw() {
    form_.sphereRenderer.QuickRedraw();
}

void Form1::Controls::otoc() {
    form_.sphereRenderer.otoc();
}

void Form1::Controls::Pohled() {
    form_.sphereRenderer.Pohled();
}

void Form1::Controls::LightingMode(std::int16_t keyCode, float (&lightArray)[4]) {
    // Goes to the renderer's free function, not to sphereRenderer.
    renderer::LightingMode(keyCode, lightArray);
}

double Form1::Controls::ScaleWidth() {
    // Read from the form at every call, so a step sees the size after any resize.
    return form_.ScaleWidth();
}

double Form1::Controls::ScaleHeight() {
    return form_.ScaleHeight();
}

void Form1::Controls::PlaceHelp(double left, double top, double width, double height) {
    form_.Picture2.SetLeft(left);
    form_.Picture2.SetTop(top);
    form_.Picture2.SetWidth(width);
    form_.Picture2.SetHeight(height);
}

bool Form1::Controls::HelpVisible() {
    return form_.Picture2.Visible();
}

void Form1::Controls::SetHelpVisible(bool visible) {
    form_.Picture2.SetVisible(visible);
}

void Form1::Controls::ExitSequence() {
    // Does not return, so nothing after this call in a control runs.
    form_.ExitSequence();
}

void Form1::Controls::FocusDrawingSurface() {
    form_.Picture1.SetFocus();
}

std::uint32_t Form1::Controls::ActiveWindow() {
    return platform::GetActiveWindow();
}

void Form1::Controls::EndAtOnce() {
    // Unlike ExitSequence, this leaves the wheel hook on and the cursor count as it is.
    platform::End();
}

void Form1::Controls::SetCursorPos(std::int32_t x, std::int32_t y) {
    platform::SetCursorPos(x, y);
}

void Form1::Controls::ReadMouse() {
    // Refreshes Fare::MousePos, the same point that the next MouseMove passes to mouse look.
    Fare::ReadMouse();
}

// Built on first call and destroyed at program exit; its destructor clears the wheel target.
Form1& TheForm1() {
    static Form1 form;
    return form;
}
