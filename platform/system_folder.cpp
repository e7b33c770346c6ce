// The per-user system folder and the file copy, over POSIX calls.
#include "platform/system_folder.h"

#include "platform/file_descriptor.h"
#include "platform/private_folder.h"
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

std::string SystemFolder() {
    const std::string data = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    if (data.empty()) {
        return {};
    }
    // A data folder of "/" gives "/quindral/screensavers" rather than a path with two leading
    // slashes.
    std::string folder = (data == "/" ? "" : data) + "/quindral/screensavers";
    // Make creates any missing levels and checks that the folder is private. Only the path is
    // kept; the descriptor closes here.
    return PrivateFolder::Make(folder).IsOpen() ? folder : std::string();
}

[[noreturn]] void Fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size) {
    const std::string folder = SystemFolder();
    if (folder.empty()) {
        return 0;
    }
    // The size needed counts the closing zero, but the success result does not. For a 10-character
    // path, size 10 returns 11 and writes nothing, while size 11 writes 11 bytes and returns 10.
    if (buffer == nullptr || folder.size() + 1 > size) {
        return static_cast<std::uint32_t>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<std::uint32_t>(folder.size());
}

void FileCopy(const std::string& source, const std::string& target) {
    FileDescriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        Fail(errno, "cannot read " + source);
    }
    struct stat info {};
    if (fstat(in.get(), &info) != 0) {
        Fail(errno, "cannot read " + source);
    }
    if (!S_ISREG(info.st_mode)) {
        // Only plain files are copied, so a folder or device at source fails before anything is
        // made.
        Fail(EINVAL, "not a file: " + source);
    }
    // The copy goes into its folder only when that folder is private, under
    // a new name of its own, and is then renamed over the target.
    const std::size_t slash = target.rfind('/');
    std::string folderPath = ".";
    std::string name = target;
    if (slash != std::string::npos) {
        // A target right under the root keeps "/" as its folder; a target with no slash at all
        // goes into the current folder.
        folderPath = slash == 0 ? "/" : target.substr(0, slash);
        name = target.substr(slash + 1);
    }
    const PrivateFolder folder(folderPath);
    if (!folder.IsOpen()) {
        Fail(folder.error(), "cannot write " + target);
    }
    std::string temporary;
    FileDescriptor out(
        folder.CreateUniqueFile("." + name + ".part.", info.st_mode & 0777, temporary));
    if (out.get() < 0) {
        Fail(errno, "cannot write " + target);
    }
    auto failWriting = [&](int error) {
        // Each write failure removes the partial temporary file before throwing, so the target
        // stays as it was.
        unlinkat(folder.fd(), temporary.c_str(), 0);
        Fail(error, "cannot write " + target);
    };
    char chunk[65536];
    while (true) {
        ssize_t count = read(in.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno is saved first because unlinkat may change it.
            int error = errno;
            unlinkat(folder.fd(), temporary.c_str(), 0);
            Fail(error, "cannot read " + source);
        }
        if (count == 0) {
            break;
        }
        // write may write less than asked, so the loop carries on from where it stopped.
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
    // fchmod sets the bits exactly, since the umask cut the mode given at creation. fsync puts the
    // data on disk before the rename makes it visible under the target's name.
    if (fchmod(out.get(), info.st_mode & 0777) != 0 || fsync(out.get()) != 0) {
        failWriting(errno);
    }
    // release hands over the descriptor, so a failing close is seen and reported and the
    // descriptor is not closed twice.
    if (close(out.release()) != 0) {
        failWriting(errno);
    }
    // Renaming within the one checked folder replaces the target in a single step, even when the
    // target is a symbolic link.
    if (renameat(folder.fd(), temporary.c_str(), folder.fd(), name.c_str()) != 0) {
        failWriting(errno);
    }
    // This makes the rename itself last, not only the file's data.
    folder.Sync();
}

}  // namespace platform
