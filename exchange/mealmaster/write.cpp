// Writing recipes in the MealMaster form every recipe program reads back: a version 8 header, Title,
// Categories and Yield, the ingredients in their columns, the directions indented and wrapped, the end mark,
// CR LF line ends.

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "exchange/mealmaster/mealmaster.h"
#include "exchange/mealmaster/text.h"
#include "storage/ansi.h"

namespace exchange::mealmaster {

namespace {

using namespace text;

constexpr std::size_t kTitleWidth = 60;
constexpr std::size_t kYieldWidth = 64;  // what the line holds after "      Yield: "

constexpr std::size_t kAmountWidth = 7;
constexpr std::size_t kTextWidth = 28;       // columns 12-39
constexpr std::size_t kDirectionWidth = 75;  // columns 3-77

constexpr std::uint64_t kEach = 0x0101010101010101;

// Widths count characters: the bytes of UTF-8 text that start one. Eight bytes at a time, where a word
// without a byte from 0x80 up holds eight.
std::size_t width(std::string_view s) {
  std::size_t n = s.size(), i = 0;
  for (std::uint64_t w; i + 8 <= s.size(); i += 8) {
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x80 * kEach) n -= static_cast<std::size_t>(std::popcount(w & ~(w << 1) & 0x80 * kEach));
  }
  for (; i < s.size(); ++i) n -= (s[i] & 0xC0) == 0x80;
  return n;
}

// The first n characters of s.
std::string_view first(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s;  // no more characters than bytes
  std::size_t i = 0;
  for (; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && n-- == 0) break;
  return s.substr(0, i);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return storage::trimRight(s);
}

// Printable ASCII only (and CR and LF when `lineBreaks`): text that is written as it is.
bool isPlain(std::string_view s, bool lineBreaks = false) {
  for (std::size_t i = printableAsciiEnd(s); i < s.size(); i = printableAsciiEnd(s, i + 1))
    if (!lineBreaks || (s[i] != '\n' && s[i] != '\r')) return false;
  return true;
}

// Program text as it is written: control characters (a line break too) as blanks, malformed UTF-8 as
// U+FFFD, trimmed unless `keepBlanks`. Text that needs changing is built in `scratch`.
std::string_view clean(std::string_view utf8, std::string &scratch, bool keepBlanks = false) {
  if (isPlain(utf8)) return keepBlanks ? utf8 : trimmed(utf8);
  scratch.clear();
  scratch.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = nextUtf8(utf8, i);
    appendUtf8(scratch, isControl(c) ? U' ' : c);
  }
  return keepBlanks ? std::string_view(scratch) : trimmed(scratch);
}

// The recipe's text as it is made: each line ends in `eol` (LF in the program's text, CR LF in the file).
// With `plain` every field is known to be printable ASCII (line breaks in the preparation aside), so that
// cleaning one is trimming it.
struct Text {
  std::string &out;
  std::string_view eol;
  bool plain;
  // Where to say what an import of the text would not give back as it is; nullptr: nowhere.
  std::vector<std::string> *notes = nullptr;

  void note(std::string what) const {
    if (notes) notes->push_back(std::move(what));
  }

  std::string_view cleaned(std::string_view utf8, std::string &scratch, bool keepBlanks = false) const {
    return plain ? (keepBlanks ? utf8 : trimmed(utf8)) : clean(utf8, scratch, keepBlanks);
  }
  std::size_t width(std::string_view utf8) const { return plain ? utf8.size() : mealmaster::width(utf8); }
  // A line of the file: no blank at its end.
  void endLine() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += eol;
  }
  void blankLine() { out += eol; }
};

