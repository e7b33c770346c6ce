// The form runtime: forms, picture boxes and labels over X windows.
#include "platform/forms.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/app.h"
#include "platform/x11/backgrounds.h"
#include "platform/x11/connection.h"
#include "platform/x11/focus.h"
#include "platform/x11/geometry.h"
#include "platform/x11/glx.h"
#include "platform/x11/layer.h"
#include "platform/x11/window_creation.h"
#include "platform/x11/window_properties.h"
#include "platform/x11/windows.h"

namespace platform {

using x11::FromPixels;
using x11::InnerHeight;
using x11::InnerWidth;
using x11::ToPixels;
using x11::TppX;
using x11::TppY;

// Walks up through nested picture boxes to the form that holds them; a container that is neither a
// form nor a picture box, or a chain that ends in one, yields nullptr.
Form* FormOf(Container& container) {
    if (auto* form = dynamic_cast<Form*>(&container)) {
        return form;
    }
    if (auto* box = dynamic_cast<PictureBox*>(&container)) {
        return FormOf(box->Parent());
    }
    return nullptr;
}

// Every container makes its window state in its constructor, so this dereference has no empty case
// during the container's life.
WindowState& StateOf(const Container& container) {
    return *container.window_;
}

// Controls and containers.

Control::Control(Container& parent) : parent_(&parent) {
    // Registration happens during construction, so a form's member controls land in declaration
    // order, which is the stored stacking order.
    parent.controls_.push_back(this);
}

// Controls are members of the derived form, so they are destroyed before the Container base and
// the parent's list still exists when each one removes itself.
Control::~Control() {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

// The back pointer lets layer code that holds only a window state reach its container.
Container::Container(ScaleMode scaleMode)
    : window_(std::make_unique<WindowState>()), scaleMode_(scaleMode) {
    window_->container = this;
}

Container::~Container() = default;

HWND Container::hWnd() const {
    return static_cast<HWND>(window_->window);
}

// A picture box measures its inner area through the layer, while a form uses its whole stored
// geometry; both results are converted from pixels into this container's own scale mode.
double Container::ScaleWidth() const {
    const WindowState& state = *window_;
    int pixels = state.box != nullptr ? InnerWidth(state) : state.geometry().width;
    return FromPixels(pixels, scaleMode_, TppX());
}

double Container::ScaleHeight() const {
    const WindowState& state = *window_;
    int pixels = state.box != nullptr ? InnerHeight(state) : state.geometry().height;
    return FromPixels(pixels, scaleMode_, TppY());
}

// Forms.

Form::Form(FormSettings settings) : Container(settings.scaleMode), settings_(std::move(settings)) {
    // Marks this state as a form's, which the layer can test instead of casting.
    window_->form = this;
}

// An unloaded form has no windows, so destruction touches X only when the form is still loaded.
Form::~Form() {
    if (window_->loaded) {
        x11::DestroyFormWindows(*this);
    }
}

// Load is idempotent. The windows, children and loaded-list entry exist before Form_Load runs, so
// the event can use them. Timers are enlisted first but armed only if the form is still loaded
// after its Load event.
void Load(Form& form) {
    WindowState& state = StateOf(form);
    if (state.loaded) {
        return;
    }
    if (!x11::IsOpen()) {
        ReportRuntimeError("a form was loaded before the X display was opened");
    }
    x11::CreateFormWindow(form);
    x11::CreateChildren(form, state, form);
    state.loaded = true;
    x11::LoadedList().push_back(&form);
    x11::EnlistTimersOf(form);
    XFlush(x11::display());
    form.Form_Load();
    if (state.loaded) {
        x11::ArmTimersOf(form);
    }
}

void Unload(Form& form) {
    WindowState& state = StateOf(form);
    if (!state.loaded) {
        return;
    }
    int cancel = 0;
    form.Form_Unload(cancel);
    // Either the event cancelled, or it already unloaded the form itself, in which case destroying
    // and terminating again would repeat the work.
    if (cancel != 0 || !state.loaded) {
        return;
    }
    x11::DestroyFormWindows(form);
    form.Form_Terminate();
}

void Form::Show() {
    Load(*this);
    WindowState& state = *window_;
    // Load can leave the form unloaded, for example when its Load event unloads it; such a form,
    // or one already shown, is not shown again.
    if (!state.loaded || state.shown) {
        return;
    }
    Display* display = x11::display();
    state.shown = true;
    x11::CentreIfAsked(*this);
    const WindowGeometry& geometry = state.geometry();
    // X rejects a zero width or height, so sizes are raised to at least one pixel. The normal
    // hints and _NET_WM_STATE are written before mapping because a window manager reads them at
    // map time.
    XMoveResizeWindow(display, state.window, geometry.x, geometry.y,
                      static_cast<unsigned>(std::max(1, geometry.width)),
                      static_cast<unsigned>(std::max(1, geometry.height)));
    x11::SetNormalHints(state, settings_, x11::IsPlaced(settings_));
    // A window manager reads the state when the window is mapped.
    std::vector<long> atoms = x11::NetWmState(state, settings_);
    if (atoms.empty()) {
        // An empty state list deletes the property, so a value left from an earlier setting is not
        // read at map time.
        XDeleteProperty(display, state.window, x11::atom("_NET_WM_STATE"));
    } else {
        x11::SetCardinals(state.window, "_NET_WM_STATE", XA_ATOM, atoms);
    }
    XMapWindow(display, state.window);
    XFlush(display);
}

bool Form::Loaded() const {
    return window_->loaded;
}

bool Form::Visible() const {
    return window_->loaded && window_->shown;
}

double Form::Left() const {
    // The stored geometry is in pixels; multiplying by twips per pixel gives twips.
    return window_->geometry().x * TppX();
}
double Form::Top() const {
    return window_->geometry().y * TppY();
}

double Form::Width() const {
    // Before any geometry exists, the configured client size in twips is reported.
    if (!window_->geometrySet()) {
        return settings_.clientWidth;
    }
    return window_->geometry().width * TppX();
}

double Form::Height() const {
    if (!window_->geometrySet()) {
        return settings_.clientHeight;
    }
    return window_->geometry().height * TppY();
}

void Form::SetWidth(double twips) {
    // A geometry is set up first so that only the width changes. With 15 twips per pixel, 1000
    // twips gives lround(66.67) = 67 pixels; negative values become 0.
    x11::InitialGeometry(*this);
    WindowGeometry geometry = window_->geometry();
    geometry.width = std::max(0, static_cast<int>(std::lround(twips / TppX())));
    window_->SetGeometry(geometry);
    x11::ApplyFormGeometry(*this);
}

void Form::SetHeight(double twips) {
    x11::InitialGeometry(*this);
    WindowGeometry geometry = window_->geometry();
    geometry.height = std::max(0, static_cast<int>(std::lround(twips / TppY())));
    window_->SetGeometry(geometry);
    x11::ApplyFormGeometry(*this);
}

void Form::Move(double left, double top, double width, double height) {
    // Every field is replaced, so no initial geometry is needed first.
    window_->SetGeometry({.x = static_cast<int>(std::lround(left / TppX())),
                          .y = static_cast<int>(std::lround(top / TppY())),
                          .width = std::max(0, static_cast<int>(std::lround(width / TppX()))),
                          .height = std::max(0, static_cast<int>(std::lround(height / TppY())))});
    x11::ApplyFormGeometry(*this);
}

// Picture boxes.

PictureBox::PictureBox(Container& parent, PictureBoxSettings settings)
    : Control(parent), Container(settings.scaleMode), settings_(std::move(settings)) {
    window_->box = this;
}

// The window is destroyed under an error trap, and only while the display is open. The form's
// focus is then cleared if it still names this box, so it never points at a destroyed control.
PictureBox::~PictureBox() {
    if (window_->window != None && x11::IsOpen()) {
        x11::ErrorTrap trap;
        x11::DestroyWindowOf(*window_);
    }
    if (window_->form != nullptr) {
        WindowState& formState = StateOf(*window_->form);
        if (formState.focus == this) {
            formState.focus = nullptr;
        }
    }
}

HDC PictureBox::hDC() const {
    WindowState& state = *window_;
    if (state.window == None) {
        return nullptr;
    }
    // The context is made on first read and cached in the window state, so later reads return the
    // same handle; before the window exists there is none.
    if (state.dc == nullptr) {
        state.dc = x11::NewDeviceContext(state.window);
    }
    return state.dc;
}

double PictureBox::Left() const {
    return settings_.left;
}
double PictureBox::Top() const {
    return settings_.top;
}
double PictureBox::Width() const {
    return settings_.width;
}
double PictureBox::Height() const {
    return settings_.height;
}

// Each setter passes the other three stored values unchanged through Move, so there is a single
// path for placement.
void PictureBox::SetLeft(double value) {
    Move(value, settings_.top, settings_.width, settings_.height);
}
void PictureBox::SetTop(double value) {
    Move(settings_.left, value, settings_.width, settings_.height);
}
void PictureBox::SetWidth(double value) {
    Move(settings_.left, settings_.top, value, settings_.height);
}
void PictureBox::SetHeight(double value) {
    Move(settings_.left, settings_.top, settings_.width, value);
}

// The values are stored even before the window exists, to be used when it is created. They are in
// the parent's scale mode, so the parent's mode converts them to pixels; negative sizes are stored
// as 0.
void PictureBox::Move(double left, double top, double width, double height) {
    settings_.left = left;
    settings_.top = top;
    settings_.width = std::max(0.0, width);
    settings_.height = std::max(0.0, height);
    WindowState& state = *window_;
    if (state.window == None) {
        return;
    }
    ScaleMode mode = Parent().Scale();
    state.SetGeometry({.x = ToPixels(settings_.left, mode, TppX()),
                       .y = ToPixels(settings_.top, mode, TppY()),
                       .width = ToPixels(settings_.width, mode, TppX()),
                       .height = ToPixels(settings_.height, mode, TppY())});
    x11::ApplyBoxGeometry(state);
}

bool PictureBox::Visible() const {
    return settings_.visible;
}

void PictureBox::SetVisible(bool visible) {
    settings_.visible = visible;
    WindowState& state = *window_;
    // The wanted visibility is kept in the settings; X is touched only while a live window exists,
    // and the background is brought up to date before mapping.
    if (state.window == None || state.gone) {
        return;
    }
    if (visible) {
        x11::UpdateBackground(state);
        XMapWindow(x11::display(), state.window);
    } else {
        XUnmapWindow(x11::display(), state.window);
    }
}

void PictureBox::SetFocus() {
    // A box outside any form has no focus to take, so the call does nothing.
    Form* form = FormOf(Parent());
    if (form == nullptr) {
        return;
    }
    WindowState& formState = StateOf(*form);
    formState.focus = this;
    x11::ApplyFocus(formState);
}

// Labels.

Label::Label(Container& parent, LabelSettings settings)
    : Control(parent), settings_(std::move(settings)) {}

Label::~Label() = default;

namespace x11 {

void DiscardWindows(Form& form) {
    if (StateOf(form).loaded) {
        DestroyFormWindows(form);
    }
}

std::vector<Form*>& LoadedList() {
    return layer().forms.loaded;
}

std::vector<Form*> LoadedForms() {
    // Returns a copy, so a caller can walk it while forms unload and shrink the layer's own list.
    return LoadedList();
}

bool AnyFormLoaded() {
    return !LoadedList().empty();
}

}  // namespace x11
}  // namespace platform
