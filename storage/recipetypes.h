#pragma once

#include <string>
#include <vector>

#include "storage/recordfile.h"

namespace storage {

// The types in use, as the finder lists them: each distinct type once (by the comparison rule), in the
// order of first appearance, spelled as first stored (padding included).
std::vector<std::string> recipeTypes(const DataFile &file);

}  // namespace storage
