// The install copy: the program copied into the system folder as a screen
// saver. It belongs to the viewer window; it lives here with the host's
// other system services, as a free function of the same name.
#pragma once

// Copies the running program's file (its folder and its name; a program file
// here has no extension, so the file is the running program's own) to
// <system folder>/<name>.scr, replacing an older copy. Throws when the
// system folder cannot be found (or its path needs 145 characters or more)
// or the copy fails.
void ekran_koruyucu_yap();
