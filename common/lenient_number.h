// Lenient reading of a number from text, as a user types it: blanks, tabs
// and line feeds are skipped wherever they stand, and the reading takes the
// longest leading run that forms a number and ignores the rest.
//
// Forms read: an optional sign, digits, an optional decimal point with
// digits and an optional exponent (E or D, an optional sign, digits); or &H
// and hexadecimal digits; or &O and octal digits. The sign belongs to the
// decimal form only. Hexadecimal and octal digits give their plain unsigned
// value: "&HFFFF" is 65535. Text that starts with no number gives 0; a
// value too large for a double gives an infinity.
#pragma once

#include <string_view>

double Val(std::string_view text);
