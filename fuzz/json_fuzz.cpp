// The JSON reader on arbitrary bytes, the record conversion on what it reads, and the round trip of a
// record through JSON.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/json/json.h"
#include "exchange/recipe.h"
#include "fuzz/check.h"
#include "storage/ansi.h"

using exchange::JsonRecipe;
using exchange::Recipe;
using storage::RecipeRecord;

namespace {

std::string written(const std::vector<Recipe> &recipes) {
  std::ostringstream out;
  exchange::JsonWriter writer(out);
  for (const Recipe &r : recipes) writer.write(r);
  writer.finish();
  return out.str();
}

std::vector<Recipe> readBack(const std::string &document) {
  std::istringstream in(document);
  std::vector<Recipe> recipes;
  const auto notes = exchange::readJson(in, [&](JsonRecipe &&r) {
    CHECK(r.notes.empty());
    recipes.push_back(std::move(r.recipe));
  });
  CHECK(notes.empty());
  return recipes;
}

// A record as an import stores it gives itself back through its recipe, without a note.
void checkStable(const RecipeRecord &record) {
  std::vector<std::string> notes;
  const RecipeRecord again = exchange::toRecord(exchange::fromRecord(record), notes);
  CHECK(notes.empty());
  CHECK(again.bytes == record.bytes);
}

bool onlyCrLfBreaks(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);

  // As a document: refused, or recipes that are valid UTF-8 with at most 21 lines, the last one used.
  std::vector<Recipe> recipes;
  std::istringstream in(input);
  std::size_t index = 0;
  try {
    exchange::readJson(in, [&](JsonRecipe &&r) {
      CHECK(r.index == ++index);
      CHECK(r.line >= 1);
      const Recipe &recipe = r.recipe;
      for (const std::string *text :
           {&recipe.name, &recipe.date, &recipe.type, &recipe.ovenTemp, &recipe.cookingType, &recipe.prepTime,
            &recipe.cookTime, &recipe.preparation})
        CHECK(storage::isUtf8(*text));
      CHECK(recipe.lines.size() <= RecipeRecord::kLines);
      CHECK(recipe.lines.empty() || !exchange::isBlankLine(recipe.lines.back()));
      std::vector<std::string> notes;
      checkStable(exchange::toRecord(recipe, notes));
      recipes.push_back(recipe);
    });
    // What was read is written and read again unchanged.
    CHECK(readBack(written(recipes)) == recipes);
  } catch (const exchange::JsonError &e) {
    CHECK(e.line() >= 1 && e.column() >= 1 && !e.reason().empty());
    CHECK(e.reason().size() < 200);
  }

  // As one recipe object: read alone as the same object read in a document with every line kept, or
  // refused by both.
  {
    std::optional<Recipe> inDocument, alone;
    try {
      std::istringstream document("{\"recipes\": [" + input + "\n]}");
      std::vector<Recipe> found;
      exchange::readJson(
          document, [&](JsonRecipe &&r) { found.push_back(std::move(r.recipe)); }, exchange::JsonLines::All);
      if (found.size() == 1) inDocument = found.front();
    } catch (const exchange::JsonError &) {
    }
    try {
      alone = exchange::readJsonRecipe(input);
    } catch (const exchange::JsonError &) {
    }
    CHECK(alone == inDocument);
  }

  // As a record: its bytes come back through JSON, unless it holds a line feed the editor never stores.
  RecipeRecord record;
  std::copy_n(input.begin(), std::min(input.size(), RecipeRecord::kSize), record.bytes.begin());
  const std::vector<Recipe> one = {exchange::fromRecord(record)};
  const std::vector<Recipe> back = readBack(written(one));
  CHECK(back.size() == 1);
  std::vector<std::string> notes;
  const RecipeRecord restored = exchange::toRecord(back[0], notes);
  if (onlyCrLfBreaks(record.raw(RecipeRecord::Field::Preparation))) {
    CHECK(notes.empty());
    CHECK(restored.bytes == record.bytes);
  }
  checkStable(restored);
  return 0;
}
