// The benchmark runner behind `make bench`: starts its own Xvfb at
// 1920x1080x24, measures the program and the bare baseline side by side, and
// prints one table.
//
// Start-up: each program is started several times with the start-up probe
// preloaded; the probe stamps the phases and the first textured frame, the
// runner reads the peak resident memory a second later and ends the process.
// Frames: the baseline times its own loop; redraw_bench times the program's
// quick and full redraws. Tour: tour_bench times the tour's ticks in the
// program's message loop. X flushes: the baseline and tour_bench count the
// writes on their X connection's socket over their timed frames and ticks.
//
//   run_bench [--runs N] [--frames N] [--rounds N] [--tour-seconds N] [--keep]
//
// --runs: start-ups of each (7); --frames: timed frames per process (300);
// --rounds: processes of each for the frames, and of tour_bench (3);
// --tour-seconds: wall time of the pan stretch per tour_bench process (5);
// --keep leaves the working folder (logs and raw stamps) in place.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// How long after the first textured frame the peak memory is read: long
// enough for what follows the first frame at start-up (the second draw of
// the full redraw, the notice's paint) to count.
constexpr milliseconds kSettle{1000};

// ---------------------------------------------------------------- processes

std::vector<pid_t> livePids;

void Forget(pid_t pid) {
    livePids.erase(std::remove(livePids.begin(), livePids.end(), pid), livePids.end());
}

// Ends what the runner started when it is interrupted.
void OnSignal(int signal) {
    for (pid_t pid : livePids) {
        kill(pid, SIGKILL);
    }
    _exit(128 + signal);
}

struct Child {
    pid_t pid = -1;
    std::int64_t spawnNs = 0;
};

// Starts `argv` with the runner's environment plus `env`, its output to
// `log`. Descriptors of the runner without FD_CLOEXEC stay open in it.
Child Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& log) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : env) {
        merged[name] = value;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    Child child;
    // The stamp goes into the child's environment, so it is taken while that
    // is built, as close to the start as the environment allows.
    child.spawnNs = bench::ClockNs(CLOCK_MONOTONIC);
    merged["QUINDRAL_BENCH_SPAWN_NS"] = std::to_string(child.spawnNs);
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) {
        envText.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argvText = argv;
    std::vector<char*> args;
    for (std::string& text : argvText) {
        args.push_back(text.data());
    }
    args.push_back(nullptr);

    const int error = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "run_bench: cannot start %s: %s\n", args[0], std::strerror(error));
        std::exit(1);
    }
    livePids.push_back(child.pid);
    return child;
}

// Waits for the process to end; its exit status, or nullopt on timeout.
std::optional<int> WaitExit(pid_t pid, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            Forget(pid);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    if (!WaitExit(pid, milliseconds(3000))) {
        kill(pid, SIGKILL);
        WaitExit(pid, milliseconds(3000));
    }
}

bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ShowLog(const std::string& what, const std::string& log) {
    std::fprintf(stderr, "run_bench: %s; its output:\n%s\n", what.c_str(), ReadText(log).c_str());
}

// ------------------------------------------------------------------ Xvfb

