// The commands that only read the data files: list, types, show, search, check.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "book/recipebook.h"
#include "book/recordname.h"
#include "book/search.h"
#include "cli/context.h"
#include "exchange/json/json.h"
#include "host/printout.h"
#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "storage/recipetypes.h"

namespace cli {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

}  // namespace

int listCommand(const Context &c, const std::optional<std::string> &type) {
  const std::optional<storage::TextKey> key = type ? std::optional<storage::TextKey>(*type) : std::nullopt;
  std::string lines;  // written after the scan, so a slow reader of the output holds no lock
  std::optional<storage::StorageError> storeProblem;
  // The records list the recipes; recipe.db is opened beside them only to find whether it can be read,
  // which the list says as every command reading the book does.
  book::withParts(c.recipeFile(true), [&](const book::Parts &parts) {
    storeProblem = parts.storeProblem;
    for (std::size_t i = 0; i < parts.records.size(); ++i) {
      const RecipeRecord &rec = parts.records[i];
      if (!key || key->matches(rec.raw(Field::Type)))
        lines +=
            recipeLine(static_cast<std::uint32_t>(i + 1), rec.get(Field::Type), rec.get(Field::Name)) + '\n';
    }
  });
  c.out << lines;
  if (!storeProblem) return kOk;
  c.message() << escapeControls(storeProblem->path()) << ": " << escapeControls(storeProblem->reason())
              << '\n';
  return kProblems;
}

int typesCommand(const Context &c) {
  for (const std::string &type : storage::recipeTypes(c.recipeFile(true)))
    c.out << escapeControls(storage::trimRight(type)) << '\n';
  return kOk;
}

int showCommand(const Context &c, const std::optional<std::string> &name,
                std::optional<std::uint32_t> record) {
  const storage::DataFile file = c.recipeFile(true);
  std::uint32_t number = 0;
  if (name) {
    const std::optional<std::uint32_t> found = book::findKnown(file, *name);
    if (!found) {
      c.message() << "no recipe named \"" << escapeControls(*name) << "\"\n";
      return kProblems;
    }
    number = *found;
  } else {
    number = *record;
  }
  book::Loaded loaded;
  try {
    loaded = book::read(file, number);
  } catch (const std::out_of_range &) {
    c.message() << file.name << ": no record " << number << '\n';
    return kProblems;
  }
  // The printout's lines; the blanks that pad the stored fields are left off at each line's end.
  // A record without a whole recipe is printed as the finder shows it, its fields as stored.
  host::Printout printout =
      loaded.whole.empty() ? host::printoutOf(loaded.record) : host::printoutOf(loaded.recipe);
  // Each line of the preparation is a paragraph, shown with a blank line after it as the directions of a
  // recipe file are; the blank lines it holds stay as they are.
  std::string paragraphs;
  for (std::size_t at = 0; at <= printout.preparation.size();) {
    const std::size_t end = std::min(printout.preparation.find('\n', at), printout.preparation.size());
    const std::string_view line = std::string_view(printout.preparation).substr(at, end - at);
    if (!paragraphs.empty() && !paragraphs.ends_with("\n\n") && !storage::trimRight(line).empty())
      paragraphs += '\n';
    paragraphs += line;
    if (end < printout.preparation.size()) paragraphs += '\n';
    at = end + 1;
  }
  printout.preparation = std::move(paragraphs);
  for (const host::PrintLine &line : host::printoutLines(printout))
    c.out << escapeControls(storage::trimRight(line.text)) << '\n';
  if (loaded.storeProblem) {
    c.message() << escapeControls(loaded.storeProblem->path()) << ": "
                << escapeControls(loaded.storeProblem->reason()) << '\n';
    return kProblems;
  }
  return kOk;
}

int searchCommand(const Context &c, const std::vector<std::string> &words, bool ingredientsOnly) {
  const book::SearchResult result = book::search(c.recipeFile(true), words, ingredientsOnly);
  const std::optional<storage::StorageError> &storeProblem = result.storeProblem;
  std::string lines;
  for (const book::Match &m : result.matches) lines += recipeLine(m.number, m.type, m.name) + '\n';
  if (storeProblem)
    c.message() << escapeControls(storeProblem->path()) << ": " << escapeControls(storeProblem->reason())
                << '\n';
  if (lines.empty()) {
    std::string quoted;
    for (const std::string &w : words)
      quoted += (quoted.empty() ? "\"" : " and \"") + escapeControls(w) + '"';
    c.message() << (ingredientsOnly ? "no ingredient name contains " : "no recipe contains ") << quoted
                << '\n';
    return kProblems;
  }
  c.out << lines;
  return storeProblem ? kProblems : kOk;
}

namespace {

// The reports of check, "FILE: record N, "NAME": what" ("FILE: record N: what" for a partial record),
// kept to be written after the scans, as list does.
class Report {
 public:
  explicit Report(const storage::DataFile &file) : file_(file) {}
  // The record whose findings follow, by its stored name.
  void record(std::uint32_t r, std::string_view rawName) {
    prefix_ = "record " + std::to_string(r) + ", \"" + storage::fromAnsi(storage::trimRight(rawName)) + "\"";
  }
  void operator()(const std::string &what) { add(prefix_ + ": " + what); }
  void partial(std::uint32_t r, const std::string &what) { add("record " + std::to_string(r) + ": " + what); }
  int count() const { return count_; }
  const std::string &lines() const { return lines_; }
  // A finding that names its record itself.
  void add(const std::string &finding) {
    lines_ += escapeControls(file_.name + ": " + finding) + '\n';
    ++count_;
  }