std::vector<std::string_view> splitWords(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && s[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A text wrapped into lines, and what an import, which joins the lines with one blank, would not give back.
struct Wrapped {
  std::vector<std::string> lines;
  bool runAtBreak = false;  // a run of blanks where a line ends, read back as one blank
  bool wordCut = false;     // a word longer than a line, cut, read back with a blank in it
};

// Wraps a text that has no blank at its start or end; a text that fits stays as it is. The blanks between
// the words of a line stay as they are. A line ends at a single blank where one lets the rest go on in the
// next line, since an import gives that blank back; at a run of blanks only where no single blank does.
// A word longer than a line is cut. A word starting with ":" stays with the word before it, since a line
// starting with ":" starts a new line when read.
Wrapped wrap(std::string_view s, std::size_t firstWidth, std::size_t lineWidth) {
  if (width(s) <= firstWidth) return {{std::string(s)}};
  struct Unit {
    std::string_view text;
    std::size_t gap, chars;  // the blanks before it (none for the first), its width
  };
  std::vector<Unit> units;
  for (const std::string_view word : splitWords(s)) {
    if (word.starts_with(':') && !units.empty()) {
      Unit &u = units.back();
      u.text = std::string_view(u.text.data(), word.data() + word.size() - u.text.data());
      u.chars = width(u.text);
      continue;
    }
    const std::size_t gap = units.empty() ? 0
                                          : static_cast<std::size_t>(word.data() - units.back().text.data()) -
                                                units.back().text.size();
    units.push_back({word, gap, width(word)});
  }
  Wrapped out;
  const auto room = [&] { return out.lines.empty() ? firstWidth : lineWidth; };
  // The units [start, end) as one line, with their blanks.
  const auto emit = [&](std::size_t start, std::size_t end) {
    out.lines.emplace_back(units[start].text.data(), units[end - 1].text.data() + units[end - 1].text.size() -
                                                         units[start].text.data());
  };
  std::size_t start = 0, chars = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    Unit &u = units[i];
    if (i == start) {
      while (u.chars > room()) {  // a word longer than the line
        const std::string_view piece = first(u.text, room());
        out.lines.emplace_back(piece);
        u.text.remove_prefix(piece.size());
        u.chars -= width(piece);
        out.wordCut = true;
      }
      chars = u.chars;
      continue;
    }
    if (chars + u.gap + u.chars <= room()) {
      chars += u.gap + u.chars;
      continue;
    }
    // The line ends before unit `b`: the last single blank from which the rest up to this unit fits the
    // next line, else the blanks before this unit.
    std::size_t b = i;
    if (u.gap != 1) {
      std::size_t rest = u.chars;
      for (std::size_t j = i; j > start + 1; --j) {
        rest += units[j].gap + units[j - 1].chars;
        if (rest > lineWidth) break;
        if (units[j - 1].gap == 1) {
          b = j - 1;
          break;
        }
      }
    }
    if (units[b].gap > 1) out.runAtBreak = true;
    emit(start, b);
    start = b;
    i = b - 1;  // the units from b on start the next line
  }
  if (start < units.size()) emit(start, units.size());
  return out;
}

// A blank at the start of a text that is not blank: the reader trims it.
bool leadingBlank(std::string_view s) {
  return !s.empty() && s.front() == ' ' && s.find_first_not_of(' ') != s.npos;
}

// A number the amount columns hold as the reader reads them back: a whole number, a decimal with a point,
// a fraction, a mixed number ("1 1/2"), a fraction sign, or a range of them ("1-2"). A decimal comma is
// not one: other programs read it as text.
bool isColumnNumber(std::string_view ascii) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!ascii.empty() && std::ranges::all_of(ascii, digit)) return true;  // the most of any amount
  if (ascii.empty() || ascii.find(',') != ascii.npos || printableAsciiEnd(ascii) != ascii.size())
    return false;
  if (ascii.front() == ' ' || ascii.back() == ' ') return false;
  char32_t buffer[16];
  std::u32string wide;
  std::u32string_view view;
  if (ascii.size() <= std::size(buffer)) {
    std::ranges::copy(ascii, buffer);
    view = std::u32string_view(buffer, ascii.size());
  } else {
    wide.assign(ascii.begin(), ascii.end());
    view = wide;
  }
  return isAmount(view);
}

