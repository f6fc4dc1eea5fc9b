/*
 * Turns a recipe, stored or exchanged, into the text lines of its printout. Both printoutOf
 * overloads reduce their source to one Printout, and printoutLines lays that out without knowing
 * which it came from. A stored record fills no yield, categories, source, total time or headings,
 * so those parts drop out. Nothing is wrapped here: a long line keeps its whole text.
 */
#include "host/printout.h"

#include <algorithm>

#include "storage/ansi.h"

namespace host {

using Field = storage::RecipeRecord::Field;

Printout printoutOf(const storage::RecipeRecord &r) {
  Printout p;
  p.name = std::string(storage::trimRight(r.get(Field::Name)));
  p.date = r.get(Field::Date);
  p.type = r.get(Field::Type);
  p.ovenTemp = r.get(Field::OvenTemp);
  p.cookingType = r.get(Field::CookingType);
  p.prepTime = r.get(Field::PrepTime);
  p.cookTime = r.get(Field::CookTime);
  p.preparation = r.get(Field::Preparation);
  for (int k = 0; k < storage::RecipeRecord::kLines; ++k)
    if (!r.lineIsBlank(k)) p.lines.emplace_back(r.amount(k), r.ingredient(k));
  return p;
}

Printout printoutOf(const exchange::Recipe &r) {
  Printout p;
  p.name = exchange::wholeTitle(r);
  p.date = r.date;
  p.type = exchange::wholeCategory(r);
  p.ovenTemp = r.ovenTemp;
  p.cookingType = r.cookingType;
  p.prepTime = r.prepTime;
  p.cookTime = r.cookTime;
  p.preparation = r.preparation;
  p.yield = r.yield;
  p.categories = r.categories;
  p.source = r.source;
  p.totalTime = r.totalTime;
  for (const exchange::Line &line : r.lines) {
    if (exchange::isBlankLine(line)) continue;
    // Taken before the line is appended, so the index is the heading's own place in p.lines; an
    // index into r.lines would be off once a blank line had been skipped.
    if (line.heading) p.headings.push_back(p.lines.size());
    p.lines.emplace_back(line.amount, line.ingredient);
  }
  return p;
}

namespace {

int characters(const std::string &utf8) {
  int n = 0;
  // Counts the bytes that do not continue a UTF-8 character: "½ c" has four bytes but counts 3.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::vector<PrintLine> printoutLines(const Printout &p) {
  const std::string six(6, ' ');
  std::vector<PrintLine> out;
  out.push_back({"NAME:" + p.name + six + "DATE:" + p.date + six + "TYPE:" + p.type});
  if (!p.yield.empty()) out.push_back({"YIELD:" + p.yield});
  if (!p.categories.empty()) {
    std::string line = "CATEGORIES:";
    for (std::size_t i = 0; i < p.categories.size(); ++i) line += (i ? ", " : "") + p.categories[i];
    out.push_back({line});
  }
  if (!p.source.empty()) out.push_back({"SOURCE:" + p.source});
  out.insert(out.end(), 5, PrintLine{});
  out.push_back({"AMT" + six + "INGREDENT"});
  int width = int(storage::RecipeRecord::kAmountWidth);
  // As the maximum over every line, width is never less than an amount's length, so the fill below
  // cannot go negative and wrap to a huge size_t. A longest amount of 12 characters puts the
  // ingredients at column 18.
  for (const auto &line : p.lines) width = std::max(width, characters(line.first));
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    const auto &[amount, ingredient] = p.lines[i];
    // A heading prints its ingredient text alone; its amount is not shown.
    if (std::ranges::find(p.headings, i) != p.headings.end()) {
      if (i > 0) out.emplace_back();
      out.push_back({ingredient});
      continue;
    }
    const std::string column = amount + std::string(std::size_t(width - characters(amount)), ' ');
    out.push_back({column + six + ingredient, width + 6});  // goes on under the ingredient
  }
  out.insert(out.end(), 3, PrintLine{});
  out.push_back({"PREPERATION"});
  // Ends on the missing "\n", not on the text's end: an empty preparation still gives one empty
  // line, and "a\n" gives "a" and an empty one.
  for (std::size_t at = 0;;) {
    const std::size_t end = p.preparation.find('\n', at);
    out.push_back({p.preparation.substr(at, end == std::string::npos ? std::string::npos : end - at)});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  out.insert(out.end(), 3, PrintLine{});
  out.push_back({"OVEN TEMP:" + p.ovenTemp + six + "COOKING:" + p.cookingType});
  out.emplace_back();
  out.push_back({"PREPERATION TIME:" + p.prepTime + std::string(4, ' ') + "TIME:" + p.cookTime});
  if (!p.totalTime.empty()) out.push_back({"TOTAL TIME:" + p.totalTime});
  return out;
}

}  // namespace host
