// Child processes and temporary folders for the tests.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded program may only make plain system calls.
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = open(outPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const int errors = open(errPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // The child writes its errno here when exec fails; exec closes it.
    int report[2] = {-1, -1};
    if (input < 0 || output < 0 || errors < 0 || pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {input, output, errors}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        throw std::runtime_error("cannot prepare the start of " + argv[0]);
    }
    char* const* const childArgs = args.data();
    char* const* const childEnv = envp.data();
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        // Its own process group, so that Kill also reaches what it starts.
        setpgid(0, 0);
        // Ends with the test, even when the test is killed or aborts. The
        // signal comes when the thread that forked ends; a test that has
        // already gone before this call is caught by the parent check.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(127);
        }
        dup2(input, 0);
        dup2(output, 1);
        dup2(errors, 2);
        execve(childArgs[0], childArgs, childEnv);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = errno;
    close(report[1]);
    for (int fd : {input, output, errors}) {
        close(fd);
    }
    if (child < 0) {
        close(report[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(forkError));
    }
    pid_ = child;
    // Waits for the exec: afterwards the child is in its own group and runs
    // the program, or it has said why it could not.
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        Kill();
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