// The fraction signs of an amount as the columns write them, in ASCII: "1½" is "1 1/2". Made in `scratch`
// when there is any.
std::string_view asciiFractions(std::string_view amount, std::string &scratch) {
  const std::size_t sign = amount.find('\xC2');  // the first byte of each of the three signs
  if (sign == amount.npos) return amount;
  scratch.assign(amount.substr(0, sign));
  for (std::size_t i = sign; i < amount.size(); ++i) {
    const std::string_view rest = amount.substr(i);
    const char *fraction = rest.starts_with("½")   ? "1/2"
                           : rest.starts_with("¼") ? "1/4"
                           : rest.starts_with("¾") ? "3/4"
                                                   : nullptr;
    if (!fraction) {
      scratch += amount[i];
      continue;
    }
    if (!scratch.empty() && scratch.back() >= '0' && scratch.back() <= '9') scratch += ' ';
    scratch += fraction;
    ++i;  // both bytes of the sign
  }
  return scratch;
}

// A unit code of the format's own table, as it is written ("lg", not "large"): the codes every reader
// knows. "cc", which the reader takes as well, is none of them, and peers read a line with it as text.
bool isCode(std::string_view word) {
  // Every code is one or two printable ASCII characters: a table of them all, by their bytes.
  static const std::bitset<1 << 16> codes = [] {
    std::bitset<1 << 16> table;
    for (char32_t a = 0x20; a < 0x7F; ++a) {
      table[a << 8] = isUnitCode(std::u32string_view(&a, 1));
      for (char32_t b = 0x20; b < 0x7F; ++b) {
        const char32_t pair[] = {a, b};
        const std::u32string_view code(pair, 2);
        table[a << 8 | b] = isUnitCode(code) && code != U"cc";
      }
    }
    return table;
  }();
  if (word.empty() || word.size() > 2) return false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(word[i]); };
  return codes[static_cast<std::size_t>(byte(0)) << 8 | (word.size() > 1 ? byte(1) : 0)];
}

struct Columns {
  std::string_view amount, unit;
};

// The amount in the number and unit columns, when they hold it so that it reads back as it is: "1-2 c" is
// "1-2" and "c", "pk" a unit alone. Nothing otherwise.
std::optional<Columns> columns(std::string_view amount) {
  if (amount.empty()) return Columns{};
  // A number ends in a digit or a fraction sign, never in a unit code.
  const std::size_t blank = amount.rfind(' ');
  const std::string_view unit = amount.substr(blank == amount.npos ? 0 : blank + 1);
  if (isCode(unit)) {
    const std::string_view number = amount.substr(0, blank == amount.npos ? 0 : blank);
    if (number.empty() || (isColumnNumber(number) && width(number) <= kAmountWidth))
      return Columns{number, unit};
    return std::nullopt;
  }
  if (isColumnNumber(amount) && width(amount) <= kAmountWidth) return Columns{amount, {}};
  return std::nullopt;
}

// A word that starts and ends with a dash ("-OR-", "--"): at column 12 of a continuation, text.
bool isDashWord(std::string_view word) {
  return word.size() >= 2 && word.front() == '-' && word.back() == '-';
}