class Xvfb {
public:
    explicit Xvfb(const std::string& log) {
        int fds[2];
        // Only the write end goes to Xvfb.
        if (pipe(fds) != 0 || fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        const std::string screen =
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        child_ = Spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        screen, "-dpi", "96", "-nolisten", "tcp", "-noreset"},
                       {}, log);
        close(fds[1]);
        std::string number;
        pollfd waitFor{fds[0], POLLIN, 0};
        while (poll(&waitFor, 1, 15000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            ShowLog("Xvfb did not start", log);
            End(child_.pid);
            std::exit(1);
        }
        display_ = ":" + number;
    }
    ~Xvfb() { End(child_.pid); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& Display() const { return display_; }

private:
    Child child_;
    std::string display_;
};

// ------------------------------------------------------------- statistics

double Median(std::vector<double> values) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The nearest-rank percentile.
double Percentile(std::vector<double> values, double percent) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(percent / 100 * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// --------------------------------------------------------------- start-up

struct Stamp {
    std::string name;
    std::int64_t time;
    long a;
    long b;
    long rssKb = -1;  // resident memory just after the event, where the probe read it
};

// The measurements of one start-up by name: times in milliseconds, memory in
// MiB. A name that is missing is a phase that the process does not have.
using Metrics = std::map<std::string, double>;

// The landmarks of a start-up in the order in which the program passes them;
// the timeline is cut at each one that the process passes, in the order of
// their times. The bitmap file is opened before the panorama's decode when
// the save decodes straight into it, after the decode when the bitmap is
// built in memory first.
struct Landmark {
    const char* key;
    const char* segment;  // what the time up to this landmark is spent on
    const char* state;    // what has happened once it is passed
};
constexpr Landmark kLandmarks[] = {
    {"loaded", "exec and dynamic linking", "libraries loaded"},
    {"display_end", "to X display open", "X display open"},
    {"glx_begin", "to the first GLX config query (windows, fonts)", "GLX config query begun"},
    {"glx_end", "first GLX config query (GLX set-up, driver load)", "GLX driver loaded"},
    {"context_begin", "to GLX context (pixel format choice)", "pixel format chosen"},
    {"context_end", "GLX context creation", "GLX context created"},
    {"current_begin", "to make-current", "make-current called"},
    {"current_end", "first make-current", "context made current"},
    {"bmp_write_open", "to bitmap file open (or: built in memory)", "bitmap file opened"},
    {"decode_begin", "to panorama decode", "panorama decode begun"},
    {"decode_end", "panorama decode (streamed: + its file writes)", "panorama decoded"},
    {"bmp_write_close", "to bitmap file closed", "bitmap file written"},
    {"bmp_read_open", "to bitmap read", "bitmap file opened"},
    {"bmp_read_close", "bitmap file read", "bitmap file read"},
    {"upload_begin", "to panorama upload", "upload begun"},
    {"upload_end", "panorama upload (glTexImage2D)", "panorama uploaded"},
    {"swap_begin", "to first textured swap", "textured swap begun"},
    {"swap_end", "first textured swap", "first textured frame"},
};

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

std::vector<Stamp> ReadStamps(const std::string& path) {
    std::vector<Stamp> stamps;
    std::ifstream in(path);
    Stamp stamp;
    while (in >> stamp.name >> stamp.time >> stamp.a >> stamp.b) {
        if (stamp.name == "rss") {
            if (!stamps.empty()) {
                stamps.back().rssKb = stamp.a;
            }
        } else {
            stamps.push_back(stamp);
        }
    }
    return stamps;
}

Metrics ParseStamps(const std::string& path) {
    const std::vector<Stamp> stamps = ReadStamps(path);
    Metrics m;
    std::int64_t spawn = 0;
    // The chosen instance of each landmark: the first, except for the
    // panorama's decode and upload (the largest picture) and the swap (the
    // textured one).
    std::map<std::string, const Stamp*> marks;
    std::map<std::string, const Stamp*> open;  // phase -> its begin or open stamp
    long decodePixels = -1;
    long uploadPixels = -1;
    int swaps = 0;
    double decode = 0;
    double upload = 0;
    for (const Stamp& st : stamps) {
        const std::string& n = st.name;
        if (n == "spawn") {
            spawn = st.time;
            continue;
        }
        const bool begins = n.ends_with("_begin") || n.ends_with("_open");
        const std::string phase = n.substr(0, n.rfind('_'));
        const Stamp* begin = nullptr;
        if (begins) {
            open[phase] = &st;
        } else if (open.count(phase) != 0) {
            begin = open[phase];
            open.erase(phase);
        }
        if (n == "decode_end" && begin != nullptr) {
            decode += Ms(st.time - begin->time);
            if (st.a * st.b > decodePixels) {
                decodePixels = st.a * st.b;
                marks["decode_begin"] = begin;
                marks["decode_end"] = &st;
            }
        } else if (n == "upload_end" && begin != nullptr) {
            upload += Ms(st.time - begin->time);
            if (st.a * st.b > uploadPixels) {
                uploadPixels = st.a * st.b;
                marks["upload_begin"] = begin;
                marks["upload_end"] = &st;
            }
        } else if (n == "swap_end" && begin != nullptr) {
            ++swaps;
            if (st.b == 1) {
                marks["swap_begin"] = begin;
                marks["swap_end"] = &st;
            }
        } else if (n == "framebuffer") {
            m["fb.depth"] = static_cast<double>(st.a / 100);
            m["fb.stencil"] = static_cast<double>(st.a % 100);
            m["fb.alpha"] = static_cast<double>(st.b / 100);
            m["fb.samples"] = static_cast<double>(st.b % 100);
        } else if (n == "bmp_write_io") {
            m["phase.write_io"] = Ms(st.a);
        } else if (n == "hwm_kb") {
            m["hwm_frame"] = static_cast<double>(st.a) / 1024;
        } else if (n != "decode_begin" && n != "upload_begin" && n != "swap_begin" &&
                   marks.count(n) == 0) {
            marks[n] = &st;
        }
    }
    if (marks.count("swap_end") == 0) {
        return m;  // no textured frame: nothing to say
    }
    const double total = Ms(marks["swap_end"]->time - spawn);
    m["total"] = total;
    m["swaps_before"] = swaps - 1;

    // The timeline, cut at each landmark that the process passed, in time order.
    std::vector<std::pair<const Stamp*, const char*>> passed;
    for (const Landmark& landmark : kLandmarks) {
        const auto found = marks.find(landmark.key);
        if (found != marks.end()) {
            passed.emplace_back(found->second, landmark.key);
        }
    }
    std::stable_sort(passed.begin(), passed.end(),
                     [](const auto& a, const auto& b) { return a.first->time < b.first->time; });
    std::int64_t previous = spawn;
    for (const auto& [stamp, key] : passed) {
        m[std::string("seg.") + key] = Ms(stamp->time - previous);
        previous = stamp->time;
        if (stamp->rssKb >= 0) {
            m[std::string("rss.") + key] = static_cast<double>(stamp->rssKb) / 1024;
        }
    }

    // The split into decode, bitmap write, bitmap read, upload and the rest.
    // Built in memory, the bitmap is written from the end of the panorama's
    // decode: building it is part of writing it. Streamed, the file is open
    // around the decode: the time in its write calls is writing, the rest of
    // the decode is decoding.
    double phases = decode + upload;
    m["phase.decode"] = decode;
    m["phase.upload"] = upload;
    const bool written = marks.count("bmp_write_open") != 0 && marks.count("bmp_write_close") != 0;
    const bool streamed = written && marks.count("decode_begin") != 0 &&
                          marks["bmp_write_open"]->time < marks["decode_begin"]->time &&
                          marks["decode_end"]->time <= marks["bmp_write_close"]->time;
    if (streamed) {
        const double io = m.count("phase.write_io") != 0 ? m["phase.write_io"] : 0;
        const double panorama = Ms(marks["decode_end"]->time - marks["decode_begin"]->time);
        m["phase.decode"] = decode - io;
        m["phase.write"] =
            Ms(marks["bmp_write_close"]->time - marks["bmp_write_open"]->time) - panorama + io;
        m["streamed"] = 1;
        phases = m["phase.decode"] + upload + m["phase.write"];
    } else if (written && marks.count("decode_end") != 0) {
        m["phase.write"] = Ms(marks["bmp_write_close"]->time - marks["decode_end"]->time);
        phases += m["phase.write"];
    }
    if (marks.count("bmp_read_close") != 0 && marks.count("bmp_read_open") != 0) {
        m["phase.read"] = Ms(marks["bmp_read_close"]->time - marks["bmp_read_open"]->time);
        phases += m["phase.read"];
    }
    m["phase.rest"] = total - phases;
    return m;
}

long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field + ":")) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

