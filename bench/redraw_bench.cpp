// Times the viewer's two redraws in the program's own code: shows the viewer
// window as the screen saver does, lets the message loop run until the
// panorama is up and the quality notice has gone, then calls the quick redraw
// and the full redraw many times each, outside the message loop, so that no
// timer of the viewer runs in between.
//
//   redraw_bench --frames N --out F   writes "quick <wall ns> <cpu ns>" and
//                                     "full <wall ns> <cpu ns>" lines to F
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "common/product.h"
#include "platform/app.h"
#include "platform/message_loop.h"
#include "viewer/form1.h"

namespace {

constexpr int kWarmUpFrames = 30;

std::vector<bench::FrameTime> Time(int frames, void (renderer::SphereRenderer::*redraw)()) {
    renderer::SphereRenderer& sphere = TheForm1().sphereRenderer;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        (sphere.*redraw)();
    }
    std::vector<bench::FrameTime> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        times.push_back(bench::TimeFrame([&] { (sphere.*redraw)(); }));
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        }
    }
    if (frames <= 0 || out.empty()) {
        std::fprintf(stderr, "usage: redraw_bench --frames N --out FILE\n");
        return 2;
    }

    // The program's command line would be "/S"; the viewer is shown directly.
    char* programOnly[] = {argv[0], nullptr};
    if (!platform::Initialise(1, programOnly)) {
        return 1;
    }
    platform::App::SetTitle(ApplicationTitle);
    Form1& form = TheForm1();
    form.Show();

    using std::chrono::milliseconds;
    // Up at full size, and past the quality notice's five seconds: the state
    // in which the frequent redraws run.
    const bool shown = platform::x11::RunUntil(
        [&] { return form.Visible() && form.Picture1.Width() > 0 && form.Picture1.Height() > 0; },
        milliseconds(20000));
    const bool noticeGone = platform::x11::RunUntil(
        [&] { return !form.Foto_Orta_Mesaj.Visible() && !form.Foto_Dusuk_Mesaj.Visible(); },
        milliseconds(10000));
    if (!shown || !noticeGone) {
        std::fprintf(stderr,
                     "redraw_bench: the viewer did not come up (shown %d, notice gone %d)\n", shown,
                     noticeGone);
        platform::End(1);
    }
    platform::x11::RunFor(milliseconds(100));

    const auto quick = Time(frames, &renderer::SphereRenderer::QuickRedraw);
    const auto full = Time(frames, &renderer::SphereRenderer::FullRedraw);
    const bool written = bench::WriteFrameTimes(out, "quick", quick, /*append=*/false) &&
                         bench::WriteFrameTimes(out, "full", full, /*append=*/true);
    platform::End(written ? 0 : 1);
}
