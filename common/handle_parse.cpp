/*
 * Takes the text after the two-character mode, reads it leniently and rounds it to 32 bits.
 */
#include "common/handle_parse.h"

#include "common/lenient_number.h"
#include "common/rounding.h"

std::int32_t ParseHandle(std::string_view commandLine) {
    std::string_view tail = commandLine.size() > 2 ? commandLine.substr(2) : std::string_view();
    return CLng(Val(tail));
}
