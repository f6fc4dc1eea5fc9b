#pragma once

#include <span>
#include <string_view>

namespace host {

// The program's own help file, help/RECIPE.HLP of the sources, byte for byte.
std::string_view shippedHelpFile();

// The SHA-256, in lower-case hex, of every version of the help file that a start of the program may have
// put into a data directory, the current one included: help/RECIPE.HLP.sha256 of the sources.
std::span<const std::string_view> shippedHelpHashes();

// The help file a start installs, and the versions it replaces.
struct ShippedHelp {
  std::string_view bytes;
  std::span<const std::string_view> hashes;
};
ShippedHelp shippedHelp();

}  // namespace host
