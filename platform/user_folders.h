// The user's own folders: the home folder and the XDG base folders under it.
#pragma once

#include <string>

namespace platform {

// The value of an environment variable when it is an absolute path, without
// trailing slashes; empty otherwise (the XDG rule: relative values are ignored).
std::string AbsolutePathVariable(const char* name);

// $HOME when it is absolute, else the home folder of the password database;
// empty when none is known.
std::string HomeFolder();

// An XDG base folder: $variable when it is absolute, else `underHome` inside
// the home folder (for example ".config"); empty when neither is known.
std::string UserBaseFolder(const char* variable, const char* underHome);

// True when `path` names a folder (following symbolic links).
bool IsDirectory(const std::string& path);

}  // namespace platform
