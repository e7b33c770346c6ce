// The screen-saver password provider: a dialog of the layer that sets the
// password, one that asks for it, and the per-user file that keeps it.
//
// Only a salted yescrypt hash is kept, in $XDG_CONFIG_HOME/quindral/
// screensaver-password (by default ~/.config/...), mode 0600, replaced as a
// whole. No password is written anywhere in the clear, printed or logged,
// and the buffers that held one are wiped after use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform {

// The titles of the two dialogs.
inline constexpr std::string_view kChangePasswordTitle = "Change Screen Saver Password";
inline constexpr std::string_view kVerifyPasswordTitle = "Screen Saver Password";
// What the change dialog says when the two entries differ.
inline constexpr std::string_view kPasswordsDoNotMatch = "The passwords do not match.";

// The longest password in bytes (UTF-8): the limit of the hash function.
// The fields take no further character.
inline constexpr std::size_t kMaxPasswordBytes = 511;

// Results of PwdChangePasswordA.
inline constexpr std::int32_t PWD_CHANGED = 0;
inline constexpr std::int32_t PWD_CANCELLED = 1223;
inline constexpr std::int32_t PWD_UNKNOWN_KIND = 87;  // a kind other than "SCRSAVE"
inline constexpr std::int32_t PWD_FAILED = 1;  // no display, no hash, or the file not written

// Changes the password of `kind` ("SCRSAVE", the screen saver's; nothing
// else is known). Shows a dialog, transient for `owner` when that window
// exists, that asks for the new password twice and says so when the two
// entries differ (the user may try again). OK stores the new password's
// hash; Cancel, Escape or closing the dialog change nothing. Returns when
// the dialog is gone: PWD_CHANGED, or one of the non-zero results above.
// The two zeros are reserved.
std::int32_t PwdChangePasswordA(const char* kind, HWND owner, std::uint32_t reserved1,
                                std::uint32_t reserved2);

// Asks for the screen-saver password once, in a dialog transient for
// `window` when that window exists, and checks it against the kept hash.
// Non-zero (1) when it matches, or when no password has been set; 0 when it
// does not match, the dialog was cancelled, or the kept hash is unreadable.
BOOL VerifyScreenSavePwd(HWND window);

// Where the hash is kept; empty when no home folder is known.
std::string PasswordFilePath();

// Keeps `hash` as the screen saver's password, replacing the kept one as a
// whole (the change dialog's last step, exposed for tests). False, and
// nothing stored, when the folder is not private to this user or the file
// cannot be written.
bool StorePasswordHash(const std::string& hash);

// The hash of a password, and the check of one against a hash, as the
// dialogs use them (exposed for tests). An empty result: no hash could be made.
std::string HashPassword(std::string_view password);
bool PasswordMatches(std::string_view password, std::string_view hash);

}  // namespace platform
