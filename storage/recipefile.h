#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "storage/recordfile.h"
#include "storage/records.h"

// The recipe file: records of 1155 bytes. Each operation opens the file, works with whole records and
// closes it before it returns. An absent file is created empty.
namespace storage {

// Calls visit(r, record) for r = 1 to the record count; stops early when visit returns true.
void scanRecipes(const DataFile &file, const std::function<bool(std::uint32_t, const RecipeRecord &)> &visit);

// Calls visit once with every whole record of the file, record r at index r - 1, under the lock: read in
// place where the file can be mapped, otherwise read into memory first. The records are valid during the
// call only. For work that wants all of them at once, e.g. on several threads.
void withAllRecipes(const DataFile &file, const std::function<void(std::span<const RecipeRecord>)> &visit);

struct FoundRecipe {
  std::uint32_t number;
  RecipeRecord record;
};
// The lowest-numbered record whose name matches by the comparison rule.
std::optional<FoundRecipe> findRecipe(const DataFile &file, std::string_view name);

std::uint32_t recipeCount(const DataFile &file);
RecipeRecord readRecipe(const DataFile &file, std::uint32_t r);  // 1 <= r <= count
// Writes the record after the last whole record; returns its number.
std::uint32_t appendRecipe(const DataFile &file, const RecipeRecord &record);
// Writes over record r (1 <= r <= count); every other byte stays. Throws std::out_of_range otherwise.
void rewriteRecipe(const DataFile &file, std::uint32_t r, const RecipeRecord &record);

}  // namespace storage
