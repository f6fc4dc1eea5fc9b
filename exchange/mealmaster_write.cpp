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

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Program text as code points, control characters (a line break too) as blanks, trimmed.
std::u32string clean(std::string_view utf8) {
  std::u32string s = decodeUtf8(utf8);
  for (char32_t &c : s)
    if (isControl(c)) c = ' ';
  return std::u32string(trim(s));
}

std::vector<std::u32string_view> words(std::u32string_view s) {
  std::vector<std::u32string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Greedy wrap at blanks; a word longer than a line is cut.
std::vector<std::u32string> wrap(std::u32string_view s, std::size_t firstWidth, std::size_t width) {
  std::vector<std::u32string> lines;
  std::u32string line;
  for (std::u32string_view word : words(s)) {
    for (;;) {
      const std::size_t room = lines.empty() ? firstWidth : width;
      const std::size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (need <= room) {
        if (!line.empty()) line += U' ';
        line += word;
        break;
      }
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        continue;
      }
      line = word.substr(0, room);
      word.remove_prefix(room);
      lines.push_back(std::move(line));
      line.clear();
      if (word.empty()) break;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool isDigits(std::u32string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char32_t c) { return c >= '0' && c <= '9'; });
}

// A number the amount columns hold: 2, 0.5, 1/2.
bool isPlainNumber(std::u32string_view s) {
  for (const char32_t sep : {U'.', U'/'}) {
    const auto at = s.find(sep);
    if (at != s.npos) return isDigits(s.substr(0, at)) && isDigits(s.substr(at + 1));
  }
  return isDigits(s);
}

struct Columns {
  std::u32string amount, unit, text;
};

// The amount into its columns when the format holds it ("1 1/2 cups" is "1 1/2" and "c"), else in front
// of the text.
Columns columns(std::u32string_view amount, std::u32string_view ingredient) {
  // The columns hold ASCII: "1½" is "1 1/2".
  std::u32string ascii;
  for (const char32_t c : amount) {
    const std::u32string_view fraction = c == U'½' ? U"1/2" : c == U'¼' ? U"1/4" : c == U'¾' ? U"3/4" : U"";
    if (fraction.empty()) {
      ascii += c;
      continue;
    }
    if (!ascii.empty() && ascii.back() >= '0' && ascii.back() <= '9') ascii += U' ';
    ascii += fraction;
  }
  const auto w = words(ascii);
  std::size_t n = 0;
  if (w.size() >= 2 && isDigits(w[0]) && w[1].find('/') != w[1].npos && isPlainNumber(w[1]))
    n = 2;
  else if (!w.empty() && isPlainNumber(w[0]))
    n = 1;
  std::u32string_view unit;
  if (n > 0 && w.size() == n + 1) unit = unitCodeFor(w[n]);
  const std::size_t numberWidth = n == 0 ? 0 : w[n - 1].end() - w[0].begin();
  if (n > 0 && (w.size() == n || !unit.empty()) && numberWidth <= kAmountWidth)
    return {std::u32string(w[0].begin(), w[n - 1].end()), std::u32string(unit), std::u32string(ingredient)};
  std::u32string t(amount);
  if (!t.empty() && !ingredient.empty()) t += U' ';
  t += ingredient;
  return {{}, {}, t};
}

void ingredientLines(std::u32string &out, const Line &line) {
  const std::u32string amount = clean(line.amount), ingredient = clean(line.ingredient);
  if (amount.empty() && ingredient.empty()) return;
  const Columns c = columns(amount, ingredient);
  const auto pieces = wrap(c.text, kTextWidth, kTextWidth - 1);
  std::u32string first(kAmountWidth - std::min(kAmountWidth, c.amount.size()), U' ');
  first += c.amount + U' ' + c.unit + std::u32string(2 - c.unit.size(), U' ') + U' ';
  if (!pieces.empty()) first += pieces[0];
  out += first + U'\n';
  for (std::size_t i = 1; i < pieces.size(); ++i) out += std::u32string(11, U' ') + U'-' + pieces[i] + U'\n';
}

// A text that fits stays as it is; a longer one is wrapped at blanks.
void directionLines(std::u32string &out, std::u32string_view text, std::u32string_view indent = U"  ") {
  if (text.size() <= kDirectionWidth) {
    out += std::u32string(indent) + std::u32string(text) + U'\n';
    return;
  }
  for (const auto &line : wrap(text, kDirectionWidth, kDirectionWidth)) {
    out += std::u32string(indent) + line + U'\n';
    indent = U"  ";
  }
}

bool isEmptyDate(std::u32string_view s) {
  return std::ranges::all_of(s, [](char32_t c) { return c == '_' || c == '/' || c == ' '; });
}

std::vector<std::u32string> categories(std::u32string_view type) {
  std::vector<std::u32string> out;
  while (out.size() < kMaxCategories) {
    const auto comma = type.find(',');
    const auto item = trim(type.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    if (comma == type.npos) break;
    type.remove_prefix(comma + 1);
  }
  return out;
}

std::u32string recipeText(const Recipe &r) {
  std::u32string out = U"MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n";
  out += U"      Title: " + clean(r.name).substr(0, kTitleWidth) + U'\n';
  const std::u32string type = clean(r.type);
  std::u32string cats;
  for (const auto &c : categories(type)) cats += (cats.empty() ? U"" : U", ") + c;
  out += U" Categories: " + cats + U'\n';
  out += U"      Yield: 1 recipe\n\n";

  // Without ingredients the directions follow two blank lines, so that none reads as a misaligned ingredient.
  for (const Line &line : r.lines) ingredientLines(out, line);
  out += U'\n';

  // Every line of the preparation is a paragraph of its own.
  bool any = false;
  for (std::string_view prep = r.preparation; !prep.empty();) {
    const auto brk = prep.find_first_of("\r\n");
    const std::u32string line = clean(prep.substr(0, brk));
    if (!line.empty()) {
      if (any) out += U'\n';
      // A line that would read back as one of the fields below starts with the ":" of a new line instead.
      directionLines(out, line, extraFieldOf(toUtf8(line)) ? U":" : U"  ");
      any = true;
    }
    if (brk == prep.npos) break;
    prep.remove_prefix(brk + 1);
  }

  bool first = true;
  for (const ExtraField &f : kExtraFields) {
    std::u32string value = clean(r.*f.member);
    // An untouched date mask holds nothing; Categories holds a type without a comma.
    if ((f.member == &Recipe::date && isEmptyDate(value)) ||
        (f.member == &Recipe::type && value.find(',') == value.npos))
      continue;
    if (value.empty()) continue;
    if (first && any) out += U'\n';
    first = false;
    directionLines(out, decodeUtf8(f.label) + value);
  }
  out += U"\nMMMMM\n";
  // No line ends in a blank (a title cut at 60 characters, an empty field).
  std::u32string trimmed;
  trimmed.reserve(out.size());
  for (const char32_t c : out) {
    if (c == '\n')
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    trimmed.push_back(c);
  }
  return trimmed;
}

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

std::string toText(const Recipe &recipe) {
  return toUtf8(recipeText(recipe));
}

struct Writer::Impl {
  Sink sink;
  Encoding encoding;
  std::unordered_map<char32_t, char> bytes;  // single-byte encodings: the byte of each character above 0x7F

  bool holds(char32_t c) const { return encoding == Encoding::Utf8 || c < 0x80 || bytes.contains(c); }

  void put(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (const char32_t c : s) {
      if (c == '\n')
        out += "\r\n";
      else if (encoding == Encoding::Utf8)
        appendUtf8(out, c);
      else if (c < 0x80)
        out.push_back(static_cast<char>(c));
      else if (const auto it = bytes.find(c); it != bytes.end())
        out.push_back(it->second);
      else
        out.push_back('?');
    }
    sink(out);
  }

  void check(std::string_view field, std::string_view what, std::vector<std::string> &notes) const {
    bool control = false;
    std::vector<char32_t> lacking;
    for (const char32_t c : decodeUtf8(field)) {
      if ((c == '\n' || c == '\r') && what == "preparation") continue;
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
  impl_->put(U"Exported by Saffronel 1.0, encoding " + decodeUtf8(exportName(impl_->encoding)) + U'\n');
}

Writer::Writer(std::ostream &out, Encoding encoding)
    : Writer([&out](std::string_view b) { out.write(b.data(), static_cast<std::streamsize>(b.size())); },
             encoding) {}

Writer::~Writer() = default;

void Writer::write(const Recipe &recipe, std::vector<std::string> &notes) {
  if (decodeUtf8(recipe.name).size() > kTitleWidth) notes.push_back("name cut to 60 characters");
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
  impl_->put(U"\n" + recipeText(recipe));
}

void Writer::write(const Recipe &recipe) {
  std::vector<std::string> notes;
  write(recipe, notes);
}

}  // namespace exchange::mealmaster
