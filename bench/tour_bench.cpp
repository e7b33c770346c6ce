// Times the tour as it runs: shows the viewer window as the screen saver
// does, waits until the quality notice has gone and Timer1 drives the tour,
// then lets the program's own message loop run and reads the process's CPU
// time and the tour's tick count around three stretches of it:
//
//   idle   the wait before the zoom pulse, in which a tick draws nothing
//          (the tour is set back to its start, as a key would);
//   zoom   the zoom pulse, one full redraw a tick;
//   pan    the first pan sweep, one quick redraw a tick, for --seconds.
//
// The CPU time is the whole process's (all threads, so the rasteriser's
// worker threads and the loop's own waiting count), divided by the ticks.
// The X flushes are those of the process's X connection (bench/x_writes.h).
//
//   tour_bench --seconds S --out F   writes "<stretch> <ticks> <wall ns> <cpu ns>"
//                                    lines to F
//              [--x-writes W]        and "<stretch> <ticks> <X flushes>" to W
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bench_clock.h"
#include "bench/x_writes.h"
#include "common/product.h"
#include "platform/app.h"
#include "platform/message_loop.h"
#include "viewer/form1.h"

namespace {

using std::chrono::milliseconds;

// The idle wait ends at tick 249; the stretch stops short of it.
constexpr int kIdleLastTick = 240;
constexpr int kZoomFirstTick = 250;
constexpr int kZoomLastTick = 300;
// A few pan ticks are let go first, so that the stretch starts in the
// steady state of the sweep.
constexpr int kPanStartTick = 310;

struct Stretch {
    int ticks = 0;
    std::int64_t wallNs = 0;
    std::int64_t cpuNs = 0;
    long long xWrites = 0;
};

// Runs the message loop until `done` holds or `timeout` has passed, and
// counts the tour's ticks in between. False on timeout or a wrapped tour.
template <typename Done>
bool Measure(Stretch& stretch, Done&& done, milliseconds timeout) {
    const ViewState& view = TheForm1().viewState;
    const int first = view.tourTicks;
    const std::int64_t wall = bench::ClockNs(CLOCK_MONOTONIC);
    const std::int64_t cpu = bench::ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    const long long writes = bench::XWrites();
    const bool reached = platform::x11::RunUntil(done, timeout);
    stretch.wallNs = bench::ClockNs(CLOCK_MONOTONIC) - wall;
    stretch.cpuNs = bench::ClockNs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    stretch.xWrites = bench::XWrites() - writes;
    stretch.ticks = view.tourTicks - first;
    return reached && stretch.ticks > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        }
    }
    if (seconds <= 0 || out.empty()) {
        std::fprintf(stderr, "usage: tour_bench --seconds S --out FILE\n");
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

    const bool shown = platform::x11::RunUntil(
        [&] { return form.Visible() && form.Picture1.Width() > 0 && form.Picture1.Height() > 0; },
        milliseconds(20000));
    const bool noticeGone = platform::x11::RunUntil(
        [&] { return !form.Foto_Orta_Mesaj.Visible() && !form.Foto_Dusuk_Mesaj.Visible(); },
        milliseconds(10000));
    if (!shown || !noticeGone) {
        std::fprintf(stderr, "tour_bench: the viewer did not come up (shown %d, notice gone %d)\n",
                     shown, noticeGone);
        platform::End(1);
    }
    platform::x11::RunFor(milliseconds(100));
    const bool counting = bench::StartCountingXWrites();

    ViewState& view = form.viewState;
    Stretch idle;
    Stretch zoom;
    Stretch pan;

    // The tour from its start, as after a key; nothing else happens.
    view.tourTicks = 0;
    bool ok = Measure(
        idle, [&] { return view.tourTicks >= kIdleLastTick; }, milliseconds(30000));
    ok = ok && platform::x11::RunUntil([&] { return view.tourTicks >= kZoomFirstTick; },
                                       milliseconds(10000));
    ok = ok && Measure(
                   zoom, [&] { return view.tourTicks >= kZoomLastTick; }, milliseconds(60000));
    ok = ok && platform::x11::RunUntil([&] { return view.tourTicks >= kPanStartTick; },
                                       milliseconds(10000));
    if (ok) {
        // Runs for wall time; the first sweep is long enough that the tour
        // neither leaves the pan phase nor wraps in a few seconds.
        Measure(
            pan, [] { return false; }, milliseconds(seconds * 1000));
        ok = pan.ticks > 0 && view.tourTicks > kPanStartTick;
    }
    if (!ok) {
        std::fprintf(stderr, "tour_bench: the tour did not run (ticks: idle %d, zoom %d, pan %d)\n",
                     idle.ticks, zoom.ticks, pan.ticks);
        platform::End(1);
    }

    std::FILE* file = std::fopen(out.c_str(), "w");
    if (file == nullptr) {
        std::perror(out.c_str());
        platform::End(1);
    }
    const std::string xWritesOut = bench::XWritesOut(argc, argv);
    bool written = true;
    for (const auto& [label, stretch] :
         {std::pair<const char*, const Stretch&>{"idle", idle}, {"zoom", zoom}, {"pan", pan}}) {
        std::fprintf(file, "%s %d %lld %lld\n", label, stretch.ticks,
                     static_cast<long long>(stretch.wallNs), static_cast<long long>(stretch.cpuNs));
        if (!xWritesOut.empty()) {
            written = counting &&
                      bench::WriteXWrites(xWritesOut, label, stretch.ticks, stretch.xWrites) &&
                      written;
        }
    }
    platform::End(std::fclose(file) == 0 && written ? 0 : 1);
}
