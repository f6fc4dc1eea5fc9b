#include "storage/appendall.h"

#include "storage/error.h"
#include "storage/lock.h"

namespace storage {

namespace {

void appendRecords(RecordFile &f, const std::vector<IngredientRecord> &records) {
  for (const IngredientRecord &r : records) f.write(f.count() + 1, r.bytes.data());
}

void appendRecords(RecordFile &f, const std::vector<const RecipeRecord *> &records) {
  for (const RecipeRecord *r : records) f.write(f.count() + 1, r->bytes.data());
}

}  // namespace

void appendAll(const DataFile &recipeFile, const std::vector<const RecipeRecord *> &recipes,
               const DataFile &ingredientFile, const std::vector<IngredientRecord> &ingredients) {
  const DataLock recipeLock(recipeFile, LockMode::Exclusive);
  const DataLock ingredientLock(ingredientFile, LockMode::Exclusive);  // joins when in the same folder
  RecordFile r(recipeFile, RecipeRecord::kSize);
  RecordFile i(ingredientFile, IngredientRecord::kSize);
  try {
    appendRecords(r, recipes);
    appendRecords(i, ingredients);
    r.close();
    i.close();
  } catch (const StorageError &e) {
    // The file that failed has undone itself; the other one may have been written whole.
    const bool recipesBack = r.undo();
    const bool ingredientsBack = i.undo();
    if (recipesBack && ingredientsBack) throw;
    throw mayHoldChange(e);
  }
}

}  // namespace storage
