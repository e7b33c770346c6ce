// Private folders over POSIX calls.
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/user_folders.h"

namespace platform {

namespace {

// Tries with new random names while a name is taken.
constexpr int kNameAttempts = 16;

// Makes the folder and any missing parents with mode 0700.
bool MakeFolders(const std::string& path) {
    // An existing folder, or a symbolic link to one, ends the recursion at once, and its mode is
    // left as it is.
    if (IsDirectory(path)) {
        return true;
    }
    std::size_t slash = path.rfind('/');
    // Parents are made first, from the top down. The check slash > 0 stops at a path such as "/a",
    // whose parent is the root, so an empty path is never passed on.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
        return false;
    }
    // EEXIST with a folder now in place counts as success, so another process making the same
    // folder at the same moment does not fail this call. The umask still applies to 0700.
    return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(path));
}

// 16 hexadecimal digits from the kernel's random source; empty when it fails.
std::string RandomPart() {
    std::uint8_t bytes[8];
    // A short or failed read gives no name at all rather than a less random one.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return {};
    }
    constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Each byte becomes two digits, high half first, so 8 bytes give 16 characters.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& path) {
    std::string name = path;
    // A trailing slash would make the open follow a link at the last part.
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    fd_ = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    // Private means owned by the effective user, with no group or other write bit. Any failed
    // check leaves the object closed with EACCES.
    if (fstat(fd_, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd_);
        fd_ = -1;
        error_ = EACCES;
    }
}

PrivateFolder PrivateFolder::Make(const std::string& path) {
    if (!MakeFolders(path)) {
        PrivateFolder missing;
        // When MakeFolders left errno at 0, ENOENT is reported, so a failed Make still has a
        // non-zero error().
        missing.error_ = errno != 0 ? errno : ENOENT;
        return missing;
    }
    return PrivateFolder(path);
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(other.fd_), error_(other.error_) {
    // The source gives up its descriptor, so only one destructor closes it.
    other.fd_ = -1;
}

int PrivateFolder::CreateUniqueFile(std::string_view prefix, mode_t mode, std::string& name) const {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string random = RandomPart();
        if (random.empty()) {
            return -1;
        }
        name = std::string(prefix) + random;
        int fd =
            openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a taken name leads to another try. Success, or any other error, is returned at once
        // with openat's errno.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    // All 16 random names were already taken.
    errno = EEXIST;
    return -1;
}

void PrivateFolder::Sync() const {
    if (fd_ >= 0) {
        fsync(fd_);
    }
}

bool IsPrivateFolder(const std::string& path) {
    // The folder is opened, checked and closed again at once, so a later open of the same path is
    // checked anew.
    return PrivateFolder(path).IsOpen();
}

}  // namespace platform
