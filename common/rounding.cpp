#include "common/rounding.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// The shortest text that reads back as `value`, e.g. "99999999999".
std::string ShortestText(double value) {
    if (std::isinf(value)) {
        return value > 0 ? "infinity" : "-infinity";
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

[[noreturn]] void Overflow(double value, const char* width) {
    throw std::overflow_error("Overflow: the value " + ShortestText(value) + " does not fit in a " +
                              width + " integer");
}

}  // namespace

double RoundHalfEven(double value) {
    double below = std::floor(value);
    // Exact for every finite value, and where it could round (between -1
    // and 0) a result of exactly 0.5 still rounds the right way.
    double fraction = value - below;
    if (fraction > 0.5) {
        return below + 1.0;
    }
    if (fraction < 0.5) {
        return below;
    }
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

std::int32_t CLng(double value) {
    double whole = RoundHalfEven(value);
    // The comparisons are false for not-a-number, which therefore overflows too.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        Overflow(value, "32-bit");
    }
    return static_cast<std::int32_t>(whole);
}

std::int16_t CInt(double value) {
    double whole = RoundHalfEven(value);
    if (!(whole >= -32768.0 && whole <= 32767.0)) {
        Overflow(value, "16-bit");
    }
    return static_cast<std::int16_t>(whole);
}
