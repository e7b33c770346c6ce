// Child processes and temporary folders for the tests.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

std::string MakeTempPath(const char* pattern, bool directory) {
    std::string path = (std::filesystem::temp_directory_path() / pattern).string();
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    if (directory) {
        if (mkdtemp(buffer.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
    } else {
        int fd = mkstemp(buffer.data());
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        close(fd);
    }
    return buffer.data();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Process::Process(std::vector<std::string> argv, std::map<std::string, std::string> env) {
    outPath_ = MakeTempPath("quindral-out-XXXXXX", false);
    errPath_ = MakeTempPath("quindral-err-XXXXXX", false);

    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq != std::string::npos) {
            merged[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    for (auto& [key, value] : env) {
        if (value == "\x01") {
            merged.erase(key);
        } else {
            merged[key] = value;
        }
    }
    std::vector<std::string> envText;
    for (auto& [key, value] : merged) {
        envText.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that Kill also reaches what it starts.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int error = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
}

Process::~Process() {
    Kill();
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

std::optional<int> Process::ExitStatus() {
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
    }
    return status_;
}

bool Process::Running() {
    return !ExitStatus().has_value();
}

bool Process::WaitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Process::Signal(int signal) {
    if (Running()) {
        kill(pid_, signal);
    }
}

void Process::Kill() {
    if (pid_ > 0 && Running()) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        status_ = 128 + SIGKILL;
    }
}

std::string Process::Stdout() const {
    return ReadFile(outPath_);
}

std::string Process::Stderr() const {
    return ReadFile(errPath_);
}

TempDir::TempDir() : path_(MakeTempPath("quindral-test-XXXXXX", true)) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