// One ingredient line, `line` counted from 1. An amount the columns cannot hold goes in front of the text,
// which an import reads as part of the ingredient; a text that would read as the continuation of the line
// before ("-" in column 12) starts one column later, and the reader's trimming gives it back.
void ingredientLines(Text &t, std::size_t line, std::string_view amountText,
                     std::string_view ingredientText) {
  std::string amountScratch, ingredientScratch, textScratch;
  const std::string_view amount = t.cleaned(amountText, amountScratch),
                         ingredient = t.cleaned(ingredientText, ingredientScratch);
  const auto note = [&](std::string_view what) {
    if (t.notes) t.note("line " + std::to_string(line) + ": " + std::string(what));
  };
  if (amount.empty() && ingredient.empty()) {
    note("blank, left out");
    return;
  }
  if (leadingBlank(amountText)) note("amount with a leading blank");
  if (leadingBlank(ingredientText)) note("ingredient with a leading blank");
  std::optional<Columns> c = columns(amount);
  std::string asciiScratch;
  if (const std::string_view ascii = asciiFractions(amount, asciiScratch); !c && ascii != amount) {
    c = columns(ascii);
    if (c) note("amount '" + std::string(amount) + "' written as '" + std::string(ascii) + "'");
  }
  std::string_view text = ingredient;
  if (!c) {
    note("amount '" + std::string(amount) + "'");
    textScratch.assign(amount);
    if (!ingredient.empty()) textScratch += ' ';
    textScratch += ingredient;
    text = textScratch;
    c = Columns{};
  }
  // The columns before the text: the amount right-aligned, a blank, the unit.
  std::string &out = t.out;
  out.append(kAmountWidth - t.width(c->amount), ' ');
  out += c->amount;
  out += ' ';
  out += c->unit;
  out.append(3 - c->unit.size(), ' ');
  const bool shifted = c->amount.empty() && c->unit.empty() && text.starts_with('-');
  if (shifted) out += ' ';
  if (t.width(text) + shifted <= kTextWidth) {  // the usual line, which needs no wrapping
    out += text;
    t.endLine();
    return;
  }
  const Wrapped pieces = wrap(text, kTextWidth - shifted, kTextWidth - 1);
  if (pieces.runAtBreak) note(Writer::kBlanksAtWrap);
  if (pieces.wordCut) note("a word longer than a line cut");
  out += pieces.lines[0];
  t.endLine();
  for (std::size_t i = 1; i < pieces.lines.size(); ++i) {
    const std::string &piece = pieces.lines[i];
    out.append(11, ' ');
    // The reader takes the "-" of column 12 for the mark of a continuation, unless it starts a word of
    // dashes at both ends ("-OR-", "--"), which is text.
    const std::string_view firstWord = std::string_view(piece).substr(0, piece.find(' '));
    if (!isDashWord(firstWord)) out += firstWord.ends_with('-') ? "- " : "-";
    out += piece;
    t.endLine();
  }
}

// A section heading of the ingredients, "MMMMM-----------CREPES-----------", 70 columns wide or as wide
// as its name needs. Two in a row, which some peers do not read, are written as they are and noted.
void headingLine(Text &t, std::size_t line, std::string_view nameText, bool afterHeading) {
  constexpr std::size_t kWidth = 70, kDashes = 5;  // the line; the fewest dashes on each side
  std::string scratch;
  const std::string_view name = t.cleaned(nameText, scratch);
  const auto note = [&](std::string_view what) {
    if (t.notes) t.note("line " + std::to_string(line) + ": " + std::string(what));
  };
  if (leadingBlank(nameText)) note("heading with a leading blank");
  // The reader takes the dashes at the ends of the name for the line's.
  if (name.starts_with('-') || name.ends_with('-'))
    note("heading's dashes at its ends read back as the line's");
  if (afterHeading) note("heading right after a heading");
  std::string lower(name);
  for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  if (lower.find("meal-master") != lower.npos) note("heading read back as the header of a recipe");
  const std::size_t chars = t.width(name), room = kWidth - 5 - 2 * kDashes;
  const std::size_t left = kDashes + (chars < room ? (room - chars) / 2 : 0);
  std::string &out = t.out;
  out += "MMMMM";
  out.append(left, '-');
  out += name;
  out.append(5 + left + chars + kDashes <= kWidth ? kWidth - 5 - left - chars : kDashes, '-');
  t.endLine();
}

// Each line indented two blanks, wrapped where it does not fit.
void directionLines(Text &t, std::string_view text) {
  for (const std::string &line : wrap(text, kDirectionWidth, kDirectionWidth).lines) {
    t.out += "  ";
    t.out += line;
    t.endLine();
  }
}

// The date the editor saves when none was typed, which it shows as it shows a blank one.
bool isEmptyDate(std::string_view s) {
  return s == "__/__/__";
}

// "None" in any case: a type that Categories cannot carry, since readers take it for no category.
bool isNone(std::string_view s) {
  return s.size() == 4 &&
         std::ranges::equal(s, std::string_view("none"), [](char a, char b) { return (a | 0x20) == b; });
}

// Would the reader take the line, the first after the ingredients, for an ingredient: an amount in
// columns 1-7, blanks in columns 8 and 11?
bool readsAsIngredient(std::string_view line) {
  // Most lines have a letter in column 8 or 11.
  const auto byteAt = [&](std::size_t i) { return i < line.size() ? line[i] : ' '; };
  if (printableAsciiEnd(line) == line.size() && (byteAt(7) != ' ' || byteAt(10) != ' ')) return false;
  const std::u32string wide = decodeUtf8(line);
  const auto at = [&](std::size_t i) { return i < wide.size() ? wide[i] : U' '; };
  return isBlank(at(7)) && isBlank(at(10)) && isAmount(std::u32string_view(wide).substr(0, 7));
}

