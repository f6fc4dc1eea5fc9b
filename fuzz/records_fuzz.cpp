// Record decoding, Windows-1252 text and the comparison rule on arbitrary bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/records.h"

using storage::IngredientRecord;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;

namespace {

constexpr Field kFields[] = {Field::Name,        Field::Date,     Field::Type,     Field::OvenTemp,
                             Field::CookingType, Field::PrepTime, Field::CookTime, Field::Preparation};

// Stored text whose every CR is followed by LF and every LF follows a CR: the program's line breaks.
bool onlyCrLfBreaks(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  }
  return true;
}

void checkRecipe(const RecipeRecord &r) {
  for (const Field f : kFields) {
    const std::string text = r.get(f);
    CHECK(fuzzcheck::isUtf8(text));
    RecipeRecord copy = r;
    copy.set(f, text);
    // Stored bytes survive being shown and stored again, except line breaks that are not CR LF.
    if (f != Field::Preparation || onlyCrLfBreaks(r.raw(f))) CHECK(copy.bytes == r.bytes);
    CHECK(copy.raw(f).size() == r.raw(f).size());
  }
  for (int i = 0; i < RecipeRecord::kLines; ++i) {
    RecipeRecord copy = r;
    copy.setAmount(i, r.amount(i));
    copy.setIngredient(i, r.ingredient(i));
    CHECK(copy.bytes == r.bytes);
  }
}

void checkIngredient(const IngredientRecord &r) {
  IngredientRecord copy;
  copy.setName(r.name());
  copy.setFlag(r.flag());
  CHECK(copy.bytes == r.bytes);
}

// The comparison rule three ways: on program text, with a prepared key on stored bytes, and in a block.
void checkComparison(const std::string &wanted, const std::string &storedA, const std::string &storedB) {
  const std::string a = storage::fromAnsi(storedA), b = storage::fromAnsi(storedB);
  CHECK(storage::sameText(a, b) == storage::sameText(b, a));
  CHECK(storage::sameText(a, a + "   "));
  // Upper-casing each stored byte keeps the text the same by the rule.
  std::string upper = storedA;
  for (char &c : upper) c = static_cast<char>(storage::ansiUpper(static_cast<unsigned char>(c)));
  CHECK(storage::sameText(a, storage::fromAnsi(upper)));
  for (unsigned char c : upper) CHECK(storage::ansiUpper(c) == c);

  const storage::TextKey key(wanted);
  CHECK(key.matches(storedA) == storage::sameText(wanted, a));
  CHECK(key.matches(storedB) == storage::sameText(wanted, b));

  // Fields of one width side by side, as a scan sees them; findIn must agree with matches.
  const std::size_t width = std::max<std::size_t>(1, storedB.size() % 24 + 1);
  const std::size_t stride = width + storedA.size() % 3;
  const std::size_t count = storedB.size() / stride;
  std::size_t expected = count;
  for (std::size_t i = 0; i < count; ++i)
    if (key.matches(std::string_view(storedB).substr(i * stride, width))) {
      expected = i;
      break;
    }
  CHECK(key.findIn(storedB.data(), count, stride, width) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string wanted = in.ConsumeRandomLengthString(48);
  const std::string storedA = in.ConsumeRandomLengthString(48);
  const std::string rest = in.ConsumeRemainingBytesAsString();

  // Decoding is total and encoding gives the bytes back.
  const std::string text = storage::fromAnsi(rest);
  CHECK(fuzzcheck::isUtf8(text));
  CHECK(storage::toAnsi(text) == rest);
  // Encoding program text either works or names a character.
  try {
    const std::string stored = storage::toAnsi(wanted);
    CHECK(storage::fromAnsi(stored) == wanted);
  } catch (const storage::UnmappableText &) {
  }

  RecipeRecord recipe;
  std::copy_n(rest.begin(), std::min(rest.size(), RecipeRecord::kSize), recipe.bytes.begin());
  checkRecipe(recipe);
  IngredientRecord ingredient;
  std::copy_n(rest.begin(), std::min(rest.size(), IngredientRecord::kSize), ingredient.bytes.begin());
  checkIngredient(ingredient);

  checkComparison(wanted, storedA, rest);
  return 0;
}
