#include "book/search.h"

#include "book/recipebook.h"
#include "exchange/json/json.h"
#include "storage/ansi.h"

namespace book {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// UTF-8 text in Windows-1252, a character it lacks as "?".
std::string ansiOf(const std::string &utf8) {
  try {
    return storage::toAnsi(utf8);
  } catch (const storage::UnmappableText &) {
  }
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    try {
      out += storage::toAnsi(std::string_view(utf8).substr(i, n));
    } catch (const storage::UnmappableText &) {
      out += '?';
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string storedKey(std::string_view ansi) {
  std::string key(storage::trimRight(ansi));
  for (char &c : key) c = static_cast<char>(storage::ansiUpper(static_cast<unsigned char>(c)));
  return key;
}

SearchResult search(const storage::DataFile &recipeFile, const std::vector<std::string> &words,
                    bool ingredientsOnly) {
  SearchResult result;
  std::vector<std::string> keys;
  for (const std::string &w : words) {
    try {
      keys.push_back(storedKey(storage::toAnsi(w)));
    } catch (const storage::UnmappableText &) {
      return result;  // no stored text can hold it
    }
  }
  if (keys.empty()) return result;
  std::vector<std::string> fields;
  // Whether every word is in one of the fields.
  const auto matches = [&] {
    for (const std::string &key : keys) {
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
    return matches();
  };
  // A whole recipe's text, compared as the stored text is.
  const auto scanWhole = [&](const exchange::Recipe &recipe) {
    fields.clear();
    const auto add = [&](const std::string &text) { fields.push_back(storedKey(ansiOf(text))); };
    if (!ingredientsOnly) {
      add(recipe.name);
      add(recipe.title);
      add(recipe.preparation);
    }
    for (const exchange::Line &line : recipe.lines) add(line.ingredient);
    return matches();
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
