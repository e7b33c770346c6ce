// File-system services over POSIX calls.
#include "platform/files.h"

#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr char kFolderName[] = "tessiro";

std::string Join(const std::string& folder, const char* name) {
    // Avoids a doubled slash at the root: "/" joins to "/tessiro", while "/tmp" joins to
    // "/tmp/tessiro".
    return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace

bool MkDir(const std::string& path) {
    // Made for the owner only (mode 0700). Returns false on any failure, including when the folder
    // already exists.
    return mkdir(path.c_str(), 0700) == 0;
}

bool RmDir(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

bool Kill(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::string TextureFolder() {
    const std::string runtime = AbsolutePathVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it already exists; it is never made here.
    if (!runtime.empty() && IsDirectory(runtime)) {
        return Join(runtime, kFolderName);
    }
    std::string cache = AbsolutePathVariable("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            // With no cache variable and no home folder there is nowhere to go, so the result is
            // an empty path.
            return {};
        }
        cache = Join(home, ".cache");
    }
    if (!IsDirectory(cache)) {
        // Only the cache folder itself is made, not its parents or the tessiro folder beneath it.
        // The result of mkdir is not looked at, and the path is returned either way.
        mkdir(cache.c_str(), 0700);
    }
    return Join(cache, kFolderName);
}

}  // namespace platform
