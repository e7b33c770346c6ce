// The system folder that holds installed screen savers, and the file copy
// that installs one there.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The per-user folder for installed screen savers: $XDG_DATA_HOME/quindral/
// screensavers, by default ~/.local/share/quindral/screensavers; created
// (mode 0700 for each missing level) when it does not exist. Writes the path
// without a trailing separator and a closing zero into `buffer` and returns
// its length. When `size` has no room for both, nothing is written and the
// result is the size needed, closing zero included. 0 when no home folder is
// known, the folder cannot be made, or it is not private to this user (a
// symbolic link, or a folder that others may write into).
std::uint32_t GetSystemDirectoryA(char* buffer, std::uint32_t size);

// Copies the file `source` to `target`, replacing an existing target at
// once (through a new file of a name of its own in the target's folder and a
// rename; a symbolic link at the target is replaced, never followed). The
// copy keeps the source's permission bits. Throws std::system_error when the
// source cannot be read or the target cannot be written, also when the
// target's folder is not private to this user.
void FileCopy(const std::string& source, const std::string& target);

}  // namespace platform
