#include "storage/appendall.h"

#include "storage/lock.h"

namespace storage {

namespace {

template <typename Record>
void appendRecords(const DataFile &file, const std::vector<Record> &records) {
  if (records.empty()) return;
  RecordFile f(file, Record::kSize);
  for (const Record &r : records) f.write(f.count() + 1, r.bytes.data());
  f.close();
}

}  // namespace

void appendAll(const DataFile &recipeFile, const std::vector<RecipeRecord> &recipes,
               const DataFile &ingredientFile, const std::vector<IngredientRecord> &ingredients) {
  DataLock lock(recipeFile, LockMode::Exclusive);
  appendRecords(recipeFile, recipes);
  appendRecords(ingredientFile, ingredients);
}

}  // namespace storage