struct Setup {
    std::string display;
    std::string probe;
    fs::path work;
};

std::optional<Metrics> RunStartup(const Setup& setup, const std::vector<std::string>& argv,
                                  const std::string& name, int run) {
    const fs::path folder = setup.work / (name + "-" + std::to_string(run));
    fs::create_directories(folder / "xdg");
    fs::permissions(folder / "xdg", fs::perms::owner_all, fs::perm_options::replace);
    const std::string stamps = (folder / "stamps.txt").string();
    const std::string log = (folder / "output.txt").string();
    const Child child = Spawn(argv,
                              {{"DISPLAY", setup.display},
                               {"LD_PRELOAD", setup.probe},
                               {"QUINDRAL_BENCH_STAMPS", stamps},
                               {"XDG_RUNTIME_DIR", (folder / "xdg").string()}},
                              log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(stamps)) {
        if (!Running(child.pid)) {
            Forget(child.pid);
            ShowLog(name + " ended before its first textured frame", log);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            End(child.pid);
            ShowLog(name + " showed no textured frame within 60 s", log);
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    std::this_thread::sleep_for(kSettle);
    const long hwm = StatusKilobytes(child.pid, "VmHWM");
    End(child.pid);
    Metrics result = ParseStamps(stamps);
    result["hwm"] = static_cast<double>(hwm) / 1024;
    if (result.count("total") == 0) {
        ShowLog(name + ": no textured frame among the stamps", log);
        return std::nullopt;
    }
    return result;
}

// The median of each measurement over the runs that have it.
Metrics MedianMetrics(const std::vector<Metrics>& runs) {
    std::map<std::string, std::vector<double>> values;
    for (const Metrics& run : runs) {
        for (const auto& [name, value] : run) {
            values[name].push_back(value);
        }
    }
    Metrics median;
    for (const auto& [name, list] : values) {
        median[name] = Median(list);
    }
    return median;
}

double Get(const Metrics& metrics, const std::string& name) {
    const auto found = metrics.find(name);
    return found == metrics.end() ? NAN : found->second;
}

// ----------------------------------------------------------------- frames

struct FrameStats {
    double wallMedian = NAN;
    double wallP90 = NAN;
    double cpuMedian = NAN;
    double cpuP90 = NAN;
    int count = 0;
};

// The frames of one label in frame-time files, pooled, in milliseconds.
FrameStats ReadFrames(const std::vector<std::string>& paths, const std::string& label) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        std::string name;
        long long wall = 0;
        long long cpu = 0;
        while (in >> name >> wall >> cpu) {
            if (name == label) {
                walls.push_back(static_cast<double>(wall) / 1e6);
                cpus.push_back(static_cast<double>(cpu) / 1e6);
            }
        }
    }
    FrameStats stats;
    stats.count = static_cast<int>(walls.size());
    stats.wallMedian = Median(walls);
    stats.wallP90 = Percentile(walls, 90);
    stats.cpuMedian = Median(cpus);
    stats.cpuP90 = Percentile(cpus, 90);
    return stats;
}

