// File-system services over POSIX calls.
#include "platform/files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr char kFolderName[] = "tessiro";

// The value of an environment variable when it is an absolute path, without
// trailing slashes; empty otherwise.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string Join(const std::string& folder, const char* name) {
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string HomeFolder() {
    std::string home = AbsoluteVariable("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* entry = getpwuid(geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

}  // namespace

bool MkDir(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0;
}

bool RmDir(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

bool Kill(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::string TextureFolder() {
    const std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsDirectory(runtime)) {
        return Join(runtime, kFolderName);
    }
    std::string cache = AbsoluteVariable("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        cache = Join(home, ".cache");
    }
    if (!IsDirectory(cache)) {
        mkdir(cache.c_str(), 0700);
    }
    return Join(cache, kFolderName);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace platform
