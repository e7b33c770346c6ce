// The program's entry: opens the display, runs the start-up procedure and
// then the message loop until no window of the program is left.
#include <exception>

#include "common/product.h"
#include "host/ekran_koru_yordam.h"
#include "platform/app.h"

int main(int argc, char** argv) {
    if (!platform::Initialise(argc, argv)) {
        return 1;
    }
    platform::App::SetTitle(ApplicationTitle);
    try {
        EkranKoruYordam::Main();
        const int status = platform::Run();
        platform::Terminate();
        return status;
    } catch (const std::exception& error) {
        // Nothing in the program catches its own errors: they end it here,
        // with the platform's run-time error report.
        platform::ReportRuntimeError(error.what());
    }
}
