// Counts the flushes of the process's X connection: the calls that hand bytes
// to the X server's socket (writev, sendmsg and write on it). Xlib, XCB and the
// GL driver all send through that one socket, one call per flush of XCB's
// output buffer, so the count covers the program's requests and the driver's.
//
// The three calls are defined in the benchmark executable itself and exported
// from it (see bench/CMakeLists.txt), so that the calls libxcb makes from its
// own shared object reach them; a linker --wrap would only see the calls made
// from the executable's own objects. Each goes on to the C library's call.
#pragma once

#include <string>

namespace bench {

// Finds the X connection among the process's open descriptors (a socket
// connected to an X server's local socket) and starts the count at 0. False
// when there is no such socket.
bool StartCountingXWrites();

// The flushes since StartCountingXWrites.
long long XWrites();

// The file named after --x-writes on the command line; empty when none.
std::string XWritesOut(int argc, char** argv);

// Adds the line "<label> <frames> <flushes>" to the file; false when it
// cannot be written.
bool WriteXWrites(const std::string& path, const char* label, long long frames, long long writes);

}  // namespace bench
