// Small forms for the layer's tests, and a window procedure that records
// the messages of one window and passes them on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/window_services.h"
#include "tests/platform/layer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"

namespace layertest {

// A form that records its events; Activate gives the focus to `focusBox`.
class EventForm : public platform::Form {
public:
    explicit EventForm(platform::FormSettings settings = DefaultSettings())
        : Form(std::move(settings)) {}

    static platform::FormSettings DefaultSettings() {
        platform::FormSettings settings;
        settings.caption = "layer test";
        settings.scaleMode = platform::ScaleMode::Pixels;
        settings.clientWidth = 300 * 15;
        settings.clientHeight = 200 * 15;
        return settings;
    }

    void Form_Load() override { events.push_back("Load"); }
    void Form_Resize() override { events.push_back("Resize"); }
    void Form_Activate() override {
        events.push_back("Activate");
        if (focusBox != nullptr) {
            focusBox->SetFocus();
        }
    }
    void Form_Deactivate() override { events.push_back("Deactivate"); }
    void Form_Unload(int& cancel) override {
        events.push_back("Unload");
        cancel = cancelUnload ? 1 : 0;
    }
    void Form_Terminate() override { events.push_back("Terminate"); }

    bool Has(const std::string& event) const {
        for (const auto& e : events) {
            if (e == event)
                return true;
        }
        return false;
    }

    std::vector<std::string> events;
    bool cancelUnload = false;
    platform::PictureBox* focusBox = nullptr;
};

// A form with one picture box at (10, 10), 200 x 150 pixels, that takes the
// focus when the form activates.
class BoxForm : public EventForm {
public:
    explicit BoxForm(platform::FormSettings settings = DefaultSettings())
        : EventForm(std::move(settings)),
          Box(*this, {.left = 10,
                      .top = 10,
                      .width = 200,
                      .height = 150,
                      .border = false,
                      .scaleMode = platform::ScaleMode::Pixels}) {
        focusBox = &Box;
    }

    platform::PictureBox Box;
};

// Shows a BoxForm, presses `keys` (xdotool key names or key codes) one by
// one and returns the codes that reached the box's KeyDown event, in order.
// A last F12 marks the end, so that a key that came twice shows too.
inline std::vector<int> KeyDownCodesOf(testsupport::XServer& server,
                                       const std::vector<std::string>& keys) {
    constexpr int kMarker = 123;  // F12
    BoxForm form;
    std::vector<int> codes;
    form.Box.KeyDown = [&](std::int16_t& keyCode, std::int16_t) { codes.push_back(keyCode); };
    form.Show();
    if (!RunUntil([&] { return form.Has("Activate"); }) ||
        !RunUntil([&] { return testsupport::FocusWindow(server.Probe()) == form.Box.hWnd(); })) {
        ADD_FAILURE() << "the box never held the keyboard";
    }
    std::vector<std::string> arguments = {"key", "--delay", "5"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    arguments.push_back("F12");
    testsupport::Xdotool(server, arguments);
    if (!RunUntil([&] { return !codes.empty() && codes.back() == kMarker; },
                  std::chrono::seconds(30))) {
        ADD_FAILURE() << "the closing F12 never reached the box";
    } else {
        codes.pop_back();
    }
    platform::Unload(form);
    return codes;
}

struct Message {
    platform::HWND hwnd;
    platform::UINT msg;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

// Records every message of the window it is set on and passes it on to the
// procedure it replaced.
class MessageRecorder {
public:
    explicit MessageRecorder(platform::HWND hwnd) : hwnd_(hwnd) {
        current_ = this;
        kept_ = platform::SetWindowLongA(hwnd, platform::GWL_WNDPROC,
                                         platform::AddressOf(&MessageRecorder::Procedure));
    }
    ~MessageRecorder() {
        platform::SetWindowLongA(hwnd_, platform::GWL_WNDPROC, kept_);
        current_ = nullptr;
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Message> Of(platform::UINT msg) const {
        std::vector<Message> found;
        for (const auto& m : seen) {
            if (m.msg == msg)
                found.push_back(m);
        }
        return found;
    }

    std::vector<Message> seen;

private:
    static platform::LRESULT Procedure(platform::HWND hwnd, platform::UINT msg,
                                       platform::WPARAM wParam, platform::LPARAM lParam) {
        current_->seen.push_back({hwnd, msg, wParam, lParam});
        return platform::CallWindowProcA(current_->kept_, hwnd, msg, wParam, lParam);
    }
    static inline MessageRecorder* current_ = nullptr;
    platform::HWND hwnd_;
    platform::LONG kept_ = 0;
};

}  // namespace layertest
