// Conversions of a fractional value to a 16-bit or 32-bit integer: the
// nearest whole number, a half going to the even neighbour. A value that
// does not fit (also an infinity or not-a-number) throws
// std::overflow_error, whose message names the value.
#pragma once

#include <cstdint>

// The nearest whole number to `value`, a half going to the even neighbour.
double RoundHalfEven(double value);

std::int32_t CLng(double value);
std::int16_t CInt(double value);
