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
#include <cstdio>
#include <utility>

#include "bench/bench_clock.h"
#include "bench/bench_viewer.h"
#include "bench/x_writes.h"
#include "platform/app.h"
#include "platform/x11/message_loop.h"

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
    bench::Elapsed time{};
    long long xWrites = 0;
};

// Runs the message loop until `done` holds or `timeout` has passed, and
// counts the tour's ticks in between. False on timeout or a wrapped tour.
template <typename Done>
bool Measure(Stretch& stretch, Done&& done, milliseconds timeout) {
    const ViewState& view = TheForm1().viewState;
    const int first = view.tourTicks;
    bool reached = false;
    const long long writes = bench::XWrites();
    stretch.time = bench::Time([&] { reached = platform::x11::RunUntil(done, timeout); });
    stretch.xWrites = bench::XWrites() - writes;
    stretch.ticks = view.tourTicks - first;
    return reached && stretch.ticks > 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::ReadArguments(argc, argv, "--seconds", 5);
    if (arguments.count <= 0 || arguments.out.empty()) {
        std::fprintf(stderr, "usage: tour_bench --seconds S --out FILE\n");
        return 2;
    }

    ViewState& view = bench::ShowViewer(argv[0], "tour_bench").viewState;
    const bool counting = bench::StartCountingXWrites();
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
            pan, [] { return false; }, milliseconds(arguments.count * 1000));
        ok = pan.ticks > 0 && view.tourTicks > kPanStartTick;
    }
    if (!ok) {
        std::fprintf(stderr, "tour_bench: the tour did not run (ticks: idle %d, zoom %d, pan %d)\n",
                     idle.ticks, zoom.ticks, pan.ticks);
        platform::End(1);
    }

    std::FILE* file = std::fopen(arguments.out.c_str(), "w");
    if (file == nullptr) {
        std::perror(arguments.out.c_str());
        platform::End(1);
    }
    bool written = true;
    for (const auto& [label, stretch] :
         {std::pair<const char*, const Stretch&>{"idle", idle}, {"zoom", zoom}, {"pan", pan}}) {
        std::fprintf(file, "%s %d %lld %lld\n", label, stretch.ticks,
                     static_cast<long long>(stretch.time.wallNs),
                     static_cast<long long>(stretch.time.cpuNs));
        if (!arguments.xWritesOut.empty()) {
            written =
                counting &&
                bench::WriteXWrites(arguments.xWritesOut, label, stretch.ticks, stretch.xWrites) &&
                written;
        }
    }
    platform::End(std::fclose(file) == 0 && written ? 0 : 1);
}