// The preparation, a paragraph for each of its lines, as they are where a line fits. What an import would
// not give back is noted, by the line of the preparation counted from 1.
// With `crLf` a CR LF is one line break (a record's bytes); otherwise every CR is a lone CR.
void preparationText(Text &t, std::string_view preparation, bool crLf, bool &any, std::size_t &firstLineAt) {
  std::string scratch;
  std::string_view prep = storage::trimRight(preparation);
  if (prep.empty()) return;
  for (std::size_t n = 1;; ++n) {
    const std::size_t brk = std::min({prep.find('\r'), prep.find('\n'), prep.size()});
    const std::string_view line = t.cleaned(prep.substr(0, brk), scratch, true), text = trimmed(line);
    const auto note = [&](std::string_view what) {
      if (t.notes) t.note("preparation line " + std::to_string(n) + ": " + std::string(what));
    };
    if (text.empty()) {
      t.blankLine();  // an empty paragraph
      note("empty");
    } else {
      if (any) t.blankLine();
      if (!any) firstLineAt = t.out.size();
      any = true;
      if (line.front() == ' ') note("leading blank");
      if (line.back() == ' ') note("trailing blank");
      // A line starting with ":" or as a field our export adds gets the ":" that starts a line; so does
      // a wrapped line whose first piece does.
      const auto needsMark = [](std::string_view first) {
        return first.starts_with(':') || extraFieldOf(first);
      };
      bool mark = needsMark(text);
      if (t.width(line) + mark <= kDirectionWidth) {
        t.out += mark ? "  :" : "  ";
        t.out += line;
        t.endLine();
      } else {
        Wrapped wrapped = wrap(text, kDirectionWidth, kDirectionWidth);
        mark = needsMark(wrapped.lines[0]);
        if (mark) wrapped = wrap(text, kDirectionWidth - 1, kDirectionWidth);
        if (wrapped.runAtBreak) note(Writer::kBlanksAtWrap);
        if (wrapped.wordCut) note("a word longer than a line cut");
        const std::vector<std::string> &lines = wrapped.lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          t.out += i == 0 && mark ? "  :" : "  ";
          t.out += lines[i];
          t.endLine();
        }
      }
    }
    if (brk == prep.size()) break;
    if (prep[brk] == '\r' && crLf && brk + 1 < prep.size() && prep[brk + 1] == '\n') {
      prep.remove_prefix(brk + 2);
      continue;
    }
    if (prep[brk] == '\r') note("lone CR, read back as a line break");
    prep.remove_prefix(brk + 1);
  }
}

std::string categories(std::string_view type) {
  std::string out;
  for (std::size_t n = 0; n < kMaxTypeCategories;) {
    const auto comma = type.find(',');
    const auto item = trimmed(type.substr(0, comma));
    if (!item.empty()) {
      if (n++ > 0) out += ", ";
      out += item;
    }
    if (comma == type.npos) break;
    type.remove_prefix(comma + 1);
  }
  return out;
}

// What the writer reads of a recipe, as views: into a Recipe, or into a record (see plainSource).
struct Source {
  std::string_view name, type, preparation;
  std::string_view title, yield;                         // a whole recipe's; empty for a record
  const std::vector<std::string> *categories = nullptr;  // those after the type
  bool crLf = false;  // a CR LF in the preparation is one line break (a record's bytes); else CR is a lone CR
  std::array<std::string_view, std::size(kExtraFields)> extras;      // in the order of kExtraFields
  struct Line {
    std::string_view amount, ingredient;
    bool heading = false;
  };
  std::vector<Line> lines;
};

