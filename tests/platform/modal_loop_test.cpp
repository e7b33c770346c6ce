// The modal loop of the layer's boxes, in the test's own process: while a
// message box is up on this thread, another thread acts on the program's
// other windows from the probe connection. Their exposures, size changes and
// destruction are served at once; their input, close requests and the timers
// wait until the box is closed, and then come in the order they were sent.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/window_services.h"
#include "tests/platform/layer_fixture.h"
#include "tests/platform/test_forms.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"

namespace layertest {
namespace {

using namespace platform;
using namespace std::chrono_literals;

// What the program's windows did, in order; an entry made while the box was
// up starts with "box:".
std::vector<std::string> gLog;
bool gBoxUp = false;
// What the other thread waits for: events served while the box is up.
std::atomic<int> gPaints{0};
std::atomic<int> gResizes{0};
std::atomic<int> gDestroys{0};

void Note(const std::string& what) {
    gLog.push_back((gBoxUp ? "box:" : "") + what);
}

// A form with a black panel that carries a red label (the layer draws it at
// each Paint), a picture box that another client destroys, and a timer.
class BusyForm : public BoxForm {
public:
    BusyForm()
        : panel(*this, {.left = 0,
                        .top = 160,
                        .width = 300,
                        .height = 40,
                        .border = false,
                        .backColor = kBlack,
                        .scaleMode = ScaleMode::Twips}),
          label(panel, {.caption = "www",
                        .left = 240,
                        .top = 0,
                        .foreColor = kRed,
                        .fontSize = 14.25,
                        .bold = true}),
          victim(*this, {.left = 220, .top = 10, .width = 40, .height = 40, .border = false}),
          timer(*this, 10, true) {
        panel.Paint = [] {
            Note("Paint");
            ++gPaints;
        };
        Box.KeyDown = [](std::int16_t&, std::int16_t) { Note("KeyDown"); };
        Box.MouseMove = [](std::int16_t, std::int16_t, float, float) { Note("MouseMove"); };
        timer.Tick = [] {
            // A run of ticks is one entry.
            std::string tick = gBoxUp ? "box:Tick" : "Tick";
            if (gLog.empty() || gLog.back() != tick) {
                gLog.push_back(tick);
            }
        };
    }
    void Form_Resize() override {
        Note("Resize");
        ++gResizes;
    }

    PictureBox panel;
    Label label;
    PictureBox victim;
    Timer timer;
};

class OtherForm : public EventForm {
public:
    OtherForm() : EventForm(Settings()) {}
    static FormSettings Settings() {
        FormSettings settings = DefaultSettings();
        settings.caption = "other form";
        return settings;
    }
    void Form_Unload(int&) override { Note("Unload other"); }
};

LONG gVictimProcedure = 0;

LRESULT VictimProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        Note("Destroy");
        ++gDestroys;
    }
    return CallWindowProcA(gVictimProcedure, hwnd, msg, wParam, lParam);
}

int RedPixels(const testsupport::Image& image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            testsupport::Rgb c = image.At(x, y);
            count += c.r > 180 && c.g < 60 && c.b < 60 ? 1 : 0;
        }
    }
    return count;
}

bool Has(const std::string& entry) {
    return std::find(gLog.begin(), gLog.end(), entry) != gLog.end();
}

std::size_t IndexOf(const std::string& entry) {
    return static_cast<std::size_t>(std::find(gLog.begin(), gLog.end(), entry) - gLog.begin());
}

using ModalLoopTest = LayerTest;

