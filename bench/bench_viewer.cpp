#include "bench/bench_viewer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/product.h"
#include "platform/app.h"
#include "platform/x11/message_loop.h"

namespace bench {

Form1& ShowViewer(char* program, const char* name) {
    // The program's command line would be "/S"; the viewer is shown directly.
    char* programOnly[] = {program, nullptr};
    if (!platform::Initialise(1, programOnly)) {
        std::exit(1);
    }
    platform::App::SetTitle(ApplicationTitle);
    Form1& form = TheForm1();
    form.Show();

    using std::chrono::milliseconds;
    // Up at full size, and past the quality notice's five seconds.
    const bool shown = platform::x11::RunUntil(
        [&] { return form.Visible() && form.Picture1.Width() > 0 && form.Picture1.Height() > 0; },
        milliseconds(20000));
    const bool noticeGone = platform::x11::RunUntil(
        [&] { return !form.Foto_Orta_Mesaj.Visible() && !form.Foto_Dusuk_Mesaj.Visible(); },
        milliseconds(10000));
    if (!shown || !noticeGone) {
        std::fprintf(stderr, "%s: the viewer did not come up (shown %d, notice gone %d)\n", name,
                     shown, noticeGone);
        platform::End(1);
    }
    platform::x11::RunFor(milliseconds(100));
    return form;
}

}  // namespace bench
