// The host's other system services: the check of the screen-saver password,
// whether the user asked for one, and the registry reader behind that.
// (The password change of the "/A" mode, ChangePassword, is declared with
// the start-up procedure.)
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace EkranKoruYordam {

// The registry place that says whether the saver asks for a password.
inline constexpr std::int32_t kPasswordRoot = static_cast<std::int32_t>(0x80000001u);
inline constexpr const char* kPasswordSubkey = "Control Panel\\Desktop";
inline constexpr const char* kPasswordValueName = "ScreenSaveUsePassword";

// Asks the password provider to check the screen-saver password, owned by
// the viewer window. True (-1) when it was verified, False (0) otherwise.
platform::BOOL VerifyPassword();

// True (-1) when the user's registry asks for a screen-saver password: the
// value ScreenSaveUsePassword under HKEY_CURRENT_USER\Control Panel\Desktop,
// read as a number, is not 0. False (0) otherwise, also when it is missing.
platform::BOOL PasswordRequired();

// One registry value as text: a string without its closing zero, a number
// (REG_DWORD) as its first three decimal digits (zero-padded below 100),
// other types as their raw bytes but the last. Empty when the root is not
// one of the seven predefined roots (0x80000000 to 0x80000006; the registry
// is then not touched), the key does not open, or the value is missing,
// empty or longer than 255 bytes.
std::string RegReadValue(const std::int32_t& root, const std::string& subkey,
                         const std::string& valueName);

}  // namespace EkranKoruYordam
