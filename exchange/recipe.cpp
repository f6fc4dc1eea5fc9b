#include "exchange/recipe.h"

#include <algorithm>
#include <cstdio>

#include "storage/ansi.h"
#include "storage/error.h"

namespace exchange {

namespace {

using Field = storage::RecipeRecord::Field;
using storage::RecipeRecord;

struct FieldInfo {
  Field field;
  std::string Recipe::*text;
  const char *what;  // as a note names it
};

constexpr FieldInfo kFields[] = {
    {Field::Name, &Recipe::name, "name"},
    {Field::Date, &Recipe::date, "date"},
    {Field::Type, &Recipe::type, "type"},
    {Field::OvenTemp, &Recipe::ovenTemp, "oven temperature"},
    {Field::CookingType, &Recipe::cookingType, "type of cooking"},
    {Field::PrepTime, &Recipe::prepTime, "preparation time"},
    {Field::CookTime, &Recipe::cookTime, "time"},
    {Field::Preparation, &Recipe::preparation, "preparation"},
};

// A stored field without its padding, decoded to UTF-8.
std::string decodedField(std::string_view stored) {
  return storage::fromAnsi(storage::trimRight(stored));
}

// One character of UTF-8 text, or one malformed sequence: a byte and the continuation bytes after it.
std::size_t charLength(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  while (n < 4 && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return static_cast<unsigned char>(s[i]) < 0x80 ? 1 : n;
}

std::string describe(std::string_view character, char32_t code) {
  if (!storage::isUtf8(character)) return "malformed UTF-8";
  return storage::codePointName(code);
}

// What a note names: a field, or a part of ingredient line `line` (counted from 1).
struct Named {
  const char *what;
  std::size_t line = 0;
  std::string text() const { return line ? what + std::string(" of line ") + std::to_string(line) : what; }
};

// The Windows-1252 bytes for the text, each character the code page cannot hold as "?". The first such
// character within the first `width` bytes is noted, with how many more there are.
std::string encode(std::string_view utf8, const Named &what, std::size_t width,
                   std::vector<std::string> &notes) {
  try {
    return storage::toAnsi(utf8);
  } catch (const storage::UnmappableText &) {
  }
  std::string out, first;
  std::size_t replaced = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = charLength(utf8, i);
    const std::string_view character = utf8.substr(i, n);
    try {
      out += storage::toAnsi(character);
    } catch (const storage::UnmappableText &e) {
      if (out.size() < width && replaced++ == 0) first = describe(character, e.character());
      out += '?';
    }
    i += n;
  }
  if (replaced == 1)
    notes.push_back(first + " in the " + what.text() + " stored as ?");
  else if (replaced > 1)
    notes.push_back(first + " and " + std::to_string(replaced - 1) + " more characters in the " +
                    what.text() + " stored as ?");
  return out;
}

std::string plural(std::size_t n, const char *one) {
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

// Stores the text in a field of the record (`field`, as raw() or rawAmount() give it), noting what does not
// fit: encoded, cut at the width and filled with blanks. A preparation comes with its line breaks as CR LF
// already, so its bytes go in as they are.
void fit(RecipeRecord &record, std::string_view field, const std::string &text, const Named &what,
         std::vector<std::string> &notes) {
  const std::size_t width = field.size();
  std::string_view bytes = storage::trimRight(text);
  std::string encoded;  // ASCII is its own encoding
  if (storage::asciiRun(bytes) < bytes.size()) bytes = encoded = encode(bytes, what, width, notes);
  std::size_t keep = bytes.size();
  if (keep > width) {
    keep = width;
    if (bytes[keep - 1] == '\r' && bytes[keep] == '\n') --keep;  // never half a line break
    notes.push_back(what.text() + " cut by " + plural(bytes.size() - keep, "byte"));
  }
  char *const at = record.bytes.data() + (field.data() - record.bytes.data());
  std::copy_n(bytes.data(), keep, at);
  std::fill(at + keep, at + width, ' ');
}

// The record's line breaks: "\n" is CR LF and a lone "\r" stays a lone CR.
std::string toCrLf(const std::string &s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t at = 0, lf; at < s.size(); at = lf + 1) {
    lf = std::min(s.find('\n', at), s.size());
    out.append(s, at, lf - at);
    if (lf < s.size()) out += "\r\n";
  }
  return out;
}

}  // namespace

bool isBlankLine(const Line &line) {
  return storage::trimRight(line.amount).empty() && storage::trimRight(line.ingredient).empty();
}

Recipe fromRecord(const RecipeRecord &record) {
  Recipe recipe;
  for (const FieldInfo &f : kFields) recipe.*f.text = record.text(f.field);
  const int last = record.lastLine();
  recipe.lines.reserve(static_cast<std::size_t>(last + 1));
  for (int i = 0; i <= last; ++i)
    recipe.lines.push_back({decodedField(record.rawAmount(i)), decodedField(record.rawIngredient(i))});
  return recipe;
}

RecipeRecord toRecord(const Recipe &recipe, std::vector<std::string> &notes) {
  RecipeRecord record;
  for (const FieldInfo &f : kFields) {
    const std::string &text = recipe.*f.text;
    fit(record, record.raw(f.field), f.field == Field::Preparation ? toCrLf(text) : text, {f.what}, notes);
  }
  const std::size_t kept = std::min<std::size_t>(recipe.lines.size(), RecipeRecord::kLines);
  for (std::size_t i = 0; i < kept; ++i) {
    const int n = static_cast<int>(i);
    const Line &line = recipe.lines[i];
    if (!line.amount.empty()) fit(record, record.rawAmount(n), line.amount, {"amount", i + 1}, notes);
    if (!line.ingredient.empty())
      fit(record, record.rawIngredient(n), line.ingredient, {"ingredient", i + 1}, notes);
  }
  std::size_t end = recipe.lines.size();
  while (end > kept && isBlankLine(recipe.lines[end - 1])) --end;
  if (end > kept) notes.push_back(plural(end - kept, "line") + " dropped");
  return record;
}

}  // namespace exchange
