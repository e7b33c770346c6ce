// The viewer as the benchmarks of the program's own code find it: shown as
// the screen saver shows it, at full size, with the quality notice gone.
#pragma once

#include "viewer/form1.h"

namespace bench {

// Opens the display, shows the viewer window and runs the message loop until
// the panorama is up and the quality notice has gone: the state in which the
// frequent redraws and the tour's pan run. `name` goes in front of the
// message when the viewer does not come up; the process then ends with 1.
Form1& ShowViewer(char* program, const char* name);

}  // namespace bench
