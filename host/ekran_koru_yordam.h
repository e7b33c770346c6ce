// The start-up procedure and the host's module-level state: the command line
// picks one of four modes ("/S" viewer, "/C" settings, "/P" preview, "/A"
// password change).
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace EkranKoruYordam {

// Host variables, zero at start and kept for the life of the process.
// Twips in one screen pixel across and down, for the preview panel.
extern std::int16_t TwipsFactorX;
extern std::int16_t TwipsFactorY;
// The host's window given after "/P" or "/A".
extern std::int32_t HostWindowHandle;

// The program's start: reads the mode and starts it. Runs once, before any
// form is loaded.
void Main();

// True (-1) when no top-level window of any program bears `title`, False (0)
// otherwise.
platform::BOOL IsCaptionFree(const std::string& title);

// The password change of the "/A" mode: reads the host's window from the
// command line.
void ChangePassword();

}  // namespace EkranKoruYordam
