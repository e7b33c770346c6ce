// Start-up of the layer, the application's facts, the screen and the end.
#include "platform/app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/x11_connection.h"
#include "platform/x11_text.h"
#include "platform/x11_windows.h"

namespace platform {

namespace {

std::string gCommand;
std::string gTitle;
bool gTaskVisible = true;
std::string gPath;
std::string gExeName;
EndHandler gEndHandler;

// The running program's folder and name, from the kernel's link to it. A
// program file here has no extension: the name is the whole file name, dots
// and all.
void FindExecutable() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return;
    }
    gPath = exe.parent_path().string();
    gExeName = exe.filename().string();
}

}  // namespace

bool Initialise(int argc, char** argv) {
    gCommand.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            gCommand += ' ';
        }
        gCommand += argv[i];
    }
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
    return gCommand;
}

const std::string& Title() {
    if (gTitle.empty()) {
        gTitle = gExeName;
    }
    return gTitle;
}

void SetTitle(std::string title) {
    gTitle = std::move(title);
}

void SetTaskVisible(bool visible) {
    if (gTaskVisible == visible) {
        return;
    }
    gTaskVisible = visible;
    // Forms already shown change through the window manager; the others
    // take it when they are shown.
    if (!x11::IsOpen() || !x11::WindowManagerRunning()) {
        return;
    }
    x11::ErrorTrap trap;
    for (Form* form : x11::LoadedForms()) {
        const WindowState& state = StateOf(*form);
        if (state.shown && form->Settings().showInTaskbar) {
            x11::ChangeNetWmState(state.window, !visible, x11::atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  x11::atom("_NET_WM_STATE_SKIP_PAGER"));
        }
    }
}

bool TaskVisible() {
    return gTaskVisible;
}

std::string Path() {
    return gPath;
}

std::string EXEName() {
    return gExeName;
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
    if (gEndHandler) {
        EndHandler handler = gEndHandler;
        handler(status);
    }
    _exit(status);
}

EndHandler SetEndHandler(EndHandler handler) {
    EndHandler previous = std::move(gEndHandler);
    gEndHandler = std::move(handler);
    return previous;
}

void ReportRuntimeError(std::string_view message) {
    std::fprintf(stderr, "quindral: run-time error: %.*s\n", static_cast<int>(message.size()),
                 message.data());
    End(1);
}

}  // namespace platform
