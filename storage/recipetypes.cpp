/*
 * Collects the distinct recipe types in one scan, comparing each record's type with the keys of
 * those already listed; the visitor always returns false, so the scan reaches the last record.
 */
#include "storage/recipetypes.h"

#include "storage/ansi.h"
#include "storage/recipefile.h"

namespace storage {

std::vector<std::string> recipeTypes(const DataFile &file) {
  using Field = RecipeRecord::Field;
  std::vector<TextKey> listed;
  std::vector<std::string> types;
  scanRecipes(file, [&](std::uint32_t, const RecipeRecord &r) {
    const std::string_view type = r.raw(Field::Type);
    for (const TextKey &key : listed)
      if (key.matches(type)) return false;
    types.push_back(r.get(Field::Type));
    listed.emplace_back(types.back());
    return false;
  });
  return types;
}

}  // namespace storage
