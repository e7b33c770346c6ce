// A program that makes the viewer's install copy of itself. The tests copy
// it under other names and run it without a display.
//
//   install_copy_program [--remove-self]
//
// Prints the program's folder and name as the layer sees them, one line
// each, then runs the install copy of the viewer window. --remove-self
// removes the program's own file first, so that the copy has no source.
// Exit status 0 after the copy, 1 with the error on stderr when it threw.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/app.h"
#include "viewer/form1.h"

int main(int argc, char** argv) {
    // The layer learns the program's folder and name first; with no display
    // it stops there, which the install copy does not need.
    platform::Initialise(argc, argv);
    std::printf("%s\n%s\n", platform::App::Path().c_str(), platform::App::EXEName().c_str());
    std::fflush(stdout);
    if (argc > 1 && std::string(argv[1]) == "--remove-self") {
        // The tests start it by its full path.
        if (unlink(argv[0]) != 0) {
            std::perror("install_copy_program: unlink");
            return 2;
        }
    }
    try {
        TheForm1().ekran_koruyucu_yap();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "install copy failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
