// libFuzzer target for the handle parse: any bytes as the command line.
// Besides the sanitizers' checks, the parse either gives the nearest 32-bit
// integer to the lenient reading of the tail, or throws std::overflow_error
// exactly when that reading does not fit; and a character that no number
// can take, put at the end, changes nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/handle_parse.h"
#include "common/lenient_number.h"
#include "common/rounding.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::optional<std::int32_t> Parse(std::string_view commandLine) {
    try {
        return ParseHandle(commandLine);
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string commandLine(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> handle = Parse(commandLine);

    const double value = Val(commandLine.size() > 2 ? std::string_view(commandLine).substr(2) : "");
    const double rounded = RoundHalfEven(value);
    const bool fits = std::isfinite(rounded) &&
                      rounded >= std::numeric_limits<std::int32_t>::min() &&
                      rounded <= std::numeric_limits<std::int32_t>::max();
    Check(handle.has_value() == fits);
    if (fits) {
        Check(static_cast<double>(*handle) == rounded);
    }
    if (commandLine.size() >= 2) {
        Check(Parse(commandLine + ":") == handle);
    }
    return 0;
}
