#pragma once

#include <string>
#include <utility>
#include <vector>

#include "storage/records.h"

namespace host {

// What "Print Recipe" prints: the main window's fields as they are shown (UTF-8).
struct Printout {
  std::string name, date, type;
  std::vector<std::pair<std::string, std::string>> lines;  // amount, ingredient
  std::string preparation;                                 // lines separated by "\n"
  std::string ovenTemp, cookingType, prepTime, cookTime;
};

// A stored recipe as the finder shows it in the main window: the name without its trailing blanks, the
// other fields as stored, and the ingredient lines that are not blank on both sides.
Printout printoutOf(const storage::RecipeRecord &record);

// A printed line and the column where its continuation starts when it is wider than the paper: under the
// ingredient column for an ingredient line, at the left margin for every other line.
struct PrintLine {
  std::string text;
  int continuation = 0;
};

// The lines of the printout, in order.
std::vector<PrintLine> printoutLines(const Printout &p);

}  // namespace host
