// The per-user system folder and the file copy, over POSIX calls.
#include "platform/system_folder.h"

#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Makes the folder and any missing parents with mode 0700.
bool MakeFolders(const std::string& path) {
    if (IsDirectory(path)) {
        return true;
    }
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
        return false;
    }
    return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

std::string SystemFolder() {
    const std::string data = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    if (data.empty()) {
        return {};
    }
    std::string folder = (data == "/" ? "" : data) + "/quindral/screensavers";
    return MakeFolders(folder) ? folder : std::string();
}

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Closes a descriptor when it leaves scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) {
    const std::string folder = SystemFolder();
    if (folder.empty()) {
        return 0;
    }
    if (buffer == nullptr || folder.size() + 1 > size) {
        return static_cast<std::uint32_t>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<std::uint32_t>(folder.size());
}

void FileCopy(const std::string& source, const std::string& target) {
    Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        Fail(errno, "cannot read " + source);
    }
    struct stat info {};
    if (fstat(in.get(), &info) != 0) {
        Fail(errno, "cannot read " + source);
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(EINVAL, "not a file: " + source);
    }
    const std::string temporary = target + ".part" + std::to_string(getpid());
    // A file left by a copy that broke off is replaced; unlink never follows
    // a link.
    unlink(temporary.c_str());
    Descriptor out(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        info.st_mode & 0777));
    if (out.get() < 0) {
        Fail(errno, "cannot write " + target);
    }
    auto failWriting = [&](int error) {
        unlink(temporary.c_str());
        Fail(error, "cannot write " + target);
    };
    char chunk[65536];
    while (true) {
        ssize_t count = read(in.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            unlink(temporary.c_str());
            Fail(error, "cannot read " + source);
        }
        if (count == 0) {
            break;
        }
        for (ssize_t done = 0; done < count;) {
            ssize_t written =
                write(out.get(), chunk + done, static_cast<std::size_t>(count - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                failWriting(errno);
            }
            done += written;
        }
    }
    if (fchmod(out.get(), info.st_mode & 0777) != 0 || fsync(out.get()) != 0) {
        failWriting(errno);
    }
    if (close(out.release()) != 0) {
        failWriting(errno);
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        failWriting(errno);
    }
}

}  // namespace platform
