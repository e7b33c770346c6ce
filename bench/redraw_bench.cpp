// Times the viewer's two redraws in the program's own code: shows the viewer
// window as the screen saver does, lets the message loop run until the
// panorama is up and the quality notice has gone, then calls the quick redraw
// and the full redraw many times each, outside the message loop, so that no
// timer of the viewer runs in between.
//
//   redraw_bench --frames N --out F   writes "quick <wall ns> <cpu ns>" and
//                                     "full <wall ns> <cpu ns>" lines to F
#include <cstdio>

#include "bench/bench_clock.h"
#include "bench/bench_viewer.h"
#include "platform/app.h"

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::ReadArguments(argc, argv, "--frames", 300);
    if (arguments.count <= 0 || arguments.out.empty()) {
        std::fprintf(stderr, "usage: redraw_bench --frames N --out FILE\n");
        return 2;
    }

    renderer::SphereRenderer& sphere = bench::ShowViewer(argv[0], "redraw_bench").sphereRenderer;
    const auto quick = bench::TimeFrames(arguments.count, [&] { sphere.QuickRedraw(); });
    const auto full = bench::TimeFrames(arguments.count, [&] { sphere.FullRedraw(); });
    const bool written = bench::WriteFrameTimes(arguments.out, "quick", quick, /*append=*/false) &&
                         bench::WriteFrameTimes(arguments.out, "full", full, /*append=*/true);
    platform::End(written ? 0 : 1);
}
