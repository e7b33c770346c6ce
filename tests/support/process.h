// A child process started by a test, with its output captured to files.
// The destructor kills it and its process group if it still runs, and the
// child is killed when the thread that started it ends, also when the test
// crashes or is killed: start the children that outlive one step of a test
// (servers, the program) from the test's main thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class Process {
public:
    // argv[0] is the program's path. `env` overrides or adds variables of
    // this process's environment; a value of "\x01" removes one.
    explicit Process(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // True when the process has ended within the timeout.
    bool WaitExit(std::chrono::milliseconds timeout);
    // The exit status; 128 + signal when a signal ended it; nullopt while it runs.
    std::optional<int> ExitStatus();
    void Signal(int signal);
    void Kill();

    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outPath_;
    std::string errPath_;
};

// A fresh folder under the system's temporary folder, removed with its
// contents by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace testsupport
