#pragma once

#include <string>
#include <vector>

#include "storage/records.h"

// A recipe as the exchange formats carry it, between the readers and writers of exchange/ and the recipe
// file's records.
namespace exchange {

struct Line {
  std::string amount;
  std::string ingredient;
  // A section heading of the recipe's lines ("CREPES", "SAUCE"), its name in `ingredient` and no amount:
  // no ingredient itself. The record holds it as a line without an amount, and so reads it back.
  bool heading = false;
  friend bool operator==(const Line &, const Line &) = default;
};

// Amount and ingredient blanks only: a line a recipe does not show.
bool isBlankLine(const Line &line);

// UTF-8 text with trailing blanks removed. In the preparation a stored CR LF is "\n" and a lone CR is
// "\r" (a lone LF, which the editor never stores, is "\n" too).
struct Recipe {
  std::string name, date, type, ovenTemp, cookingType, prepTime, cookTime, preparation;
  // Entry 1 to the last entry that is not blank; blank entries between them as empty strings.
  std::vector<Line> lines;
  // What a whole recipe carries that the record has no field for; empty when the recipe has none.
  // title: the whole title where it is not the name (longer than the name's field, or with characters
  // Windows-1252 lacks). category: the whole first category where it is not the type. categories: those
  // after the first. source: where the recipe came from (an archive's file name and line, a page's
  // address). totalTime: the whole time from start to table as the time boxes show times ("1 h 30 min"),
  // which may be longer than preparation and cooking together (resting, chilling).
  std::string title, yield, source, category, totalTime;
  std::vector<std::string> categories;
  friend bool operator==(const Recipe &, const Recipe &) = default;
};

// The recipe's whole title and whole first category: the title (category) where it has one, else the
// name (type).
inline const std::string &wholeTitle(const Recipe &r) {
  return r.title.empty() ? r.name : r.title;
}
inline const std::string &wholeCategory(const Recipe &r) {
  return r.category.empty() ? r.type : r.category;
}

// What the record holds.
Recipe fromRecord(const storage::RecipeRecord &record);

// The record for a recipe, as an import stores it: every field cut at its width (the preparation at its
// 400 bytes without splitting a CR LF), lines after the 21st dropped (counted up to the last one not
// blank), and a character that Windows-1252 cannot hold (or malformed UTF-8) stored as "?". In the
// preparation every "\n" is a CR LF and every "\r" a lone CR, so "\r\n" is stored as CR CR LF. Each loss
// adds one note, e.g. "name cut by 11 bytes", "ingredient of line 2 cut by 7 bytes", "4 lines dropped",
// "U+1F336 in the preparation stored as ?" (one note per field: "U+2116 and 2 more characters in the name
// stored as ?"). A recipe that fits its record exactly adds none, and fromRecord(toRecord(r)) == r for it;
// every record without a lone LF in its preparation is toRecord(fromRecord(record)), byte for byte.
storage::RecipeRecord toRecord(const Recipe &recipe, std::vector<std::string> &notes);

}  // namespace exchange
