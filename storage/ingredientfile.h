#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "storage/recordfile.h"
#include "storage/records.h"

// The ingredient file: records of 22 bytes. Each operation opens the file and closes it before it returns.
namespace storage {

void scanIngredients(const DataFile &file,
                     const std::function<bool(std::uint32_t, const IngredientRecord &)> &visit);
// Whether some record's name matches by the comparison rule (the flag is not looked at).
bool findIngredient(const DataFile &file, std::string_view name);
std::uint32_t appendIngredient(const DataFile &file, const IngredientRecord &record);

// Rebuilds the ingredient file without record d through the scratch file: the scratch file is written,
// flushed and renamed over the ingredient file, so the ingredient file is never missing. d outside
// 1..count keeps every record. No scratch file remains afterwards, also when this fails. For a linked file
// the new file is written beside the link's target; such files that a killed rebuild on this host left
// there are removed first.
void deleteIngredient(const DataFile &ingredients, const DataFile &scratch, std::uint32_t d);

}  // namespace storage
