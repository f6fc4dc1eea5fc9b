#pragma once

#include <vector>

#include "storage/recordfile.h"
#include "storage/records.h"

namespace storage {

// Appends the recipes to the recipe file and the ingredients to the ingredient file as one change, under
// the exclusive lock: when a write fails, both files are put back as they were before the call and
// StorageError is thrown (its reason says when putting them back failed as well). The recipes come by
// pointer, so that an import need not copy a kilobyte each.
void appendAll(const DataFile &recipeFile, const std::vector<const RecipeRecord *> &recipes,
               const DataFile &ingredientFile, const std::vector<IngredientRecord> &ingredients);

}  // namespace storage
