#pragma once

#include <string>
#include <utility>
#include <vector>

#include "exchange/recipe.h"
#include "storage/records.h"

namespace host {

// What "Print Recipe" prints: the main window's fields as they are shown (UTF-8).
struct Printout {
  std::string name, date, type;
  std::vector<std::pair<std::string, std::string>> lines;  // amount, ingredient
  std::vector<std::size_t> headings;                       // those of `lines` that are section headings
  std::string preparation;                                 // lines separated by "\n"
  std::string ovenTemp, cookingType, prepTime, cookTime;
  std::string yield, source, totalTime;  // printed only when not empty
  std::vector<std::string> categories;   // those after the type; printed only when there are any
};

// A stored recipe as the finder shows it in the main window: the name without its trailing blanks, the
// other fields as stored, and the ingredient lines that are not blank on both sides.
Printout printoutOf(const storage::RecipeRecord &record);
// A whole recipe: its whole title and first category as the name and the type, every line and every
// field whole.
Printout printoutOf(const exchange::Recipe &recipe);

// A printed line and the column where its continuation starts when it is wider than the paper: under the
// ingredient column for an ingredient line, at the left margin for every other line.
struct PrintLine {
  std::string text;
  int continuation = 0;
};

// The lines of the printout, in order. The amounts are filled with blanks to the longest one (at least the
// record's 10 characters), so that the ingredients line up; a section heading stands at the left margin,
// after a blank line when ingredients come before it.
std::vector<PrintLine> printoutLines(const Printout &p);

}  // namespace host
