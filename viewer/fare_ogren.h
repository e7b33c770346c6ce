// Module FareOgren: the cursor's column and row, read into the module's own
// point. Nothing calls them.
#pragma once

#include <cstdint>

namespace FareOgren {

std::int32_t MouseX();
std::int32_t MouseY();

}  // namespace FareOgren
