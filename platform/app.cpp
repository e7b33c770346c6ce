// Start-up of the layer, the application's facts, the screen and the end.
#include "platform/app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/x11/connection.h"
#include "platform/x11/layer.h"
#include "platform/x11/text.h"
#include "platform/x11/windows.h"

namespace platform {

namespace {

// The application's facts live in the layer's app part, and every accessor below reads or writes
// them there.
x11::Layer::Application& Facts() {
    return x11::layer().app;
}

// The running program's folder and name, from the kernel's link to it. A
// program file here has no extension: the name is the whole file name, dots
// and all.
void FindExecutable() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read, the path and name keep what they held before.
    if (error) {
        return;
    }
    Facts().path = exe.parent_path().string();
    Facts().exeName = exe.filename().string();
}

}  // namespace

bool Initialise(int argc, char** argv) {
    // Example: the arguments a, "b c" and d give the command line "a b c d", so an argument that
    // holds a blank cannot be told apart from two arguments.
    std::string& command = Facts().command;
    command.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            command += ' ';
        }
        command += argv[i];
    }
    // Runs before the display is opened, so the path and name are set even when Initialise returns
    // false.
    FindExecutable();
    if (!x11::Open()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "quindral: cannot open the X display (DISPLAY=%s)\n",
                     name != nullptr ? name : "");
        return false;
    }
    return true;
}

namespace App {

const std::string& Command() {
    return Facts().command;
}

const std::string& Title() {
    std::string& title = Facts().title;
    // With no title set, the executable's name is stored as the title on this read. A later
    // SetTitle replaces it, and SetTitle("") brings the name back on the next read.
    if (title.empty()) {
        title = Facts().exeName;
    }
    return title;
}

void SetTitle(std::string title) {
    Facts().title = std::move(title);
}

void SetTaskVisible(bool visible) {
    // Setting the same value again returns at once, so the forms are not walked and the window
    // manager is not asked again.
    if (Facts().taskVisible == visible) {
        return;
    }
    Facts().taskVisible = visible;
    // Forms already shown change through the window manager; the others
    // take it when they are shown.
    if (!x11::IsOpen() || !x11::WindowManagerRunning()) {
        return;
    }
    x11::ErrorTrap trap;
    for (Form* form : x11::LoadedForms()) {
        const WindowState& state = StateOf(*form);
        // Only forms that are shown and whose settings ask for a taskbar entry are changed here.
        if (state.shown && form->Settings().showInTaskbar) {
            x11::ChangeNetWmState(state.window, !visible, x11::atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  x11::atom("_NET_WM_STATE_SKIP_PAGER"));
        }
    }
}

bool TaskVisible() {
    return Facts().taskVisible;
}

std::string Path() {
    return Facts().path;
}

std::string EXEName() {
    return Facts().exeName;
}

}  // namespace App

namespace Screen {

double TwipsPerPixelX() {
    return x11::TwipsPerPixel();
}

double TwipsPerPixelY() {
    return x11::TwipsPerPixel();
}

double Width() {
    if (!x11::IsOpen()) {
        return 0;
    }
    // The width in pixels times the twips per pixel. For example, 1920 pixels at 15 twips per
    // pixel gives 28800 twips; with no open display the result is 0.
    return DisplayWidth(x11::display(), x11::screen()) * TwipsPerPixelX();
}

double Height() {
    if (!x11::IsOpen()) {
        return 0;
    }
    return DisplayHeight(x11::display(), x11::screen()) * TwipsPerPixelY();
}

}  // namespace Screen

void End(int status) {
    if (x11::IsOpen()) {
        XFlush(x11::display());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The handler runs only while the layer exists. It is called through a copy, so it can call
    // SetEndHandler without destroying itself.
    if (x11::LayerExists() && Facts().endHandler) {
        EndHandler handler = Facts().endHandler;
        handler(status);
    }
    // _exit runs no atexit handlers or static destructors, which is why the streams and the X
    // connection are flushed first. A handler that returns still ends here.
    _exit(status);
}

EndHandler SetEndHandler(EndHandler handler) {
    // Puts the new handler in place and returns the old one in a single step.
    return std::exchange(Facts().endHandler, std::move(handler));
}

void ReportRuntimeError(std::string_view message) {
    std::fprintf(stderr, "quindral: run-time error: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    // Ends with status 1 through End, so a test's end handler sees this exit as well.
    End(1);
}

}  // namespace platform
