// File-system services: the folder and file operations of the texture load,
// and the per-user folder that holds its temporary bitmap file.
#pragma once

#include <string>

namespace platform {

// Creates a folder with mode 0700. False when it exists or cannot be made.
bool MkDir(const std::string& path);

// Removes an empty folder. False when it is missing or not empty.
bool RmDir(const std::string& path);

// Deletes a file. False when it is missing. A symbolic link is removed
// itself; its target is never touched.
bool Kill(const std::string& path);

// The per-user folder for the texture's temporary file (the folder itself is
// not created): $XDG_RUNTIME_DIR/tessiro when that is an existing folder,
// else $XDG_CACHE_HOME/tessiro, else $HOME/.cache/tessiro. Empty or relative
// variables are ignored. A cache folder that is missing is created with mode
// 0700 (one level), so that MkDir of the folder can succeed. Empty when no
// home folder is known.
std::string TextureFolder();

}  // namespace platform
