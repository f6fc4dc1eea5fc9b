#include "book/search.h"

#include "book/recipebook.h"
#include "book/recordname.h"
#include "exchange/json/json.h"
#include "storage/ansi.h"

namespace book {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

}  // namespace

SearchResult search(const storage::DataFile &recipeFile, const std::vector<std::string> &words,
                    bool ingredientsOnly) {
  SearchResult result;
  // The words as a record's fields are compared (none when a record cannot hold one), and as a whole
  // recipe's text is: by Unicode case folding.
  std::vector<std::string> keys, folded;
  for (const std::string &w : words) {
    folded.push_back(titleKey(w));
    try {
      keys.push_back(storedKey(storage::toAnsi(w)));
    } catch (const storage::UnmappableText &) {
      // no stored text can hold it
    }
  }
  if (keys.size() < words.size()) keys.clear();
  if (folded.empty()) return result;
  std::vector<std::string> fields;
  // Whether every word is in one of the fields.
  const auto matchesAll = [&](const std::vector<std::string> &wanted) {
    if (wanted.empty()) return false;
    for (const std::string &key : wanted) {
      bool found = false;
      for (const std::string &f : fields)
        if (f.find(key) != std::string::npos) found = true;
      if (!found) return false;
    }
    return true;
  };
  const auto scanRecord = [&](const RecipeRecord &rec) {
    fields.clear();
    if (!ingredientsOnly) {
      fields.push_back(storedKey(rec.raw(Field::Name)));
      fields.push_back(storedKey(rec.raw(Field::Preparation)));
    }
    for (int i = 0; i < RecipeRecord::kLines; ++i) fields.push_back(storedKey(rec.rawIngredient(i)));
    return matchesAll(keys);
  };
  // A whole recipe's text, in any script: compared by Unicode case folding.
  const auto scanWhole = [&](const exchange::Recipe &recipe) {
    fields.clear();
    const auto add = [&](const std::string &text) { fields.push_back(titleKey(text)); };
    if (!ingredientsOnly) {
      add(recipe.name);
      add(recipe.title);
      add(recipe.preparation);
    }
    for (const exchange::Line &line : recipe.lines) add(line.ingredient);
    return matchesAll(folded);
  };
  withAll(recipeFile, [&](All &all) {
    result.storeProblem = all.storeProblem;
    for (std::size_t i = 0; i < all.records.size(); ++i) {
      const RecipeRecord &rec = all.records[i];
      bool found = false;
      std::string title;
      if (!all.wholes[i].empty()) {
        try {
          const exchange::Recipe whole = exchange::readJsonRecipe(all.wholes[i]);
          found = scanWhole(whole);
          title = whole.title;
        } catch (const exchange::JsonError &) {
          found = scanRecord(rec);  // the record is the recipe then
        }
      } else {
        found = scanRecord(rec);
      }
      if (found)
        result.matches.push_back({static_cast<std::uint32_t>(i + 1),
                                  std::string(storage::trimRight(rec.get(Field::Type))),
                                  std::string(storage::trimRight(rec.get(Field::Name))), std::move(title)});
    }
  });
  return result;
}

}  // namespace book
