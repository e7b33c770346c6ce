// The counter of X flushes: the socket calls, interposed, and the search for
// the X connection's socket.
#include "bench/x_writes.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The descriptor that StartCountingXWrites found; it stays -1 until then, or when no X socket was
// found, so Count matches nothing.
std::atomic<int> gXSocket{-1};
std::atomic<long long> gWrites{0};

// Each intercepted call on the X socket adds one, whatever its size and whether it then succeeds,
// since the count comes before the call.
void Count(int fd) {
    if (fd >= 0 && fd == gXSocket.load(std::memory_order_relaxed)) {
        // Relaxed ordering is enough because the counter publishes no other data.
        gWrites.fetch_add(1, std::memory_order_relaxed);
    }
}

// The C library's own call of that name.
template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT looks past the executable to the next definition of the name; with none, nothing
    // could be forwarded, so the process stops.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// Whether a descriptor is a local socket whose peer is an X server: its path,
// in the file system or the abstract namespace, lies in /tmp/.X11-unix.
bool IsXSocket(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return false;
    }
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) {
        return false;
    }
    // The length comes from getpeername and an abstract name starts with a zero byte, so the path
    // is taken by length, not as a C string.
    const std::string_view path(peer.sun_path, length - offsetof(sockaddr_un, sun_path));
    return path.find("/.X11-unix/X") != std::string_view::npos;
}

}  // namespace

extern "C" {

ssize_t writev(int fd, const iovec* vector, int count) {
    // The lookup runs once, on the first call; later calls forward at once.
    static const auto next = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    Count(fd);
    return next(fd, vector, count);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    static const auto next = Next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
    Count(fd);
    return next(fd, message, flags);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Count(fd);
    return next(fd, data, size);
}

}  // extern "C"

namespace bench {

bool StartCountingXWrites() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return false;
    }
    int found = -1;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." hold no digits, so end stays at the name's start; the walk's own descriptor
        // is skipped.
        if (end != entry->d_name && *end == '\0' && fd != own && IsXSocket(static_cast<int>(fd))) {
            found = static_cast<int>(fd);
            // Only the first X socket met is counted.
            break;
        }
    }
    closedir(folder);
    gXSocket.store(found);
    gWrites.store(0);
    return found >= 0;
}

long long XWrites() {
    return gWrites.load();
}

std::string XWritesOut(int argc, char** argv) {
    // i + 1 < argc makes sure a value follows the flag; the first flag wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--x-writes") == 0) {
            return argv[i + 1];
        }
    }
    return {};
}

bool WriteXWrites(const std::string& path, const char* label, long long frames, long long writes) {
    // Append mode lets each stretch add its line to the same file, one open and close per line.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(file, "%s %lld %lld\n", label, frames, writes);
    return std::fclose(file) == 0;
}

}  // namespace bench