TEST_F(ModalLoopTest, OtherWindowsRepaintAndResizeUnderABoxWhileTheirInputAndTimersWait) {
    OtherForm other;
    other.Show();
    BusyForm form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Has("Activate"); })) << "the form takes the focus";
    gVictimProcedure = SetWindowLongA(form.victim.hWnd(), GWL_WNDPROC, AddressOf(VictimProcedure));
    Display* probe = Probe();
    const Window panel = form.panel.hWnd();
    const Window pictureBox = form.Box.hWnd();
    const Window formWindow = form.hWnd();
    const Window victim = form.victim.hWnd();
    const Window otherWindow = other.hWnd();
    ASSERT_TRUE(RunUntil([&] { return RedPixels(testsupport::Capture(probe, panel)) > 20; }))
        << "the label is drawn before the box";

    const std::string title = "Box over busy windows";
    gLog.clear();
    gResizes = 0;
    gBoxUp = true;
    std::thread user([&] {
        Window box = None;
        bool shown = testsupport::WaitUntil([&] {
            auto found = testsupport::FindWindowByTitle(probe, title);
            box = found.value_or(None);
            return box != None && testsupport::FocusWindow(probe) == box;
        });
        EXPECT_TRUE(shown) << "the box comes up and takes the keyboard";
        if (shown) {
            // Input and a close request for the other windows, in this order.
            testsupport::Xdotool(Server(), {"key", "--window", std::to_string(pictureBox), "a"});
            auto place = testsupport::GetGeometry(probe, pictureBox);
            EXPECT_TRUE(place);
            testsupport::Xdotool(
                Server(),
                {"mousemove", std::to_string(place.value_or(testsupport::Geometry{}).x + 20),
                 std::to_string(place.value_or(testsupport::Geometry{}).y + 20)});
            testsupport::SendCloseRequest(probe, otherWindow);

            // The server wipes the label without an exposure; an exposure
            // then brings it back only if the layer repaints.
            XClearArea(probe, panel, 0, 0, 0, 0, False);
            XSync(probe, False);
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                return RedPixels(testsupport::Capture(probe, panel)) == 0;
            })) << "the label is wiped";
            int paints = gPaints;
            XClearArea(probe, panel, 0, 0, 0, 0, True);
            XSync(probe, False);
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] {
                    return gPaints > paints && RedPixels(testsupport::Capture(probe, panel)) > 20;
                },
                20s))
                << "the label comes back while the box is up";

            XResizeWindow(probe, formWindow, 340, 230);
            XSync(probe, False);
            EXPECT_TRUE(testsupport::WaitUntil([&] { return gResizes > 0; }, 20s))
                << "the form gets its new size while the box is up";

            XDestroyWindow(probe, victim);
            XSync(probe, False);
            EXPECT_TRUE(testsupport::WaitUntil([&] { return gDestroys > 0; }, 20s))
                << "a destroyed window is known as gone while the box is up";
        }
        testsupport::Xdotool(Server(), {"key", "Return"});
    });

    auto opened = std::chrono::steady_clock::now();
    int answer = MsgBox("Busy.", 0, title);
    auto boxTime = std::chrono::steady_clock::now() - opened;
    gBoxUp = false;
    user.join();
    EXPECT_EQ(answer, IDOK);
    // Several timer periods passed while the box was up.
    ASSERT_GE(boxTime, 5 * std::chrono::milliseconds(kMinimumTimerPeriodMs));

    gLog.push_back("closed");
    EXPECT_TRUE(RunUntil([&] {
        return Has("KeyDown") && Has("MouseMove") && Has("Unload other") && Has("Tick");
    })) << "what waited comes once the box is closed";
    std::string log;
    for (const std::string& entry : gLog) {
        log += entry + " ";
    }
    SCOPED_TRACE("log: " + log);
    for (const char* served : {"box:Paint", "box:Resize", "box:Destroy"}) {
        EXPECT_TRUE(Has(served)) << served;
    }
    for (const char* held : {"box:KeyDown", "box:MouseMove", "box:Unload other", "box:Tick"}) {
        EXPECT_FALSE(Has(held)) << held;
    }
    EXPECT_LT(IndexOf("closed"), IndexOf("KeyDown"));
    EXPECT_LT(IndexOf("KeyDown"), IndexOf("MouseMove"));
    EXPECT_LT(IndexOf("MouseMove"), IndexOf("Unload other"));
    Unload(form);
}

}  // namespace
}  // namespace layertest