Source sourceOf(const Recipe &r) {
  Source s{r.name, wholeCategory(r), r.preparation, r.title, r.yield, &r.categories, false, {}, {}};
  for (std::size_t i = 0; i < s.extras.size(); ++i) s.extras[i] = r.*kExtraFields[i].member;
  s.lines.reserve(r.lines.size());
  for (const exchange::Line &line : r.lines) s.lines.push_back({line.amount, line.ingredient, line.heading});
  return s;
}

using storage::RecipeRecord;
using Field = RecipeRecord::Field;

// The fields of kExtraFields in the record, in its order; the record has no source and no total time, the
// last of them.
constexpr Field kExtraRecordFields[] = {Field::Date,     Field::OvenTemp, Field::CookingType,
                                        Field::PrepTime, Field::CookTime, Field::Type};
static_assert(std::size(kExtraRecordFields) + 2 == std::size(kExtraFields));

// Every byte of the record printable ASCII, but for CR and LF in the preparation. The first loop runs over
// a fixed whole number of 16-byte blocks, which the compiler makes one of vector instructions.
bool isPlainRecord(const RecipeRecord &record) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(record.bytes.data());
  constexpr std::size_t kBlocks = RecipeRecord::kSize / 16 * 16;
  unsigned char bad = 0;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    const unsigned char b = bytes[i];
    bad |= static_cast<unsigned char>((b < 0x20 || b >= 0x7F) && b != '\r' && b != '\n');
  }
  for (std::size_t i = kBlocks; i < RecipeRecord::kSize; ++i)
    bad |= static_cast<unsigned char>(bytes[i] < 0x20 || bytes[i] >= 0x7F);
  if (bad) return false;
  // No line break outside the preparation.
  const std::string_view all(record.bytes.data(), record.bytes.size()), prep = record.raw(Field::Preparation);
  const auto prepAt = static_cast<std::size_t>(prep.data() - all.data());
  for (const std::string_view part : {all.substr(0, prepAt), all.substr(prepAt + prep.size())})
    if (part.find('\r') != part.npos || part.find('\n') != part.npos) return false;
  return true;
}

// A record whose bytes are all printable ASCII, but for CR and LF in the preparation, is its own text:
// the fields keep their padding, which cleaning trims, and the preparation its CR LF, which is a line
// break as the "\n" of fromRecord is. Nothing for any other record.
std::optional<Source> plainSource(const RecipeRecord &record) {
  if (!isPlainRecord(record)) return std::nullopt;
  const std::string_view prep = record.raw(Field::Preparation);
  Source s{record.raw(Field::Name), record.raw(Field::Type), prep, {}, {}, nullptr, true, {}, {}};
  for (std::size_t i = 0; i < std::size(kExtraRecordFields); ++i)
    s.extras[i] = record.raw(kExtraRecordFields[i]);
  const int last = record.lastLine();
  s.lines.reserve(static_cast<std::size_t>(last + 1));
  for (int i = 0; i <= last; ++i) s.lines.push_back({record.rawAmount(i), record.rawIngredient(i)});
  return s;
}

