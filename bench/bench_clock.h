// Frame timing shared by the benchmark programs: wall time and the process's
// CPU time (all threads, so the rasteriser's worker threads count) around one
// frame, and the text file that hands the times to the benchmark runner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

inline std::int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct FrameTime {
    std::int64_t wallNs;
    std::int64_t cpuNs;
};

template <typename Draw>
FrameTime TimeFrame(Draw&& draw) {
    const std::int64_t wall = ClockNs(CLOCK_MONOTONIC);
    const std::int64_t cpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    draw();
    return {ClockNs(CLOCK_MONOTONIC) - wall, ClockNs(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

// One line a frame: "<label> <wall ns> <cpu ns>". False when the file cannot
// be written.
inline bool WriteFrameTimes(const std::string& path, const char* label,
                            const std::vector<FrameTime>& times, bool append) {
    std::FILE* file = std::fopen(path.c_str(), append ? "a" : "w");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    for (const FrameTime& time : times) {
        std::fprintf(file, "%s %lld %lld\n", label, static_cast<long long>(time.wallNs),
                     static_cast<long long>(time.cpuNs));
    }
    return std::fclose(file) == 0;
}

}  // namespace bench
