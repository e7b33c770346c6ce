// Timing shared by the benchmark programs: wall time and the process's CPU
// time (all threads, so the rasteriser's worker threads count) around a frame
// or a stretch of the message loop, the command line on which the benchmark
// runner asks for them, and the text file that hands the times back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

// Frames drawn before the timed ones, so that caches and the driver's lazy
// set-up are past.
constexpr int kWarmUpFrames = 30;

inline std::int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Elapsed {
    std::int64_t wallNs;
    std::int64_t cpuNs;
};

template <typename Call>
Elapsed Time(Call&& call) {
    const std::int64_t wall = ClockNs(CLOCK_MONOTONIC);
    const std::int64_t cpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    call();
    return {ClockNs(CLOCK_MONOTONIC) - wall, ClockNs(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

// Draws kWarmUpFrames frames, then times `frames` more, one by one.
template <typename Draw>
std::vector<Elapsed> TimeFrames(int frames, Draw&& draw) {
    for (int i = 0; i < kWarmUpFrames; ++i) {
        draw();
    }
    std::vector<Elapsed> times;
    times.reserve(static_cast<std::size_t>(frames > 0 ? frames : 0));
    for (int i = 0; i < frames; ++i) {
        times.push_back(Time(draw));
    }
    return times;
}

// The runner's command line for a timed program: "<countFlag> N --out FILE".
// What is missing keeps its default (`count`, and an empty path).
struct Arguments {
    int count;
    std::string out;
    std::string xWritesOut;  // --x-writes: where X flush counts go, if anywhere
};

inline Arguments ReadArguments(int argc, char** argv, const char* countFlag, int count) {
    Arguments arguments{count, {}, {}};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], countFlag) == 0) {
            arguments.count = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--out") == 0) {
            arguments.out = argv[i + 1];
        } else if (std::strcmp(argv[i], "--x-writes") == 0) {
            arguments.xWritesOut = argv[i + 1];
        }
    }
    return arguments;
}

// One line a frame: "<label> <wall ns> <cpu ns>". False when the file cannot
// be written.
inline bool WriteFrameTimes(const std::string& path, const char* label,
                            const std::vector<Elapsed>& times, bool append) {
    std::FILE* file = std::fopen(path.c_str(), append ? "a" : "w");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    for (const Elapsed& time : times) {
        std::fprintf(file, "%s %lld %lld\n", label, static_cast<long long>(time.wallNs),
                     static_cast<long long>(time.cpuNs));
    }
    return std::fclose(file) == 0;
}

}  // namespace bench