 private:
  const storage::DataFile &file_;
  std::string prefix_;
  std::string lines_;
  int count_ = 0;
};

std::string hex(unsigned char b) {
  const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// Undefined bytes and control characters of one field; the preparation may hold CR LF pairs, and a CR or
// an LF alone there is reported as such.
void checkText(Report &report, std::string_view bytes, const std::string &field, bool preparation) {
  bool undefined = false, control = false, loneCr = false, loneLf = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (preparation && b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
    } else if (preparation && b == '\r') {
      if (!loneCr) report("lone CR in the preparation");
      loneCr = true;
    } else if (preparation && b == '\n') {
      if (!loneLf) report("lone LF in the preparation");
      loneLf = true;
    } else if (b < 0x20 || b == 0x7F) {
      if (!control) report("control character " + hex(b) + " in " + field);
      control = true;
    } else if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
      if (!undefined) report("byte " + hex(b) + ", undefined in Windows-1252, in " + field);
      undefined = true;
    }
  }
}

void checkLength(Report &report, const storage::DataFile &file, std::size_t recordLength) {
  if (const std::optional<PartialRecord> partial = partialRecord(file, recordLength))
    report.partial(partial->number, "partial record at the end (" + std::to_string(partial->bytes) + " of " +
                                        std::to_string(recordLength) + " bytes)");
}

// Names stored more than once, by the comparison rule: each later record names the first.
class Duplicates {
 public:
  void check(Report &report, std::uint32_t r, std::string_view rawName) {
    std::string key = book::storedKey(rawName);
    if (key.empty()) return;
    const auto [it, added] = first_.emplace(std::move(key), r);
    if (!added) report("name also stored as record " + std::to_string(it->second));
  }

 private:
  std::unordered_map<std::string, std::uint32_t> first_;
};

}  // namespace

int checkCommand(const Context &c) {
  const storage::DataFile recipes = c.recipeFile(true);
  Report recipeReport(recipes);
  Duplicates recipeNames;
  const std::pair<Field, const char *> fields[] = {
      {Field::Name, "the name"},
      {Field::Date, "the date"},
      {Field::Type, "the type"},
      {Field::OvenTemp, "the oven temperature"},
      {Field::CookingType, "the type of cooking"},
      {Field::PrepTime, "the preparation time"},
      {Field::CookTime, "the time"},
      {Field::Preparation, "the preparation"},
  };
  storage::scanRecipes(recipes, [&](std::uint32_t r, const RecipeRecord &rec) {
    recipeReport.record(r, rec.raw(Field::Name));
    for (const auto &[field, label] : fields)
      checkText(recipeReport, rec.raw(field), label, field == Field::Preparation);
    for (int i = 0; i < RecipeRecord::kLines; ++i) {
      const std::string line = "line " + std::to_string(i + 1);
      checkText(recipeReport, rec.rawAmount(i), "the amount of " + line, false);
      checkText(recipeReport, rec.rawIngredient(i), "the ingredient of " + line, false);
      // An ingredient without an amount ("Salt and pepper", a heading) is an ordinary line.
      if (!storage::trimRight(rec.rawAmount(i)).empty() && storage::trimRight(rec.rawIngredient(i)).empty())
        recipeReport(line + ": blank ingredient");
    }
    if (storage::trimRight(rec.raw(Field::Name)).empty()) recipeReport("empty name");
    if (storage::trimRight(rec.raw(Field::Type)).empty()) recipeReport("empty type");
    recipeNames.check(recipeReport, r, rec.raw(Field::Name));
    return false;
  });
  checkLength(recipeReport, recipes, RecipeRecord::kSize);
  // The whole recipes beside the records: rows none of which applies, rows past the end.
  bool storeUnread = false;
  try {
    for (const std::string &finding : book::check(recipes)) recipeReport.add(finding);
  } catch (const storage::StorageError &e) {
    c.message() << escapeControls(e.path()) << ": " << escapeControls(e.reason()) << '\n';
    storeUnread = true;
  }

  const storage::DataFile ingredients = c.ingredientFile(true);
  Report ingredientReport(ingredients);
  Duplicates ingredientNames;
  storage::scanIngredients(ingredients, [&](std::uint32_t r, const storage::IngredientRecord &rec) {
    ingredientReport.record(r, rec.rawName());
    checkText(ingredientReport, rec.rawName(), "the name", false);
    checkText(ingredientReport, rec.rawFlag(), "the flag", false);
    if (storage::trimRight(rec.rawName()).empty()) ingredientReport("empty name");
    ingredientNames.check(ingredientReport, r, rec.rawName());
    return false;
  });
  checkLength(ingredientReport, ingredients, storage::IngredientRecord::kSize);

  c.out << recipeReport.lines() << ingredientReport.lines();
  // The last line says what the check found, so that a sound book is told from one not checked.
  const int found = recipeReport.count() + ingredientReport.count();
  const std::string unchecked =
      storeUnread ? escapeControls(book::storeFile(recipes).name) + " could not be checked" : "";
  if (found == 0)
    c.out << (storeUnread ? "no problems found in the records; " + unchecked : "no problems found") << '\n';
  else
    c.out << found << (found == 1 ? " problem found" : " problems found")
          << (storeUnread ? "; " + unchecked : "") << '\n';
  return storeUnread || found > 0 ? kProblems : kOk;
}

}  // namespace cli
