#include "storage/ingredientfile.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/lock.h"
#include "storage/rebuild.h"
#include "storage/recordblock.h"

namespace fs = std::filesystem;

namespace storage {

void scanIngredients(const DataFile &file,
                     const std::function<bool(std::uint32_t, const IngredientRecord &)> &visit) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  eachRecord<IngredientRecord>(f, visit);
  f.close();
}

bool findIngredient(const DataFile &file, std::string_view name) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  IngredientRecord record;
  const bool found = findByName(f, TextKey(name), &record) != 0;
  f.close();
  return found;
}

std::uint32_t appendIngredient(const DataFile &file, const IngredientRecord &record) {
  return appendRecord(file, record);
}

// A scratch file in the data folder, or, for an ingredient file that is a link to a file elsewhere, a fresh
// file beside the link's target, so that the rename keeps the link.
void deleteIngredient(const DataFile &ingredients, const DataFile &scratch, std::uint32_t d) {
  if (ingredients.readOnly || scratch.readOnly)
    throw std::logic_error(ingredients.name + ": opened for reading only");
  const DataLock lock(ingredients, LockMode::Exclusive);
  const DataLock scratchLock(scratch, LockMode::Exclusive);  // the same folder: joins the lock
  const fs::path scratchDir = scratch.host.parent_path();
  // Left over by an earlier rebuild that was cut short, in whatever letter case.
  for (const std::string &old : spellingsNoCase(scratchDir, scratch.host.filename().native()))
    checked(scratch.name, [&] { fileLayer().remove(scratchDir / old); });
  std::vector<std::uint32_t> left;
  if (d >= 1) left.push_back(d);
  rebuildWithout(ingredients, IngredientRecord::kSize, left, &scratch);
}

}  // namespace storage
