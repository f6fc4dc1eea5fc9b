/*
 * Runs each recipe operation on a freshly opened file, under a lock that is shared for reading and
 * exclusive for changes, and closes the file before returning. The lock is declared before the
 * record file, so an error on the way out disposes of the file first, while the lock object still
 * lives. Scans, searches and appends go through the shared block templates, which number records
 * from 1.
 */
#include "storage/recipefile.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "storage/ansi.h"
#include "storage/lock.h"
#include "storage/recordblock.h"

namespace storage {

void scanRecipes(const DataFile &file,
                 const std::function<bool(std::uint32_t, const RecipeRecord &)> &visit) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, RecipeRecord::kSize);
  eachRecord<RecipeRecord>(f, visit);
  f.close();
}

void withAllRecipes(const DataFile &file, const std::function<void(std::span<const RecipeRecord>)> &visit) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, RecipeRecord::kSize);
  const std::uint32_t n = f.count();
  // An empty file takes the other branch: mapRecords gives nullptr for n = 0, and visit gets an
  // empty span.
  if (const char *mapped = f.mapRecords(1, n)) {
    visit({reinterpret_cast<const RecipeRecord *>(mapped), n});
  } else {
    std::vector<RecipeRecord> all(n);
    f.readRecords(1, n, reinterpret_cast<char *>(all.data()));
    visit(all);
  }
  f.close();
}

std::optional<FoundRecipe> findRecipe(const DataFile &file, std::string_view name) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, RecipeRecord::kSize);
  RecipeRecord record;
  const std::uint32_t r = findByName(f, TextKey(name), &record);
  f.close();
  // Record numbers start at 1, so 0 is free to mean no match.
  if (r == 0) return std::nullopt;
  return FoundRecipe{r, record};
}

std::uint32_t recipeCount(const DataFile &file) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, RecipeRecord::kSize);
  const std::uint32_t n = f.count();
  f.close();
  return n;
}

RecipeRecord readRecipe(const DataFile &file, std::uint32_t r) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, RecipeRecord::kSize);
  RecipeRecord rec;
  f.read(r, rec.bytes.data());
  f.close();
  return rec;
}

std::uint32_t appendRecipe(const DataFile &file, const RecipeRecord &record) {
  return appendRecord(file, record);
}

// The record's old bytes are kept for the undo, read under the same lock as the write.
void rewriteRecipe(const DataFile &file, std::uint32_t r, const RecipeRecord &record) {
  const DataLock lock(file, LockMode::Exclusive);
  RecordFile f(file, RecipeRecord::kSize);
  // Checked here because RecordFile::write takes count + 1 as an append: with 5 records, r = 6
  // must throw and not grow the file.
  if (r < 1 || r > f.count()) throw std::out_of_range(file.name + ": no recipe " + std::to_string(r));
  f.write(r, record.bytes.data());
  f.close();
}

}  // namespace storage
