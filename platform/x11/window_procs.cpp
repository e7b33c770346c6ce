// Window procedures: the registry of procedures, the procedure slot of each
// window, and the layer's own procedure that turns messages into form events.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/window_services.h"
#include "platform/x11/connection.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// Registered procedures; a procedure's value is its index plus this base, so
// that no value is 0 and none looks like a small integer by chance.
constexpr LONG kProcedureBase = 0x5100;
std::vector<WNDPROC>& Procedures() {
    return x11::layer().windows.procedures;
}

std::unordered_map<Window, WindowState*>& Records() {
    return x11::layer().windows.records;
}

// Marks an event as running for its whole extent, also when it throws.
struct EventScope {
    EventScope() { ++x11::layer().windows.eventDepth; }
    ~EventScope() { --x11::layer().windows.eventDepth; }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

// VB's MouseMove button argument from the message's key state.
std::int16_t ButtonsOf(WPARAM keyState) {
    std::int16_t buttons = 0;
    if (keyState & MK_LBUTTON)
        buttons |= 1;
    if (keyState & MK_RBUTTON)
        buttons |= 2;
    if (keyState & MK_MBUTTON)
        buttons |= 4;
    return buttons;
}

double PixelsToScale(double pixels, ScaleMode mode, double twipsPerPixel) {
    return mode == ScaleMode::Pixels ? pixels : pixels * twipsPerPixel;
}

// The layer's own window procedure: messages become form runtime events.
LRESULT DefaultWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowState* state = x11::Lookup(hwnd);
    if (state == nullptr) {
        return 0;
    }
    PictureBox* box = state->box;
    Form* form = state->form;
    switch (msg) {
        case WM_PAINT:
            state->paintPending = false;
            if (!state->gone) {
                // A box moved into another client's window goes with that
                // window at any moment, even between two requests here: an
                // error of that race is dropped when it comes.
                x11::ErrorTrap trap;
                x11::PaintLabels(*state);
            }
            if (box != nullptr && box->Paint) {
                box->Paint();
            }
            return 0;
        case WM_KEYDOWN:
            if (box != nullptr && box->KeyDown) {
                auto keyCode = static_cast<std::int16_t>(wParam);
                box->KeyDown(keyCode, static_cast<std::int16_t>(x11::ShiftState()));
            }
            return 0;
        case WM_MOUSEMOVE:
            if (box != nullptr && box->MouseMove) {
                auto x = static_cast<std::int16_t>(lParam & 0xFFFF);
                auto y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
                ScaleMode mode = box->Scale();
                box->MouseMove(
                    ButtonsOf(wParam), static_cast<std::int16_t>(x11::ShiftState()),
                    static_cast<float>(PixelsToScale(x, mode, Screen::TwipsPerPixelX())),
                    static_cast<float>(PixelsToScale(y, mode, Screen::TwipsPerPixelY())));
            }
            return 0;
        case WM_CLOSE:
            // Closing a form unloads it; a child window is not closed on its own.
            if (box == nullptr && form != nullptr) {
                Unload(*form);
            }
            return 0;
        case WM_SIZE:
            if (box == nullptr && form != nullptr && state->shown) {
                form->Form_Resize();
            }
            return 0;
        case WM_ACTIVATE:
            if (box == nullptr && form != nullptr) {
                if (wParam != 0) {
                    form->Form_Activate();
                } else {
                    form->Form_Deactivate();
                }
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace

LONG AddressOf(WNDPROC proc) {
    if (proc == nullptr) {
        return 0;
    }
    auto& procedures = Procedures();
    for (std::size_t i = 0; i < procedures.size(); ++i) {
        if (procedures[i] == proc) {
            return kProcedureBase + static_cast<LONG>(i);
        }
    }
    procedures.push_back(proc);
    return kProcedureBase + static_cast<LONG>(procedures.size() - 1);
}

LONG SetWindowLongA(HWND hwnd, int index, LONG newValue) {
    WindowState* state = x11::Lookup(hwnd);
    if (state == nullptr || index != GWL_WNDPROC) {
        return 0;
    }
    LONG old = state->procedure;
    state->procedure = newValue;
    return old;
}

LRESULT CallWindowProcA(LONG proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& procedures = Procedures();
    if (proc < kProcedureBase) {
        return 0;
    }
    auto index = static_cast<std::size_t>(proc - kProcedureBase);
    if (index >= procedures.size()) {
        return 0;
    }
    return procedures[index](hwnd, msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowState* state = x11::Lookup(hwnd);
    if (state == nullptr) {
        return 0;
    }
    return x11::Deliver(*state, msg, wParam, lParam);
}

namespace x11 {

WindowState* Lookup(Window window) {
    if (window == None) {
        return nullptr;
    }
    auto found = Records().find(window);
    return found == Records().end() ? nullptr : found->second;
}

void Register(WindowState& state) {
    Records()[state.window] = &state;
}

void Unregister(WindowState& state) {
    if (!LayerExists()) {
        return;
    }
    auto found = Records().find(state.window);
    if (found != Records().end() && found->second == &state) {
        Records().erase(found);
    }
}

std::vector<WindowState*> AllWindows() {
    std::vector<WindowState*> all;
    all.reserve(Records().size());
    for (auto& [window, state] : Records()) {
        all.push_back(state);
    }
    return all;
}

LONG DefaultProcedure() {
    LONG& value = layer().windows.defaultProcedure;
    if (value == 0) {
        value = AddressOf(DefaultWindowProc);
    }
    return value;
}

LRESULT Deliver(WindowState& state, UINT msg, WPARAM wParam, LPARAM lParam) {
    EventScope scope;
    return CallWindowProcA(state.procedure, static_cast<HWND>(state.window), msg, wParam, lParam);
}

void RunAsEvent(const std::function<void()>& event) {
    EventScope scope;
    event();
}

bool EventRunning() {
    return layer().windows.eventDepth > 0;
}

int ShiftState() {
    return layer().windows.shiftState;
}

void SetShiftState(int shift) {
    layer().windows.shiftState = shift;
}

}  // namespace x11
}  // namespace platform