// The recipe in UTF-8, added to t.
void recipeText(Text &t, const Source &r) {
  std::string &out = t.out;
  std::string scratch, typeScratch;
  out += "MMMMM----- Recipe via Meal-Master (tm) v8.05";
  t.endLine();
  t.blankLine();
  out += "      Title: ";
  // A whole recipe's title, which an import takes for the name and, where the record cuts it, the title.
  const std::string_view titled = r.title.empty() ? r.name : r.title;
  const std::string_view name = t.cleaned(titled, scratch);
  out += first(name, kTitleWidth);
  t.endLine();
  if (name.empty()) t.note("name: empty, which an import skips");
  if (leadingBlank(titled)) t.note("name: leading blank");
  const std::string_view type = t.cleaned(r.type, typeScratch);
  if (leadingBlank(r.type)) t.note("type: leading blank");
  if (type.empty()) t.note("type: empty, which an import fills in");
  out += " Categories: ";
  out += categories(type);
  if (r.categories) {
    std::string cleanedCategory;
    for (std::size_t i = 0; i < r.categories->size(); ++i) {
      const std::string_view category = t.cleaned((*r.categories)[i], cleanedCategory);
      const std::string what = "category " + std::to_string(i + 2);
      if (category.find(',') != category.npos) t.note(what + ": comma, read back as two categories");
      if (trimmed(category).empty() || isNone(trimmed(category)))
        t.note(what + ": \"" + std::string(category) + "\", which an import drops");
      out += ", ";
      out += category;
    }
  }
  t.endLine();
  out += "      Yield: ";
  if (r.yield.empty()) {
    out += "1 recipe";
  } else {
    std::string yieldScratch;
    const std::string_view yield = t.cleaned(r.yield, yieldScratch);
    out += first(yield, kYieldWidth);
    if (width(yield) > kYieldWidth) t.note("yield cut to " + std::to_string(kYieldWidth) + " characters");
  }
  t.endLine();
  t.blankLine();

  // Without ingredients the directions follow two blank lines, so that none reads as a misaligned ingredient.
  bool afterHeading = false;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const Source::Line &line = r.lines[i];
    const bool heading = line.heading && trimmed(line.amount).empty() && !trimmed(line.ingredient).empty();
    if (heading)
      headingLine(t, i + 1, line.ingredient, afterHeading);
    else
      ingredientLines(t, i + 1, line.amount, line.ingredient);
    afterHeading = heading;
  }
  t.blankLine();

  bool any = false;
  std::size_t firstLineAt = std::string::npos;  // where the first line after the ingredients starts
  preparationText(t, r.preparation, r.crLf, any, firstLineAt);

  bool firstField = true;
  std::string field;
  for (std::size_t i = 0; i < std::size(kExtraFields); ++i) {
    const ExtraField &f = kExtraFields[i];
    const bool isType = f.member == &Recipe::type;
    const std::string_view value = isType ? type : t.cleaned(r.extras[i], scratch);
    // An untouched date mask holds nothing; Categories holds a type without a comma.
    if (value.empty() || (f.member == &Recipe::date && isEmptyDate(value)) ||
        (isType && value.find(',') == value.npos && !isNone(value)))
      continue;
    if (!isType && leadingBlank(r.extras[i])) {
      std::string what(f.label.substr(0, f.label.size() - 2));
      what[0] = static_cast<char>(what[0] | 0x20);
      t.note(what + ": leading blank");
    }
    if (firstField && any) t.blankLine();
    if (firstField && !any) firstLineAt = out.size();
    firstField = false;
    field.assign(f.label);
    field += value;
    directionLines(t, field);
  }
  if (t.notes && firstLineAt != std::string::npos) {
    const std::string_view rest = std::string_view(out).substr(firstLineAt);
    if (readsAsIngredient(rest.substr(0, rest.find(t.eol))))
      t.note(any ? "preparation line 1: read back as an ingredient"
                 : "first field read back as an ingredient");
  }
  t.blankLine();
  out += "MMMMM";
  t.endLine();
}

}  // namespace

std::string toText(const Recipe &recipe) {
  std::string out;
  Text t{out, "\n", false};
  recipeText(t, sourceOf(recipe));
  return out;
}

struct Writer::Impl {
  Sink sink;
  Encoding encoding;
  std::unordered_map<char32_t, char> bytes;  // single-byte encodings: the byte of each character above 0x7F

  bool holds(char32_t c) const { return encoding == Encoding::Utf8 || c < 0x80 || bytes.contains(c); }

  // UTF-8 text as the file's bytes, appended to `out`.
  void encode(std::string &out, std::string_view s) const {
    if (encoding == Encoding::Utf8) {
      out += s;
      return;
    }
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t ascii = storage::asciiRun(s.substr(i));
      out.append(s, i, ascii);
      i += ascii;
      if (i == s.size()) break;
      const auto it = bytes.find(nextUtf8(s, i));
      out += it == bytes.end() ? '?' : it->second;
    }
  }

  // Notes what of the field is not written as it is; false when there is any such thing.
  bool check(std::string_view field, std::string_view what, std::vector<std::string> &notes) const {
    const bool preparation = what == "preparation";
    if (isPlain(field, preparation)) return true;
    bool control = false;
    std::vector<char32_t> lacking;
    for (const char32_t c : decodeUtf8(field)) {
      if ((c == '\n' || c == '\r') && preparation) continue;
      if (isControl(c))
        control = true;
      else if (!holds(c) && std::ranges::find(lacking, c) == lacking.end())
        lacking.push_back(c);
    }
    if (control) notes.push_back("control character in the " + std::string(what) + " written as a blank");
    for (const char32_t c : lacking)
      notes.push_back(storage::codePointName(c) + " in the " + std::string(what) + " written as ?");
    return false;
  }
};

