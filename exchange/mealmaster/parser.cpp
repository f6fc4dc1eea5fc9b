// Reading MealMaster files as old archives hold them: any header form, missing end marks, one or two
// ingredient columns, misaligned amounts, DOS code pages, tabs and control characters. A recipe is handed
// on as soon as it ends, so memory holds one line (at most maxLineBytes) and one recipe.

#include <algorithm>
#include <memory>
#include <optional>

#include "exchange/mealmaster/mealmaster.h"
#include "exchange/mealmaster/read.h"
#include "exchange/mealmaster/text.h"

namespace exchange::mealmaster {

namespace {

using namespace text;
using View = std::u32string_view;

constexpr std::size_t kMaxLines = 1000;                   // ingredient lines kept of one recipe
constexpr std::size_t kMaxDirections = 4 * maxLineBytes;  // bytes of directions kept of one recipe

char32_t fold(char32_t c) {
  return c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

bool startsWithNoCase(View s, View prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (fold(s[i]) != fold(prefix[i])) return false;
  return true;
}

bool equalsNoCase(View a, View b) {
  return a.size() == b.size() && startsWithNoCase(a, b);
}

bool containsNoCase(View s, View needle) {
  const char32_t first = fold(needle[0]);
  for (std::size_t i = 0; i + needle.size() <= s.size(); ++i)
    if (fold(s[i]) == first && startsWithNoCase(s.substr(i), needle)) return true;
  return false;
}

View trimRight(View s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool allBlank(View s) {
  return trim(s).empty();
}

// A line that starts with a hyphen or an "M": one of the marks the format has at column 1 may follow.
bool mayBeMark(View line) {
  return !line.empty() && (line[0] == '-' || line[0] == 'M');
}

}  // namespace

// In blocks of 32 bytes, which the compiler tests a block at a time.
bool hasLoneCr(std::string_view bytes) {
  const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
  const std::size_t n = bytes.size();
  unsigned char lone = n != 0 && p[n - 1] == '\r';
  std::size_t i = 0;
  for (; i + 33 <= n; i += 32)
    for (std::size_t j = 0; j < 32; ++j) lone |= (p[i + j] == '\r') & (p[i + j + 1] != '\n');
  for (; i + 1 < n; ++i) lone |= (p[i] == '\r') & (p[i + 1] != '\n');
  return lone;
}

std::size_t lineEnd(std::string_view bytes, bool loneCr) {
  const auto lf = bytes.find('\n');
  if (!loneCr) return lf;
  const auto cr = bytes.substr(0, lf).find('\r');
  return cr != bytes.npos ? cr : lf;
}

// At column 1: five hyphens, or "MMMMM" and a hyphen, on a line naming the program.
bool isHeader(View line) {
  return mayBeMark(line) && (line.starts_with(U"-----") || line.starts_with(U"MMMMM-")) &&
         containsNoCase(line, U"Meal-Master");
}

namespace {

bool isEndMark(View line) {
  if (!mayBeMark(line)) return false;
  line = trimRight(line);
  return line == U"MMMMM" || line == U"-----";
}

// A section heading, "MMMMM-----SAUCE-----" or "-----SAUCE-----", at column 1: its name, empty for a line
// of hyphens only.
std::optional<std::u32string> heading(View line) {
  if (!mayBeMark(line)) return std::nullopt;
  line = trimRight(line);
  if (line.size() < 10 || line.back() != '-' || !(line.starts_with(U"-----") || line.starts_with(U"MMMMM-")))
    return std::nullopt;
  std::size_t i = line.starts_with(U"MMMMM") ? 5 : 0;
  while (i < line.size() && line[i] == '-') ++i;
  std::size_t j = line.size();
  while (j > i && line[j - 1] == '-') --j;
  std::u32string name(line.substr(i, j - i));
  std::ranges::replace(name, kParagraph, U' ');
  return std::u32string(trim(name));
}

// One ingredient column: amount in its columns 1-7, unit in 9-10, text from 12; or a continuation, "-" in
// column 12 after blanks.
struct Column {
  enum Kind { None, Blank, Ingredient, Continuation } kind = None;
  View amount, unit, text;  // in the line
};

Column column(View s) {
  if (allBlank(s)) return {Column::Blank, {}, {}, {}};
  if (s.size() > 11 && allBlank(s.substr(0, 11)) && s[11] == '-') {
    // The "-" is the mark of a continuation, unless it starts a word with a dash at its end too ("-OR-",
    // "--"), which is text.
    const View rest = s.substr(11);
    const View word = rest.substr(0, rest.find(U' '));
    const bool text = word.size() >= 2 && word.back() == '-';
    return {Column::Continuation, {}, {}, trim(s.substr(text ? 11 : 12))};
  }
  const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : U' '; };
  if (!isBlank(at(7)) || !isBlank(at(10))) return {};
  const View amount = trim(s.substr(0, 7));
  if (!isAmount(amount)) return {};
  return {Column::Ingredient, amount, trim(s.substr(std::min<std::size_t>(8, s.size()), 2)),
          s.size() > 11 ? trim(s.substr(11)) : View()};
}

// A misaligned line: an amount starting before column 12, perhaps a unit, then the text.
Column loose(View s) {
  const auto w = words(s);
  if (w.size() < 2 || w[0].data() - s.data() >= 11) return {};
  std::size_t n = 0;
  if (w.size() >= 3 && w[1].find('/') != View::npos &&
      isAmount(View(w[0].data(), w[1].data() + w[1].size() - w[0].data())))
    n = 2;
  else if (isAmountWord(w[0]))
    n = 1;
  if (n == 0) return {};
  std::size_t k = n;
  if (w.size() > n + 1 && !unitCodeFor(w[n]).empty()) ++k;
  const View amount(w[0].data(), w[n - 1].data() + w[n - 1].size() - w[0].data());
  return {Column::Ingredient, amount, k > n ? w[n] : View(),
          trim(View(w[k].data(), s.data() + s.size() - w[k].data()))};
}

// The shift of a block of ingredient lines indented four columns (the amount in columns 5-11, the unit in
// 13-14, the text from 16), as some programs write them: a line that reads as an ingredient with an amount
// only four columns further on.
constexpr std::size_t kShift = 4;

bool readsShifted(View t) {
  if (t.size() <= kShift || !allBlank(t.substr(0, kShift))) return false;
  const Column shifted = column(t.substr(kShift));
  if (shifted.kind != Column::Ingredient || shifted.amount.empty()) return false;
  const Column c = column(t);  // "         2 TB corn oil" reads as the unit "2" without the shift
  return c.kind == Column::None || (c.kind == Column::Ingredient && c.amount.empty() && !isUnitCode(c.unit));
}

enum class State { Outside, Fields, Ingredients, Directions };

// Reads the lines of a file, or of a part of one that starts at a header (or at the file's start), and
// hands each recipe on as soon as it ends.
struct Parser {
  Parser(Encoding encoding, Reader::OnEntry onEntry, std::size_t linesBefore = 0)
      : encoding(encoding), onEntry(std::move(onEntry)), lineNo(linesBefore) {}

  Encoding encoding;
  Reader::OnEntry onEntry;
  std::string pending;           // the bytes of the line being read
  std::u32string line_, plain_;  // its characters, and without paragraph marks
  bool overlong = false;
  bool afterCr = false;  // the last line ended in a CR: a LF right after it is part of that end
  std::size_t lineNo = 0;
  std::vector<FileNote> fileNotes;

  State state = State::Outside;
  Entry entry;
  bool version6 = false, fieldSeen = false, ingredientSeen = false, looseOk = true;
  bool shifted = false;                 // the ingredient lines are indented kShift columns
  bool columnSeen = false;              // an ingredient line (not a heading) was read
  std::vector<std::string> categories;  // of the recipe's Categories lines, in order
  std::size_t blanks = 0;               // blank lines after the fields, before the first ingredient
  std::vector<Line> left, right;        // the two columns of the ingredient lines since the last heading
  std::size_t droppedLines = 0;
  struct Direction {
    std::string text;  // indent removed; empty for a paragraph break
    bool newLine;      // began with ":" (after the indent)
  };
  std::vector<Direction> directions;
  std::size_t directionBytes = 0;
  std::size_t directionsCutAt = 0;  // the line from which directions were not kept

  void note(std::string text) {
    if (state == State::Outside)
      fileNotes.push_back({lineNo, std::move(text)});
    else
      entry.notes.push_back(std::move(text));
  }

  // A line ends at LF, CR LF or a CR alone (old Macintosh files).
  void feed(std::string_view bytes) {
    const bool loneCr = hasLoneCr(bytes);
    while (!bytes.empty()) {
      if (afterCr) {
        afterCr = false;
        if (bytes[0] == '\n') {
          bytes.remove_prefix(1);
          continue;
        }
      }
      const auto end = lineEnd(bytes, loneCr);
      const auto piece = bytes.substr(0, end);
      if (!overlong) {
        if (pending.size() + piece.size() > maxLineBytes + 1) {  // + 1: the CR of a CR LF
          overlong = true;
          pending.clear();
          pending.shrink_to_fit();
        } else {
          pending += piece;
        }
      }
      if (end == bytes.npos) break;
      afterCr = bytes[end] == '\r';
      endLine();
      bytes.remove_prefix(end + 1);
    }
  }

  void endLine() {
    ++lineNo;
    if (pending.size() > maxLineBytes + (pending.ends_with('\r') ? 1 : 0)) overlong = true;
    if (overlong) {
      overlong = false;
      pending.clear();
      note("line " + std::to_string(lineNo) + " longer than 1 MiB skipped");
      return;
    }
    std::string_view raw = pending;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const Marks marks = decode(encoding, raw, lineNo == 1, line_);
    pending.clear();
    process(line_, marks);
  }

  void finish() {
    if (!pending.empty() || overlong) endLine();
    if (state != State::Outside) {
      entry.endMarkMissing = true;
      endRecipe();
    }
  }

  void process(const std::u32string &line, Marks marks) {
    if (isHeader(line)) {
      if (state != State::Outside) endRecipe();
      startRecipe(line);
      return;
    }
    if (state == State::Outside) return;
    if (marks.control) note("control character in line " + std::to_string(lineNo) + " read as a blank");
    if (marks.undefined) note("undefined byte in line " + std::to_string(lineNo) + " read as a blank");
    if (isEndMark(line)) {
      endRecipe();
      return;
    }
    if (state == State::Directions) return direction(line, marks.paragraph);
    // A paragraph mark means nothing in the fields or the ingredients.
    View plain = line;
    if (marks.paragraph) {
      plain_ = line;
      std::ranges::replace(plain_, kParagraph, U' ');
      plain = plain_;
    }
    if (state == State::Fields && field(plain)) return;
    state = State::Ingredients;
    if (!ingredient(plain)) {
      state = State::Directions;
      direction(line, marks.paragraph);
    }
  }

  void startRecipe(View header) {
    entry = Entry{};
    entry.line = lineNo;
    version6 = containsNoCase(header, U" v6");
    fieldSeen = ingredientSeen = shifted = columnSeen = false;
    categories.clear();
    looseOk = true;
    blanks = 0;
    left.clear();
    right.clear();
    droppedLines = 0;
    directions.clear();
    directionBytes = directionsCutAt = 0;
    state = State::Fields;
  }

  // Title, Categories, Yield or Servings; blank lines among them.
  bool field(View line) {
    const View t = trim(line);
    if (t.empty()) {
      if (fieldSeen) {  // the blank line after the fields ends them
        state = State::Ingredients;
        blanks = 1;
      }
      return true;
    }
    for (const View label : {U"Title", U"Categories", U"Yield", U"Servings"}) {
      if (!startsWithNoCase(t, label)) continue;
      const View rest = trim(t.substr(label.size()));
      if (rest.empty() || rest[0] != ':') continue;
      const View value = trim(rest.substr(1));
      if (label == U"Title" && entry.recipe.name.empty()) entry.recipe.name = toUtf8(value);
      if (label == U"Categories") {
        // Every category; "None" is none.
        for (View rest = value;;) {
          const auto end = rest.find_first_of(version6 ? U" ," : U",");
          const View category = trim(rest.substr(0, end));
          if (!category.empty() && !equalsNoCase(category, U"None")) categories.push_back(toUtf8(category));
          if (end == View::npos) break;
          rest.remove_prefix(end + 1);
        }
      }
      // "1 recipe", which our export writes for a recipe without a yield, is none.
      if ((label == U"Yield" || label == U"Servings") && entry.recipe.yield.empty() &&
          !equalsNoCase(value, U"1 recipe"))
        entry.recipe.yield = toUtf8(value);
      fieldSeen = true;
      return true;
    }
    return false;
  }

  void add(std::vector<Line> &side, const Column &c) {
    if (c.kind == Column::Ingredient) {
      std::string amount = toUtf8(c.amount);
      if (!c.unit.empty()) {
        if (!amount.empty()) amount += ' ';
        amount += toUtf8(c.unit);
      }
      side.push_back({std::move(amount), toUtf8(c.text)});
    } else if (c.kind == Column::Continuation) {
      if (side.empty()) side.emplace_back();
      std::string &text = side.back().ingredient;
      if (!c.text.empty() && text.size() < maxLineBytes) text += (text.empty() ? "" : " ") + toUtf8(c.text);
    }
  }

  void flushColumns() {
    if (entry.recipe.lines.empty())
      entry.recipe.lines.reserve(std::min(left.size() + right.size(), kMaxLines));
    for (auto *side : {&left, &right}) {
      for (Line &line : *side) {
        if (entry.recipe.lines.size() < kMaxLines)
          entry.recipe.lines.push_back(std::move(line));
        else
          ++droppedLines;
      }
      side->clear();
    }
  }

  // True when the line belongs to the ingredients: an ingredient line of one or two columns, a
  // continuation, a heading, or a blank line.
  bool ingredient(View line) {
    View t = trimRight(line);
    if (t.empty()) {
      if (ingredientSeen || ++blanks > 1) looseOk = false;
      return true;
    }
    if (const auto name = heading(t)) {
      flushColumns();
      if (!name->empty()) {
        // Flushed first of its group, so it lands at the end of the lines read so far.
        if (entry.recipe.lines.size() < kMaxLines) entry.headings.push_back(entry.recipe.lines.size());
        left.push_back({"", toUtf8(*name), true});
      }
      ingredientSeen = true;
      return true;
    }
    // The block is shifted as its first line is, and every line of it is.
    if (!columnSeen && readsShifted(t)) shifted = true;
    if (shifted) {
      if (!allBlank(t.substr(0, std::min(kShift, t.size())))) return false;
      t.remove_prefix(kShift);
    }
    if (t.size() > 41 && allBlank(t.substr(39, 2))) {
      const Column l = column(t.substr(0, 41)), r = column(t.substr(41));
      const bool rightHolds = r.kind == Column::Continuation ||
                              (r.kind == Column::Ingredient &&
                               (!r.amount.empty() || isUnitCode(r.unit) || allBlank(t.substr(39, 13))));
      if (l.kind != Column::None && rightHolds) {
        add(left, l);
        add(right, r);
        ingredientSeen = columnSeen = true;
        return true;
      }
    }
    Column c = column(t);
    if (c.kind == Column::None && looseOk) c = loose(t);
    if (c.kind == Column::None) return false;
    add(left, c);
    ingredientSeen = columnSeen = true;
    return true;
  }

  void keep(Direction d) {
    if (d.text.empty() && (directions.empty() || directions.back().text.empty())) return;
    if (directionsCutAt) return;
    directionBytes += d.text.size() + 1;
    if (directionBytes > kMaxDirections) {
      directionsCutAt = lineNo;
      return;
    }
    directions.push_back(std::move(d));
  }

  // A line of directions; `paragraph`: it holds paragraph marks.
  void direction(View line, bool paragraph) {
    if (const auto name = heading(line)) {
      keep({});
      if (!name->empty()) keep({toUtf8(*name), false});
      keep({});
      return;
    }
    bool first = true;
    for (View piece = line;; first = false) {
      const auto mark = paragraph ? piece.find(kParagraph) : View::npos;
      const View part = trim(piece.substr(0, mark));
      if (!first) keep({});
      const bool newLine = first && part.starts_with(U":");
      const View text = trim(newLine ? part.substr(1) : part);
      if (!text.empty() || newLine)
        keep({toUtf8(text), newLine});
      else
        keep({});
      if (mark == View::npos) break;
      piece.remove_prefix(mark + 1);
    }
  }

  void endRecipe() {
    flushColumns();
    Recipe &r = entry.recipe;
    // The fields our export writes: a block of their lines after a paragraph break, at the end of the
    // directions.
    std::size_t end = directions.size();
    while (end > 0 && directions[end - 1].text.empty()) --end;
    std::size_t start = end;
    while (start > 0 && !directions[start - 1].newLine && extraFieldOf(directions[start - 1].text)) --start;
    // The type is the first category, or a "Type:" field when our export wrote one for a type that
    // Categories splits: then the type's own parts (up to five) come first. The rest are the categories.
    std::size_t typeParts = 1;
    if (start < end && (start == 0 || directions[start - 1].text.empty())) {
      for (std::size_t i = start; i < end; ++i) {
        const std::string &text = directions[i].text;
        const ExtraField *f = extraFieldOf(text);
        r.*f->member = text.substr(text.find_first_not_of(' ', f->label.size()));
        if (f->member == &Recipe::type) typeParts = categoryParts(r.type);
      }
      directions.resize(start);
    }
    if (r.type.empty() && !categories.empty()) r.type = categories.front();
    r.categories.assign(
        categories.begin() + static_cast<std::ptrdiff_t>(std::min(typeParts, categories.size())),
        categories.end());
    std::string &prep = r.preparation, line;
    const auto endLine = [&] {
      if (line.empty()) return;
      if (!prep.empty()) prep += '\n';
      prep += line;
      line.clear();
    };
    for (const Direction &d : directions) {
      if (d.text.empty() || d.newLine) endLine();
      if (!line.empty()) line += ' ';
      line += d.text;
    }
    endLine();
    if (droppedLines)
      entry.notes.push_back(std::to_string(droppedLines) + " ingredient lines after the " +
                            std::to_string(kMaxLines) + "th not read");
    if (directionsCutAt)
      entry.notes.push_back("directions from line " + std::to_string(directionsCutAt) +
                            " on not read (over 4 MiB)");
    if (r.name.empty()) entry.skipped = "no title";
    state = State::Outside;
    directions.clear();
    onEntry(std::move(entry));
    entry = Entry{};
  }
};

}  // namespace

struct Reader::Impl : Parser {
  using Parser::Parser;
};

Reader::Reader(Encoding encoding, OnEntry onEntry, std::size_t linesBefore)
    : impl_(new Impl(encoding == Encoding::Auto ? Encoding::Cp437 : encoding, std::move(onEntry),
                     linesBefore)) {}

Reader::~Reader() = default;

void Reader::feed(std::string_view bytes) {
  impl_->feed(bytes);
}

void Reader::finish() {
  impl_->finish();
}

Encoding Reader::encoding() const {
  return impl_->encoding;
}

const std::vector<FileNote> &Reader::fileNotes() const {
  return impl_->fileNotes;
}

std::size_t Reader::lines() const {
  return impl_->lineNo;
}

}  // namespace exchange::mealmaster
