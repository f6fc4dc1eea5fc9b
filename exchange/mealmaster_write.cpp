// Writing recipes in the MealMaster form every recipe program reads back: a version 8 header, Title,
// Categories and Yield, the ingredients in their columns, the directions indented and wrapped, the end mark,
// CR LF line ends.

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <unordered_map>

#include "exchange/mealmaster.h"
#include "exchange/mealmaster_text.h"

namespace exchange::mealmaster {

namespace {

using namespace text;

constexpr std::size_t kTitleWidth = 60;
constexpr std::size_t kAmountWidth = 7;
constexpr std::size_t kTextWidth = 28;       // columns 12-39
constexpr std::size_t kDirectionWidth = 75;  // columns 3-77
constexpr std::size_t kMaxCategories = 5;

// Widths count characters: the bytes of UTF-8 text that start one.
std::size_t width(std::string_view s) {
  return static_cast<std::size_t>(std::ranges::count_if(s, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first n characters of s.
std::string_view first(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; i < s.size(); ++i)
    if ((s[i] & 0xC0) != 0x80 && n-- == 0) break;
  return s.substr(0, i);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Program text as it is written: control characters (a line break too) as blanks, malformed UTF-8 as
// U+FFFD, trimmed.
std::string clean(std::string_view utf8) {
  if (std::ranges::all_of(utf8, [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(trimmed(utf8));
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = nextUtf8(utf8, i);
    appendUtf8(out, isControl(c) ? U' ' : c);
  }
  return std::string(trimmed(out));
}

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

// Greedy wrap at blanks; a word longer than a line is cut. A word starting with ":" stays with the word
// before it, since a line starting with ":" starts a new line when read. A text that fits stays as it is.
std::vector<std::string> wrap(std::string_view s, std::size_t firstWidth, std::size_t lineWidth) {
  if (width(s) <= firstWidth) return {std::string(s)};
  std::vector<std::string_view> units;
  for (const std::string_view word : splitWords(s)) {
    if (word.starts_with(':') && !units.empty())
      units.back() = std::string_view(units.back().data(), word.data() + word.size() - units.back().data());
    else
      units.push_back(word);
  }
  std::vector<std::string> lines;
  std::string line;
  std::size_t lineChars = 0;
  for (std::string_view word : units) {
    std::size_t chars = width(word);
    for (;;) {
      const std::size_t room = lines.empty() ? firstWidth : lineWidth;
      if ((line.empty() ? chars : lineChars + 1 + chars) <= room) {
        if (!line.empty()) line += ' ', ++lineChars;
        line += word;
        lineChars += chars;
        break;
      }
      if (line.empty()) {  // a word longer than the line
        const std::string_view piece = first(word, room);
        lines.emplace_back(piece);
        word.remove_prefix(piece.size());
        chars -= room;
        if (word.empty()) break;
        continue;
      }
      lines.push_back(std::move(line));
      line.clear();
      lineChars = 0;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A line of the file: no blank at its end.
void endLine(std::string &out) {
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += '\n';
}

bool isDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// A number the amount columns hold: 2, 0.5, 1/2.
bool isPlainNumber(std::string_view s) {
  for (const char sep : {'.', '/'}) {
    const auto at = s.find(sep);
    if (at != s.npos) return isDigits(s.substr(0, at)) && isDigits(s.substr(at + 1));
  }
  return isDigits(s);
}

struct Columns {
  std::string amount, unit, text;
};

// The amount into its columns when the format holds it ("1 1/2 cups" is "1 1/2" and "c"), else in front
// of the text.
Columns columns(std::string_view amount, std::string_view ingredient) {
  // The columns hold ASCII: "1½" is "1 1/2".
  std::string ascii;
  for (std::size_t i = 0; i < amount.size(); ++i) {
    const std::string_view rest = amount.substr(i);
    const char *fraction = rest.starts_with("½")   ? "1/2"
                           : rest.starts_with("¼") ? "1/4"
                           : rest.starts_with("¾") ? "3/4"
                                                   : nullptr;
    if (!fraction) {
      ascii += amount[i];
      continue;
    }
    if (!ascii.empty() && ascii.back() >= '0' && ascii.back() <= '9') ascii += ' ';
    ascii += fraction;
    ++i;  // both bytes of the sign
  }
  const auto w = splitWords(ascii);
  std::size_t n = 0;
  if (w.size() >= 2 && isDigits(w[0]) && w[1].find('/') != w[1].npos && isPlainNumber(w[1]))
    n = 2;
  else if (!w.empty() && isPlainNumber(w[0]))
    n = 1;
  std::u32string_view unit;
  if (n > 0 && w.size() == n + 1) unit = unitCodeFor(decodeUtf8(w[n]));
  const std::size_t numberWidth = n == 0 ? 0 : w[n - 1].data() + w[n - 1].size() - w[0].data();
  if (n > 0 && (w.size() == n || !unit.empty()) && numberWidth <= kAmountWidth)
    return {std::string(w[0].data(), numberWidth), toUtf8(unit), std::string(ingredient)};
  std::string t(amount);
  if (!t.empty() && !ingredient.empty()) t += ' ';
  t += ingredient;
  return {{}, {}, t};
}

void ingredientLines(std::string &out, const Line &line) {
  const std::string amount = clean(line.amount), ingredient = clean(line.ingredient);
  if (amount.empty() && ingredient.empty()) return;
  const Columns c = columns(amount, ingredient);
  const auto pieces = c.text.empty() ? std::vector<std::string>{} : wrap(c.text, kTextWidth, kTextWidth - 1);
  out.append(kAmountWidth - c.amount.size(), ' ');
  out += c.amount;
  out += ' ';
  out += c.unit;
  out.append(3 - c.unit.size(), ' ');
  if (!pieces.empty()) out += pieces[0];
  endLine(out);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    out.append(11, ' ');
    out += '-';
    out += pieces[i];
    endLine(out);
  }
}

// Each line indented two blanks. In a paragraph of the preparation, a first line that would read back as
// one of the fields our export adds, or lose its own leading ":", gets the ":" that starts a new line.
void directionLines(std::string &out, std::string_view text, bool preparation) {
  auto lines = wrap(text, kDirectionWidth, kDirectionWidth);
  const bool mark = preparation && (lines[0].starts_with(':') || extraFieldOf(lines[0]));
  if (mark) lines = wrap(text, kDirectionWidth - 1, kDirectionWidth);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += i == 0 && mark ? "  :" : "  ";
    out += lines[i];
    endLine(out);
  }
}

bool isEmptyDate(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c == '_' || c == '/' || c == ' '; });
}

std::string categories(std::string_view type) {
  std::string out;
  for (std::size_t n = 0; n < kMaxCategories;) {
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

// The recipe in UTF-8 with LF line ends.
std::string recipeText(const Recipe &r) {
  std::string out = "MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n      Title: ";
  out.reserve(1024);
  out += first(clean(r.name), kTitleWidth);
  endLine(out);
  const std::string type = clean(r.type);
  out += " Categories: ";
  out += categories(type);
  endLine(out);
  out += "      Yield: 1 recipe\n\n";

  // Without ingredients the directions follow two blank lines, so that none reads as a misaligned ingredient.
  for (const Line &line : r.lines) ingredientLines(out, line);
  out += '\n';

  // Every line of the preparation is a paragraph of its own.
  bool any = false;
  for (std::string_view prep = r.preparation; !prep.empty();) {
    const auto brk = prep.find_first_of("\r\n");
    const std::string line = clean(prep.substr(0, brk));
    if (!line.empty()) {
      if (any) out += '\n';
      directionLines(out, line, true);
      any = true;
    }
    if (brk == prep.npos) break;
    prep.remove_prefix(brk + 1);
  }

  bool firstField = true;
  for (const ExtraField &f : kExtraFields) {
    const std::string value = f.member == &Recipe::type ? type : clean(r.*f.member);
    // An untouched date mask holds nothing; Categories holds a type without a comma.
    if (value.empty() || (f.member == &Recipe::date && isEmptyDate(value)) ||
        (f.member == &Recipe::type && value.find(',') == value.npos))
      continue;
    if (firstField && any) out += '\n';
    firstField = false;
    directionLines(out, std::string(f.label) + value, false);
  }
  out += "\nMMMMM\n";
  return out;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

std::string toText(const Recipe &recipe) {
  return recipeText(recipe);
}

struct Writer::Impl {
  Sink sink;
  Encoding encoding;
  std::unordered_map<char32_t, char> bytes;  // single-byte encodings: the byte of each character above 0x7F

  bool holds(char32_t c) const { return encoding == Encoding::Utf8 || c < 0x80 || bytes.contains(c); }

  // UTF-8 text with LF line ends into the file's bytes.
  void put(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    while (!s.empty()) {
      // A run that is written as it is: ASCII, or any UTF-8 in a UTF-8 file.
      std::size_t run = 0;
      while (run < s.size() && s[run] != '\n' && (encoding == Encoding::Utf8 || (s[run] & 0x80) == 0)) ++run;
      out.append(s.substr(0, run));
      s.remove_prefix(run);
      if (s.empty()) break;
      if (s[0] == '\n') {
        out += "\r\n";
        s.remove_prefix(1);
        continue;
      }
      std::size_t i = 0;
      const auto it = bytes.find(nextUtf8(s, i));
      out.push_back(it == bytes.end() ? '?' : it->second);
      s.remove_prefix(i);
    }
    sink(out);
  }

  void check(std::string_view field, std::string_view what, std::vector<std::string> &notes) const {
    const bool preparation = what == "preparation";
    if (std::ranges::all_of(field,
                            [&](char c) { return (c >= 0x20 && c < 0x7F) || (preparation && c == '\n'); }))
      return;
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
      notes.push_back(hex(c) + " in the " + std::string(what) + " written as ?");
  }
};

Writer::Writer(Sink sink, Encoding encoding) : impl_(new Impl{std::move(sink), encoding, {}}) {
  if (encoding != Encoding::Utf8) {
    if (encoding != Encoding::Cp437 && encoding != Encoding::Latin1) impl_->encoding = Encoding::Cp1252;
    const auto &table = codePage(impl_->encoding);
    for (int b = 0xFF; b >= 0x80; --b) impl_->bytes[table[b]] = static_cast<char>(b);
  }
  impl_->put("Exported by Saffronel 1.0, encoding " + std::string(exportName(impl_->encoding)) + '\n');
}

Writer::Writer(std::ostream &out, Encoding encoding)
    : Writer([&out](std::string_view b) { out.write(b.data(), static_cast<std::streamsize>(b.size())); },
             encoding) {}

Writer::~Writer() = default;

void Writer::write(const Recipe &recipe, std::vector<std::string> &notes) {
  if (width(clean(recipe.name)) > kTitleWidth) notes.push_back("name cut to 60 characters");
  const std::pair<const std::string *, std::string_view> fields[] = {
      {&recipe.name, "name"},
      {&recipe.type, "type"},
      {&recipe.date, "date"},
      {&recipe.ovenTemp, "oven temperature"},
      {&recipe.cookingType, "type of cooking"},
      {&recipe.prepTime, "preparation time"},
      {&recipe.cookTime, "time"},
      {&recipe.preparation, "preparation"},
  };
  for (const auto &[field, what] : fields) impl_->check(*field, what, notes);
  for (std::size_t i = 0; i < recipe.lines.size(); ++i) {
    const std::string what = "line " + std::to_string(i + 1);
    impl_->check(recipe.lines[i].amount, what, notes);
    impl_->check(recipe.lines[i].ingredient, what, notes);
  }
  impl_->put("\n" + recipeText(recipe));
}

void Writer::write(const Recipe &recipe) {
  std::vector<std::string> notes;
  write(recipe, notes);
}

}  // namespace exchange::mealmaster