// Runs a program that times itself and writes what it measured to a file
// named on its command line; true when it ended well.
bool RunTimed(const Setup& setup, const std::vector<std::string>& argv, const std::string& name) {
    const fs::path folder = setup.work / name;
    fs::create_directories(folder / "xdg");
    fs::permissions(folder / "xdg", fs::perms::owner_all, fs::perm_options::replace);
    const std::string log = (folder / "output.txt").string();
    const Child child = Spawn(
        argv, {{"DISPLAY", setup.display}, {"XDG_RUNTIME_DIR", (folder / "xdg").string()}}, log);
    const auto status = WaitExit(child.pid, milliseconds(300000));
    if (!status) {
        End(child.pid);
        ShowLog(name + " did not finish within 300 s", log);
        return false;
    }
    if (*status != 0) {
        ShowLog(name + " failed with status " + std::to_string(*status), log);
        return false;
    }
    return true;
}

// Runs a program that times its own frames and writes them to --out.
bool RunFrames(const Setup& setup, const std::vector<std::string>& command, const std::string& name,
               int frames, const std::string& out) {
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), {"--frames", std::to_string(frames), "--out", out});
    return RunTimed(setup, argv, name);
}

// ------------------------------------------------------------------- tour

// One stretch of the tour over all tour_bench processes: its ticks, wall
// time and process CPU time, summed.
struct TourStretch {
    long long ticks = 0;
    double wallNs = 0;
    double cpuNs = 0;

    double CpuPerTickUs() const { return ticks > 0 ? cpuNs / 1e3 / ticks : NAN; }
    double TicksPerSecond() const { return wallNs > 0 ? ticks / (wallNs / 1e9) : NAN; }
};

// Sums the stretches of tour_bench's files ("<stretch> <ticks> <wall ns> <cpu ns>").
std::map<std::string, TourStretch> ReadTour(const std::vector<std::string>& paths) {
    std::map<std::string, TourStretch> stretches;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        std::string name;
        long long ticks = 0;
        long long wall = 0;
        long long cpu = 0;
        while (in >> name >> ticks >> wall >> cpu) {
            TourStretch& sum = stretches[name];
            sum.ticks += ticks;
            sum.wallNs += static_cast<double>(wall);
            sum.cpuNs += static_cast<double>(cpu);
        }
    }
    return stretches;
}

