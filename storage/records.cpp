/*
 * Maps each recipe field or ingredient line to a byte range in a fixed layout and converts between
 * those bytes and UTF-8 text. Reads and writes of a recipe first get their range from span or
 * lineSpan, which throw std::out_of_range before a byte changes; reads then take a view of the
 * bytes and writes go through store. Preparation alone also passes through toCrLf on the way in
 * and fromCrLf on the way out. The raw views point into the record, so they show later writes and
 * must not outlive it.
 */
#include "storage/records.h"

#include <algorithm>
#include <stdexcept>

#include "storage/ansi.h"

namespace storage {

static_assert(sizeof(RecipeRecord) == RecipeRecord::kSize, "records are read straight into arrays of them");
static_assert(sizeof(IngredientRecord) == IngredientRecord::kSize,
              "records are read straight into arrays of them");

namespace {

struct Span {
  std::size_t offset;
  std::size_t width;
};

// Preparation ends at 125 + 400 = 525, where the ingredient names start, and the amounts follow at
// 525 + 21 * 20 = 945. The asserts carry this on to the record's end, 945 + 21 * 10 = 1155, so a
// changed width or line count stops the build until the offsets agree.
constexpr std::size_t kIngredientsAt = 525;
constexpr std::size_t kAmountsAt = 945;
static_assert(kAmountsAt + RecipeRecord::kLines * RecipeRecord::kAmountWidth == RecipeRecord::kSize);
static_assert(kIngredientsAt + RecipeRecord::kLines * RecipeRecord::kIngredientWidth == kAmountsAt);

Span span(RecipeRecord::Field f) {
  using F = RecipeRecord::Field;
  switch (f) {
    case F::Name:
      return {0, RecipeRecord::kNameWidth};
    case F::Date:
      return {35, 10};
    case F::Type:
      return {45, 20};
    case F::OvenTemp:
      return {65, 10};
    case F::CookingType:
      return {75, 20};
    case F::PrepTime:
      return {95, 10};
    case F::CookTime:
      return {105, 20};
    case F::Preparation:
      return {125, 400};
  }
  // Reached only by a value cast to Field that is none of its enumerators.
  throw std::out_of_range("no such recipe field");
}

Span lineSpan(int i, std::size_t base, std::size_t width) {
  if (i < 0 || i >= RecipeRecord::kLines) throw std::out_of_range("ingredient line outside 0..20");
  return {base + static_cast<std::size_t>(i) * width, width};
}

// Encodes first, so a text that cannot be stored leaves the field as it was.
void store(char *field, std::size_t width, std::string_view utf8) {
  const std::string ansi = toAnsi(utf8);
  // The cut counts Windows-1252 bytes, one to a character, so it cannot split a character as a cut
  // in the UTF-8 could.
  const std::size_t n = std::min(ansi.size(), width);
  std::copy_n(ansi.data(), n, field);
  // Also clears what a longer earlier text left in the field.
  std::fill(field + n, field + width, ' ');
}

// The program's "\n" is CR LF on disk; an existing CR LF stays one line break.
std::string toCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The CR of an existing pair is dropped because its LF brings a new one: "a\r\nb\n" becomes
    // "a\r\nb\r\n". A CR without an LF after it is copied.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (s[i] == '\n') out += '\r';
    out += s[i];
  }
  return out;
}

std::string fromCrLf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each round copies up to a CR LF and resumes at the LF, which so begins the next piece:
  // "a\r\nb" gives "a", then "\nb".
  for (std::size_t at = 0;;) {
    const std::size_t cr = s.find("\r\n", at);
    out.append(s.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at));
    if (cr == std::string_view::npos) return out;
    at = cr + 1;  // the LF stays
  }
}

}  // namespace

RecipeRecord::RecipeRecord() {
  bytes.fill(' ');
}

std::size_t RecipeRecord::width(Field f) {
  return span(f).width;
}

std::size_t RecipeRecord::storedSize(Field f, std::string_view utf8) {
  // "a\nb" counts as 4 bytes in Preparation and as 3 in another field.
  return toAnsi(f == Field::Preparation ? toCrLf(utf8) : std::string(utf8)).size();
}

std::string_view RecipeRecord::raw(Field f) const {
  const Span s = span(f);
  return {bytes.data() + s.offset, s.width};
}

std::string RecipeRecord::get(Field f) const {
  const std::string text = fromAnsi(raw(f));
  return f == Field::Preparation ? fromCrLf(text) : text;
}

std::string RecipeRecord::text(Field f) const {
  std::string text = fromAnsi(trimRight(raw(f)));
  if (f == Field::Preparation) return fromCrLf(text);
  return text;
}

void RecipeRecord::set(Field f, std::string_view utf8) {
  const Span s = span(f);
  if (f == Field::Preparation)
    store(bytes.data() + s.offset, s.width, toCrLf(utf8));
  else
    store(bytes.data() + s.offset, s.width, utf8);
}

std::string_view RecipeRecord::rawAmount(int i) const {
  const Span s = lineSpan(i, kAmountsAt, kAmountWidth);
  return {bytes.data() + s.offset, s.width};
}

std::string_view RecipeRecord::rawIngredient(int i) const {
  const Span s = lineSpan(i, kIngredientsAt, kIngredientWidth);
  return {bytes.data() + s.offset, s.width};
}

bool RecipeRecord::lineIsBlank(int i) const {
  return trimRight(rawAmount(i)).empty() && trimRight(rawIngredient(i)).empty();
}

// The amounts lie end to end, and so do the ingredient names: the line of the last byte that is not a blank
// in either.
int RecipeRecord::lastLine() const {
  const auto last = [&](std::size_t at, std::size_t width) {
    const std::size_t used = trimRight({bytes.data() + at, kLines * width}).size();
    return used == 0 ? -1 : static_cast<int>((used - 1) / width);
  };
  return std::max(last(kAmountsAt, kAmountWidth), last(kIngredientsAt, kIngredientWidth));
}

std::string RecipeRecord::amount(int i) const {
  return fromAnsi(rawAmount(i));
}
std::string RecipeRecord::ingredient(int i) const {
  return fromAnsi(rawIngredient(i));
}

void RecipeRecord::setAmount(int i, std::string_view utf8) {
  const Span s = lineSpan(i, kAmountsAt, kAmountWidth);
  store(bytes.data() + s.offset, s.width, utf8);
}

void RecipeRecord::setIngredient(int i, std::string_view utf8) {
  const Span s = lineSpan(i, kIngredientsAt, kIngredientWidth);
  store(bytes.data() + s.offset, s.width, utf8);
}

IngredientRecord::IngredientRecord() {
  bytes.fill(' ');
}

std::string_view IngredientRecord::rawName() const {
  return {bytes.data(), kNameWidth};
}
std::string_view IngredientRecord::rawFlag() const {
  return {bytes.data() + kNameWidth, 2};
}
std::string IngredientRecord::name() const {
  return fromAnsi(rawName());
}
std::string IngredientRecord::flag() const {
  return fromAnsi(rawFlag());
}
void IngredientRecord::setName(std::string_view utf8) {
  store(bytes.data(), kNameWidth, utf8);
}
void IngredientRecord::setFlag(std::string_view utf8) {
  // A one-character flag such as "N" gets a space as its second byte.
  store(bytes.data() + kNameWidth, 2, utf8);
}

}  // namespace storage
