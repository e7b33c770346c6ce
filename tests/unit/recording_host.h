// A stand-in for the viewer window that records what the controls ask of
// it, in order, and keeps a cursor and a help picture box of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/mouse_pos.h"
#include "viewer/controls_host.h"

namespace controlstest {

class RecordingHost : public viewer::ControlsHost {
public:
    void FullRedraw() override { calls.push_back("full"); }
    void QuickRedraw() override { calls.push_back("quick"); }
    void otoc() override { calls.push_back("otoc"); }
    void Pohled() override { calls.push_back("Pohled"); }
    void LightingMode(std::int16_t keyCode, float (&lightArray)[4]) override {
        calls.push_back("lighting " + std::to_string(keyCode));
        lightArrayWasZero =
            lightArray[0] == 0 && lightArray[1] == 0 && lightArray[2] == 0 && lightArray[3] == 0;
        // Dirty it, as a mode does; the next key must get a fresh one.
        for (float& value : lightArray) {
            value = 255;
        }
    }

    double ScaleWidth() override { return width; }
    double ScaleHeight() override { return height; }

    void PlaceHelp(double left, double top, double w, double h) override {
        calls.push_back("place help");
        helpLeft = left;
        helpTop = top;
        helpWidth = w;
        helpHeight = h;
    }
    bool HelpVisible() override { return helpVisible; }
    void SetHelpVisible(bool visible) override {
        calls.push_back(visible ? "show help" : "hide help");
        helpVisible = visible;
    }
    void ExitSequence() override { calls.push_back("exit sequence"); }

    void FocusDrawingSurface() override { calls.push_back("focus"); }
    std::uint32_t ActiveWindow() override {
        calls.push_back("active window");
        return activeWindow;
    }
    void EndAtOnce() override { calls.push_back("end"); }

    // The cursor: SetCursorPos moves it, ReadMouse copies it into `shared`.
    void SetCursorPos(std::int32_t x, std::int32_t y) override {
        calls.push_back("set cursor " + std::to_string(x) + "," + std::to_string(y));
        cursor = {x, y};
    }
    void ReadMouse() override {
        calls.push_back("read mouse");
        if (shared != nullptr) {
            *shared = cursor;
        }
    }

    // How many of the recorded calls equal `name`.
    int Count(const std::string& name) const {
        int count = 0;
        for (const std::string& call : calls) {
            count += call == name ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> calls;
    double width = 1024;
    double height = 768;
    double helpLeft = -1, helpTop = -1, helpWidth = -1, helpHeight = -1;
    bool helpVisible = false;
    bool lightArrayWasZero = false;
    std::uint32_t activeWindow = 0;
    MousePoint cursor;
    MousePoint* shared = nullptr;
};

}  // namespace controlstest