// ------------------------------------------------------------- X flushes

// The X flushes per frame of one label, pooled over the files that
// --x-writes wrote ("<label> <frames> <flushes>").
double XWritesPerFrame(const std::vector<std::string>& paths, const std::string& label) {
    long long frames = 0;
    long long writes = 0;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        std::string name;
        long long count = 0;
        long long flushes = 0;
        while (in >> name >> count >> flushes) {
            if (name == label) {
                frames += count;
                writes += flushes;
            }
        }
    }
    return frames > 0 ? static_cast<double>(writes) / static_cast<double>(frames) : NAN;
}

// ------------------------------------------------------------------ table

std::string Cell(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

struct Row {
    std::string metric;
    double program = NAN;
    double baseline = NAN;
    int decimals = 1;
    double target = NAN;  // the largest ratio that passes; NAN: no target
};

// A row with neither value is a heading.
void PrintTable(const std::vector<Row>& rows) {
    constexpr int kWidth = 100;
    std::printf("%-50s %12s %12s %8s %14s\n", "metric", "program", "baseline", "ratio", "target");
    for (const Row& row : rows) {
        if (std::isnan(row.program) && std::isnan(row.baseline)) {
            std::printf("%s\n%s\n", std::string(kWidth, '-').c_str(), row.metric.c_str());
            continue;
        }
        const double ratio = row.program / row.baseline;
        const bool hasRatio = !std::isnan(ratio) && !std::isinf(ratio);
        std::string target;
        if (!std::isnan(row.target)) {
            target = "<= " + Cell(row.target, 2) + "x " +
                     (!hasRatio             ? "?"
                      : ratio <= row.target ? "pass"
                                            : "MISS");
        }
        std::printf("%-50s %12s %12s %8s %14s\n", row.metric.c_str(),
                    Cell(row.program, row.decimals).c_str(),
                    Cell(row.baseline, row.decimals).c_str(),
                    hasRatio ? (Cell(ratio, 2) + "x").c_str() : "-", target.c_str());
    }
}

std::string FirstLineWith(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    int frames = 300;
    int rounds = 3;
    int tourSeconds = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--tour-seconds") == 0 && i + 1 < argc) {
            tourSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr,
                         "usage: run_bench [--runs N] [--frames N] [--rounds N] "
                         "[--tour-seconds N] [--keep]\n");
            return 2;
        }
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGHUP, OnSignal);

    char folderTemplate[] = "/tmp/quindral-bench.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    Setup setup;
    setup.work = folderTemplate;
    setup.probe = QUINDRAL_BENCH_PROBE;
    const std::string program = QUINDRAL_BENCH_PROGRAM;
    const std::string baseline = QUINDRAL_BENCH_BASELINE;
    const std::string redraw = QUINDRAL_BENCH_REDRAW;
    const std::string tourBench = QUINDRAL_BENCH_TOUR;

    int failures = 0;
    std::vector<Metrics> programRuns;
    std::vector<Metrics> baselineRuns;
    FrameStats baselineFrames;
    FrameStats quick;
    FrameStats full;
    std::map<std::string, TourStretch> tour;
    std::vector<std::string> baselineXWrites;
    std::vector<std::string> tourXWrites;
    std::string renderer;
    {
        Xvfb xvfb((setup.work / "xvfb.txt").string());
        setup.display = xvfb.Display();
        std::fprintf(stderr, "run_bench: Xvfb %s at %dx%dx24, work folder %s\n",
                     setup.display.c_str(), kScreenWidth, kScreenHeight, setup.work.c_str());

        const std::vector<std::string> programCommand = {program, "/S"};
        const std::vector<std::string> baselineCommand = {baseline};
        // One start of each that is not counted: it fills the page cache and
        // the font cache.
        RunStartup(setup, programCommand, "warm-program", 0);
        RunStartup(setup, baselineCommand, "warm-baseline", 0);
        for (int run = 1; run <= runs; ++run) {
            std::fprintf(stderr, "run_bench: start-up run %d of %d\n", run, runs);
            // Alternate which goes first, so that neither always follows the other.
            for (int turn = 0; turn < 2; ++turn) {
                const bool programTurn = (turn == 0) == (run % 2 == 1);
                auto result = programTurn ? RunStartup(setup, programCommand, "program", run)
                                          : RunStartup(setup, baselineCommand, "baseline", run);
                if (!result) {
                    ++failures;
                } else {
                    (programTurn ? programRuns : baselineRuns).push_back(*result);
                }
            }
        }

        // Frames: in rounds of fresh processes, the program and the baseline
        // taking turns, so that a slow spell of the machine hits both.
        std::vector<std::string> baselineOuts;
        std::vector<std::string> redrawOuts;
        for (int round = 1; round <= rounds; ++round) {
            std::fprintf(stderr, "run_bench: frames, round %d of %d\n", round, rounds);
            for (int turn = 0; turn < 2; ++turn) {
                const std::string suffix = "-" + std::to_string(round);
                if ((turn == 0) == (round % 2 == 1)) {
                    const std::string out = (setup.work / ("baseline-frames" + suffix + ".txt"));
                    const std::string xWrites =
                        (setup.work / ("baseline-x-writes" + suffix + ".txt"));
                    if (RunFrames(setup, {baseline, "--x-writes", xWrites},
                                  "baseline-frames" + suffix, frames, out)) {
                        baselineOuts.push_back(out);
                        baselineXWrites.push_back(xWrites);
                        renderer = FirstLineWith(
                            (setup.work / ("baseline-frames" + suffix) / "output.txt").string(),
                            "renderer: ");
                    } else {
                        ++failures;
                    }
                } else {
                    const std::string out = (setup.work / ("redraw-frames" + suffix + ".txt"));
                    if (RunFrames(setup, {redraw}, "redraw-frames" + suffix, frames, out)) {
                        redrawOuts.push_back(out);
                    } else {
                        ++failures;
                    }
                }
            }
        }
        baselineFrames = ReadFrames(baselineOuts, "frame");
        quick = ReadFrames(redrawOuts, "quick");
        full = ReadFrames(redrawOuts, "full");

        // The tour: one fresh process a round, its stretches pooled.
        std::vector<std::string> tourOuts;
        for (int round = 1; round <= rounds; ++round) {
            std::fprintf(stderr, "run_bench: tour, round %d of %d\n", round, rounds);
            const std::string name = "tour-" + std::to_string(round);
            const std::string out = (setup.work / (name + ".txt"));
            const std::string xWrites = (setup.work / (name + "-x-writes.txt"));
            if (RunTimed(setup,
                         {tourBench, "--seconds", std::to_string(tourSeconds), "--out", out,
                          "--x-writes", xWrites},
                         name)) {
                tourOuts.push_back(out);
                tourXWrites.push_back(xWrites);
            } else {
                ++failures;
            }
        }
        tour = ReadTour(tourOuts);
    }

    const Metrics p = MedianMetrics(programRuns);
    const Metrics b = MedianMetrics(baselineRuns);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("\nquindral benchmark at %dx%d under Xvfb\n", kScreenWidth, kScreenHeight);
    std::printf("cores (nproc): %ld   LP_NUM_THREADS: %s   renderer: %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), threads != nullptr ? threads : "(not set)",
                renderer.c_str());
    std::printf("start-up: median of %zu program and %zu baseline runs\n", programRuns.size(),
                baselineRuns.size());
    std::printf("frames: %d rounds of %d (pooled: %d baseline, %d quick, %d full)\n", rounds,
                frames, baselineFrames.count, quick.count, full.count);
    std::printf("tour: %d rounds, pan %d s each (pooled ticks: %lld idle, %lld zoom, %lld pan)\n",
                rounds, tourSeconds, tour["idle"].ticks, tour["zoom"].ticks, tour["pan"].ticks);
    auto buffers = [](const Metrics& m) {
        std::string text;
        for (const char* name : {"fb.depth", "fb.stencil", "fb.alpha", "fb.samples"}) {
            text += (text.empty() ? "" : "/") + Cell(Get(m, name), 0);
        }
        return text;
    };
    std::printf("buffers depth/stencil/alpha/samples: program %s, baseline %s\n\n",
                buffers(p).c_str(), buffers(b).c_str());

    auto row = [&](const std::string& label, const std::string& name, int decimals = 1,
                   double target = NAN) {
        return Row{label, Get(p, name), Get(b, name), decimals, target};
    };
    std::vector<Row> rows = {
        {"start-up (ms), from the start of the process"},
        row("to the first frame with the panorama on screen", "total", 1, 1.25),
        row("  JPEG decode (all pictures)", "phase.decode"),
        row("  bitmap write (rows + file)", "phase.write"),
        row("    of which write calls on the file", "phase.write_io"),
        row("  bitmap read", "phase.read"),
        row("  upload (glTexImage2D)", "phase.upload"),
        row("  rest", "phase.rest"),
        row("swaps before the first textured one", "swaps_before", 0),
        {"start-up timeline (ms): each segment ends at a landmark"},
    };
    for (const Landmark& landmark : kLandmarks) {
        rows.push_back(
            row(std::string("  ") + landmark.segment, std::string("seg.") + landmark.key));
    }
    const std::vector<Row> frameRows = {
        {"frames (ms); baseline: one frame of its glCallList + glXSwapBuffers loop"},
        {"quick redraw wall median", quick.wallMedian, baselineFrames.wallMedian, 2, 1.10},
        {"quick redraw wall p90", quick.wallP90, baselineFrames.wallP90, 2},
        {"quick redraw CPU median", quick.cpuMedian, baselineFrames.cpuMedian, 2},
        {"quick redraw CPU p90", quick.cpuP90, baselineFrames.cpuP90, 2},
        {"full redraw wall median (two draws and swaps)", full.wallMedian,
         baselineFrames.wallMedian, 2},
        {"full redraw wall p90", full.wallP90, baselineFrames.wallP90, 2},
        {"full redraw CPU median", full.cpuMedian, baselineFrames.cpuMedian, 2},
        {"full redraw CPU p90", full.cpuP90, baselineFrames.cpuP90, 2},
    };
    rows.insert(rows.end(), frameRows.begin(), frameRows.end());
    const TourStretch& idle = tour["idle"];
    const TourStretch& zoom = tour["zoom"];
    const TourStretch& pan = tour["pan"];
    const std::vector<Row> tourRows = {
        {"tour (program only; process CPU time over the ticks, all threads)"},
        {"tour: idle tick CPU (us)", idle.CpuPerTickUs(), NAN, 1},
        {"tour: ticks per second (target 100 at 10 ms)", idle.TicksPerSecond(), NAN, 1},
        {"tour: zoom pulse tick CPU (us, one full redraw)", zoom.CpuPerTickUs(), NAN, 1},
        {"tour: zoom pulse rate (full redraws per second)", zoom.TicksPerSecond(), NAN, 1},
        {"tour: pan tick CPU (us, one quick redraw)", pan.CpuPerTickUs(), NAN, 1},
        {"tour: pan frame rate (fps)", pan.TicksPerSecond(), NAN, 1},
        {"X flushes (writes on the X connection's socket)"},
        {"per drawn frame: pan tick; baseline: one frame", XWritesPerFrame(tourXWrites, "pan"),
         XWritesPerFrame(baselineXWrites, "frame"), 2, 1.50},
        {"per zoom pulse tick (one full redraw)", XWritesPerFrame(tourXWrites, "zoom"), NAN, 2},
        {"per idle tick (draws nothing)", XWritesPerFrame(tourXWrites, "idle"), NAN, 2},
        {"resident memory (MiB)"},
    };
    rows.insert(rows.end(), tourRows.begin(), tourRows.end());
    rows.push_back(row("peak (VmHWM, 1 s after the first textured frame)", "hwm", 1, 1.10));
    rows.push_back(row("  peak at the first textured frame", "hwm_frame"));
    for (const Landmark& landmark : kLandmarks) {
        const std::string name = std::string("rss.") + landmark.key;
        if (p.count(name) != 0 || b.count(name) != 0) {
            rows.push_back(row(std::string("  resident once ") + landmark.state, name));
        }
    }
    PrintTable(rows);
    if (Get(p, "streamed") == 1) {
        std::printf(
            "\nThe program decodes the panorama straight into its bitmap file: the write calls\n"
            "made during that decode count as bitmap write, the rest of it as JPEG decode.\n");
    }
    std::printf("\nTargets are informative: a miss does not fail the run.\n");
    if (failures > 0) {
        std::printf("%d measurement(s) failed; see the messages above.\n", failures);
    }
    if (keep) {
        std::printf("raw data kept in %s\n", setup.work.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(setup.work, ignored);
    }
    return 0;
}
