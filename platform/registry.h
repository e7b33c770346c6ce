// The registry: named values under keys, read from a per-user text file in
// the REGEDIT4 format ($XDG_CONFIG_HOME/quindral/registry.reg, by default
// ~/.config/quindral/registry.reg). Read-only: the program never writes it.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Control Panel\Desktop]
//   "ScreenSaveUsePassword"="1"
//   "ScreenSaveTimeOut"=dword:00000384
//   @="the key's default value"
//
// Strings take the escapes \" and \\. Key and value names match without
// regard to the case of ASCII letters. A missing or unreadable file, or one
// without the REGEDIT4 header, is an empty registry; a line that does not
// parse is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A key: one of the predefined roots, or a key opened from one. Roots are
// the signed 32-bit values 0x80000000 to 0x80000006.
using HKEY = std::int32_t;
using REGSAM = std::uint32_t;
using DWORD = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = static_cast<HKEY>(0x80000000u);
inline constexpr HKEY HKEY_CURRENT_USER = static_cast<HKEY>(0x80000001u);
inline constexpr HKEY HKEY_LOCAL_MACHINE = static_cast<HKEY>(0x80000002u);
inline constexpr HKEY HKEY_USERS = static_cast<HKEY>(0x80000003u);
inline constexpr HKEY HKEY_PERFORMANCE_DATA = static_cast<HKEY>(0x80000004u);
inline constexpr HKEY HKEY_CURRENT_CONFIG = static_cast<HKEY>(0x80000005u);
inline constexpr HKEY HKEY_DYN_DATA = static_cast<HKEY>(0x80000006u);

inline constexpr REGSAM KEY_READ = 0x20019;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

// Results.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_MORE_DATA = 234;

// Opens `subkey` (a path below `root` with '\' between its names; empty for
// the root itself) for reading. ERROR_SUCCESS and the key in `result`, or
// ERROR_FILE_NOT_FOUND when no such key is in the file. The file is read at
// each open: the key keeps what it held then.
std::int32_t RegOpenKeyExA(HKEY root, const char* subkey, DWORD options, REGSAM access,
                           HKEY* result);

// Reads the value `name` (null or "" for the default value) of an open key.
// `type` and `data` may be null. On entry *size is the room in `data`; on
// return it is the value's size in bytes (a string with its closing zero).
// ERROR_FILE_NOT_FOUND when the value is missing, ERROR_MORE_DATA when it
// needs more room than *size (then `data` is left alone).
std::int32_t RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type,
                              unsigned char* data, DWORD* size);

// Closes a key opened by RegOpenKeyExA. Closing a root does nothing.
std::int32_t RegCloseKey(HKEY key);

// Where the registry file is read from; empty when no home folder is known.
std::string RegistryFilePath();

// How many RegOpenKeyExA, RegQueryValueExA and RegCloseKey calls the process
// has made; for tests that must see that a caller left the registry alone.
int RegistryCallCount();

// The file's contents as keys, each with its values. Exposed for tests and
// fuzzing of the reader.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<unsigned char> data;
};
struct RegistryKey {
    std::string path;                             // as written in the file, without the brackets
    std::map<std::string, RegistryValue> values;  // by lower-cased name
};
std::vector<RegistryKey> ParseRegistryFile(std::string_view text);

}  // namespace platform
