#pragma once

#include <string_view>

namespace host {

// The program's own help file, help/RECIPE.HLP of the sources, byte for byte.
std::string_view shippedHelpFile();

}  // namespace host
