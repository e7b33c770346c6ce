// The user's own folders.
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string AbsolutePathVariable(const char* name) {
    const char* value = std::getenv(name);
    // Unset or relative values give an empty result, so callers fall back to the home folder.
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string path = value;
    // A lone "/" is kept, while "/home/u//" becomes "/home/u".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder() {
    std::string home = AbsolutePathVariable("HOME");
    if (!home.empty()) {
        return home;
    }
    // The entry for the effective user is used only when $HOME is unset or relative; a relative
    // pw_dir is rejected as well.
    const passwd* entry = getpwuid(geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::string UserBaseFolder(const char* variable, const char* underHome) {
    std::string folder = AbsolutePathVariable(variable);
    if (!folder.empty()) {
        return folder;
    }
    const std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    // A home of "/" gives "/.config" rather than "//.config".
    return (home == "/" ? "" : home) + "/" + underHome;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace platform