Writer::Writer(Sink sink, Encoding encoding) : impl_(new Impl{std::move(sink), encoding, {}}) {
  if (encoding != Encoding::Utf8) {
    if (encoding != Encoding::Cp437 && encoding != Encoding::Latin1) impl_->encoding = Encoding::Cp1252;
    const auto &table = codePage(impl_->encoding);
    for (int b = 0xFF; b >= 0x80; --b) impl_->bytes[table[b]] = static_cast<char>(b);
  }
  std::string first;
  impl_->encode(first,
                "Exported by Saffronel 1.0, encoding " + std::string(exportName(impl_->encoding)) + "\r\n");
  impl_->sink(first);
}

Writer::Writer(std::ostream &out, Encoding encoding)
    : Writer([&out](std::string_view b) { out.write(b.data(), static_cast<std::streamsize>(b.size())); },
             encoding) {}

Writer::~Writer() = default;

bool Writer::onlyBlanks(std::string_view note) {
  return note.ends_with(kBlanksAtWrap) && note.size() > kBlanksAtWrap.size() &&
         note.substr(0, note.size() - kBlanksAtWrap.size()).ends_with(": ");
}

std::string Writer::bytes(const Recipe &recipe, std::vector<std::string> &notes) const {
  std::string out;
  append(out, recipe, notes);
  return out;
}

void Writer::append(std::string &out, const Recipe &recipe, std::vector<std::string> &notes) const {
  std::string scratch;
  const std::string &title = recipe.title.empty() ? recipe.name : recipe.title;
  if (width(clean(title, scratch)) > kTitleWidth) notes.push_back("name cut to 60 characters");
  const std::pair<const std::string *, std::string_view> fields[] = {
      {&title, "name"},
      {&wholeCategory(recipe), "type"},
      {&recipe.yield, "yield"},
      {&recipe.source, "source"},
      {&recipe.date, "date"},
      {&recipe.ovenTemp, "oven temperature"},
      {&recipe.cookingType, "type of cooking"},
      {&recipe.prepTime, "preparation time"},
      {&recipe.cookTime, "time"},
      {&recipe.totalTime, "total time"},
      {&recipe.preparation, "preparation"},
  };
  bool plain = true;
  for (const auto &[field, what] : fields) plain &= impl_->check(*field, what, notes);
  for (const std::string &category : recipe.categories) plain &= impl_->check(category, "categories", notes);
  for (std::size_t i = 0; i < recipe.lines.size(); ++i) {
    const Line &line = recipe.lines[i];
    if (isPlain(line.amount) && isPlain(line.ingredient)) continue;
    plain = false;
    const std::string what = "line " + std::to_string(i + 1);
    impl_->check(line.amount, what, notes);
    impl_->check(line.ingredient, what, notes);
  }
  // Plain text, and UTF-8, are their own bytes.
  const bool direct = plain || impl_->encoding == Encoding::Utf8;
  std::string text;
  Text t{direct ? out : text, "\r\n", plain, &notes};
  t.blankLine();
  recipeText(t, sourceOf(recipe));
  if (!direct) impl_->encode(out, text);
}

// A plain record has no character to note and is the same in every encoding.
void Writer::append(std::string &out, const RecipeRecord &record, std::vector<std::string> &notes) const {
  const std::optional<Source> plain = plainSource(record);
  if (!plain) return append(out, fromRecord(record), notes);
  Text t{out, "\r\n", true, &notes};
  t.blankLine();
  recipeText(t, *plain);
}

void Writer::write(const Recipe &recipe, std::vector<std::string> &notes) {
  impl_->sink(bytes(recipe, notes));
}

void Writer::write(const Recipe &recipe) {
  std::vector<std::string> notes;
  write(recipe, notes);
}

}  // namespace exchange::mealmaster
