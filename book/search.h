#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/error.h"
#include "storage/recordfile.h"

// The search of both front ends: recipes holding every word in their name, title, ingredients or
// preparation (the ingredients alone, when asked). A record is compared as the text rule compares stored
// text (letter case ignored, in Windows-1252); a whole recipe's text, in any script, by Unicode case folding.
namespace book {

struct Match {
  std::uint32_t number;
  std::string type, name;  // the record's, without their trailing blanks
  std::string title;       // the whole recipe's title; empty when it has none
};
struct SearchResult {
  std::vector<Match> matches;  // in file order
  // recipe.db is there but cannot be read: the records alone were searched. The front end says so once.
  std::optional<storage::StorageError> storeProblem;
};

// Reads the book under one shared lock. A word that Windows-1252 cannot hold matches no record without a
// whole recipe. Throws
// StorageError when the recipe file cannot be read.
SearchResult search(const storage::DataFile &recipeFile, const std::vector<std::string> &words,
                    bool ingredientsOnly);

}  // namespace book
