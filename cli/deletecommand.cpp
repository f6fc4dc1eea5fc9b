// delete: takes recipes out of the book, named, by record or by type, after asking.
#include <algorithm>
#include <charconv>
#include <istream>
#include <optional>
#include <string>

#include "book/recipebook.h"
#include "book/recordname.h"
#include "cli/context.h"
#include "storage/ansi.h"
#include "storage/recipefile.h"

namespace cli {

namespace {

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// The count is spelled out with its noun, so 1 gives "1 recipe" and 0 gives "0 recipes".
std::string recipes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " recipe" : " recipes");
}

// Whether the user says yes to the question on standard input.
bool confirmed(const Context &c, std::size_t n) {
  c.err << "Delete " << recipes(n) << "? [y/N] " << std::flush;
  std::string answer;
  // End of input counts as no, as does a bare Enter.
  if (!std::getline(*c.in, answer)) return false;
  const std::string_view a = storage::trimRight(answer);
  return a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES";
}

}  // namespace

// Reads the text up to the first dash as the first number and what follows it as the last: "3-7"
// gives 3 to 7, "5" gives 5 to 5. "0", "7-3", "3-", "-3" and "1-2-3" give nothing.
std::optional<RecordRange> recordRange(std::string_view text) {
  const auto number = [](std::string_view s, std::uint32_t &n) {
    // from_chars takes no sign or leading blanks and reports a number too big for 32 bits as an
    // error; the end test turns away trailing text such as "5x".
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    return error == std::errc() && end == s.data() + s.size() && !s.empty() && n >= 1;
  };
  RecordRange r{};
  const std::size_t dash = text.find('-');
  if (!number(text.substr(0, dash), r.first)) return std::nullopt;
  r.last = r.first;
  if (dash != std::string_view::npos && (!number(text.substr(dash + 1), r.last) || r.last < r.first))
    return std::nullopt;
  return r;
}

// Chooses records in one pass over the file, lists them on `out`, then asks and removes them. A
// name, range or type without a match is reported and makes the status 1, yet what the other
// choices matched is still deleted.
int deleteCommand(const Context &c, const DeleteOptions &o) {
  const storage::DataFile readFile = c.recipeFile(true);
  std::vector<RecordRange> ranges;
  // Each text must have passed recordRange before it gets here, since the result is dereferenced
  // untested.
  for (const std::string &text : o.records) ranges.push_back(*recordRange(text));
  std::vector<storage::TextKey> nameKeys;
  for (const std::string &name : o.names) nameKeys.emplace_back(name);
  // named[i] is set once name i has found its record, so of several records with the same name
  // only the first in the file is taken for it.
  std::vector<bool> named(o.names.size());
  // A recipe is named by its whole title or by its record's name.
  std::vector<std::string> titleKeys;
  book::TitleWalk titled({});  // a record without a row has its name as its title
  if (!o.names.empty()) {
    for (const std::string &name : o.names) titleKeys.push_back(book::titleKey(name));
    titled = book::TitleWalk(book::wholeTitles(readFile));
  }
  const std::optional<storage::TextKey> typeKey =
      o.type ? std::optional<storage::TextKey>(*o.type) : std::nullopt;

  std::vector<book::Taken> chosen;
  std::uint32_t count = 0;
  storage::withAllRecipes(readFile, [&](std::span<const RecipeRecord> all) {
    count = static_cast<std::uint32_t>(all.size());
    for (std::uint32_t r = 1; r <= count; ++r) {
      const RecipeRecord &rec = all[r - 1];
      bool take = typeKey && typeKey->matches(rec.raw(Field::Type));
      std::optional<std::string> title;  // its key, made when a name is still looked for
      for (std::size_t i = 0; i < nameKeys.size(); ++i) {
        if (named[i]) continue;
        if (!title) {
          const book::Titled *t = titled.of(r);
          title = book::titleKey(t ? t->title : rec.text(Field::Name));
        }
        if (nameKeys[i].matches(rec.raw(Field::Name)) || *title == titleKeys[i]) named[i] = take = true;
      }
      // A record matched by several choices still enters `chosen` once, and in file order.
      for (const RecordRange &range : ranges) take = take || (r >= range.first && r <= range.last);
      if (take) chosen.push_back({r, rec});
    }
  });

  bool missing = false;
  for (std::size_t i = 0; i < o.names.size(); ++i)
    if (!named[i]) {
      c.message() << "no recipe named \"" << escapeControls(o.names[i]) << "\"\n";
      missing = true;
    }
  for (const RecordRange &range : ranges)
    if (range.last > count) {
      // Of 8-12 in a file of 10 records, 8 to 10 are chosen and max(8, 11) makes the message name
      // records 11-12.
      c.message() << readFile.name << ": no " << recordSpan(std::max(range.first, count + 1), range.last)
                  << "; the file holds " << recipes(count) << '\n';
      missing = true;
    }
  // Every record of the type was chosen above, so looking through `chosen` answers for the whole
  // file.
  if (o.type && std::ranges::none_of(chosen, [&](const book::Taken &t) {
        return typeKey->matches(t.record.raw(Field::Type));
      })) {
    c.message() << "no recipe of type \"" << escapeControls(*o.type) << "\"\n";
    missing = true;
  }
  if (chosen.empty()) {
    c.message() << "nothing was deleted\n";
    return kProblems;
  }

  for (const book::Taken &t : chosen)
    c.out << recipeLine(t.number, t.record.get(Field::Type), t.record.get(Field::Name)) << '\n';
  // The list must be visible before the question about it, which goes to the other stream.
  c.out.flush();
  // The new file holds whole records only, as an append would write over such bytes.
  const std::optional<PartialRecord> partial = partialRecord(readFile, RecipeRecord::kSize);
  const auto sayPartial = [&](const char *verb) {
    if (partial)
      c.message() << "the last " << partial->bytes
                  << " bytes of the recipe file are not a whole record; they " << verb << " dropped\n";
  };
  // Comes before the question, so a dry run needs neither a terminal nor --yes, and the file is
  // not opened for writing.
  if (o.dryRun) {
    sayPartial("would be");
    c.message() << "dry run: " << recipes(chosen.size()) << " would be deleted\n";
    return missing ? kProblems : kOk;
  }
  if (!o.yes) {
    if (!c.in || !c.inIsTerminal) {
      c.message() << "nothing was deleted: standard input is not a terminal to ask on; give --yes to delete "
                     "without being asked\n";
      return kFailure;
    }
    if (!confirmed(c, chosen.size())) {
      c.message() << "nothing was deleted\n";
      return kProblems;
    }
  }
  const storage::DataFile file = c.recipeFile(false);
  // The records were read before the question, whose answer can take any time, so the file may
  // have changed since.
  if (book::remove(file, chosen) == book::Rewritten::Changed) {
    c.message() << file.name
                << ": changed by another program meanwhile; nothing was deleted; run the "
                   "command again\n";
    return kFailure;
  }
  sayPartial("were");
  c.message() << "deleted " << recipes(chosen.size()) << '\n';
  return missing ? kProblems : kOk;
}

}  // namespace cli
