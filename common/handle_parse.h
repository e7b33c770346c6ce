// The window handle that follows the mode on the command line ("/P 1234",
// "/A 1234"): everything after the first two characters, read leniently
// (lenient_number.h) and converted to the nearest 32-bit signed integer, a
// half going to the even neighbour. A value beyond the 32-bit range throws
// std::overflow_error naming the value.
#pragma once

#include <cstdint>
#include <string_view>

std::int32_t ParseHandle(std::string_view commandLine);
