// Folders that only this user can change, and new files made in them: where
// the layer keeps the password, the installed screen savers and the
// texture's temporary file.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// A folder opened for work inside it, when it is private: a real folder (the
// last part of its path is never followed as a symbolic link) owned by this
// user that neither its group nor others may write into. Files are then made,
// renamed and read relative to fd(), so that the folder that was checked is
// the folder that is used.
class PrivateFolder {
public:
    // Opens `path`. Not open when it is missing, not a folder, a symbolic
    // link, or not private; error() then says why (EACCES for a folder that
    // is not private).
    explicit PrivateFolder(const std::string& path);
    // Makes the folder and any missing parents (mode 0700) first.
    static PrivateFolder Make(const std::string& path);
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }

    // Creates a new file for writing with `mode`, named `prefix` and a random
    // part, never one that exists (O_EXCL): two writers at once each get a
    // file of their own. Sets `name`; -1 (and errno) when none can be made.
    int CreateUniqueFile(std::string_view prefix, mode_t mode, std::string& name) const;

    // Makes the renames done in the folder last.
    void Sync() const;

private:
    PrivateFolder() = default;
    int fd_ = -1;
    int error_ = 0;
};

// True when `path` is a private folder (see above): safe to write a file into.
bool IsPrivateFolder(const std::string& path);

}  // namespace platform
