/*
 * Checks both directions of the conversion between a fixed-width RecipeRecord and a free-length
 * Recipe. The fromRecord tests fill a record and compare the text and ingredient lines that come
 * out. The toRecord tests start from a Recipe, then compare the stored bytes and the notes that
 * report what was lost. Notes go into a vector owned by the caller, so each case starts with its
 * own, and their wording and order are part of what is checked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/recipe.h"
#include "storage/ansi.h"

namespace exchange {
namespace {

using storage::RecipeRecord;
using F = RecipeRecord::Field;
using ::testing::ElementsAreArray;

// Takes a string rather than a char because "é" is two bytes in UTF-8. A count of zero or less
// gives an empty string.
std::string repeat(std::string_view s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}

// Only the right side is trimmed, so a leading blank in a field still counts in a comparison.
std::string trimmedRaw(std::string_view raw) {
  return std::string(storage::trimRight(raw));
}

TEST(FromRecord, GivesTheTextWithoutPaddingAndTheLinesUpToTheLastUsedOne) {
  RecipeRecord r;
  r.set(F::Name, "Crème brûlée");
  r.set(F::Date, "12/03/93");
  r.set(F::Type, " Dessert");  // a leading blank is kept
  r.set(F::OvenTemp, "300");
  r.set(F::CookingType, "Bake");
  r.set(F::PrepTime, "20 min");
  r.set(F::CookTime, "1 hour");
  // Blanks before a line break and the breaks at the end are text, not padding, so they must come
  // back.
  r.set(F::Preparation, "Whisk.\nBake  \n\n");
  r.setAmount(0, "2 cups");
  r.setIngredient(0, "cream");
  r.setIngredient(3, "sugar");  // lines 2 and 3 blank, line 4 without an amount
  r.setAmount(5, "   ");        // blank again: not part of the recipe

  const Recipe recipe = fromRecord(r);
  EXPECT_EQ(recipe.name, "Crème brûlée");
  EXPECT_EQ(recipe.date, "12/03/93");
  EXPECT_EQ(recipe.type, " Dessert");
  EXPECT_EQ(recipe.ovenTemp, "300");
  EXPECT_EQ(recipe.cookingType, "Bake");
  EXPECT_EQ(recipe.prepTime, "20 min");
  EXPECT_EQ(recipe.cookTime, "1 hour");
  EXPECT_EQ(recipe.preparation, "Whisk.\nBake  \n\n");
  // The last used line is the fourth, so four lines come back: the two blank ones between keep
  // their place, while the blank sixth is dropped.
  EXPECT_THAT(recipe.lines, ElementsAreArray<Line>({{"2 cups", "cream"}, {"", ""}, {"", ""}, {"", "sugar"}}));
}

TEST(FromRecord, ShowsLoneCarriageReturnsAndLineFeedsAsTheyAre) {
  RecipeRecord r;
  const std::string stored = "a\rb\r\nc\nd\r\r\ne\r";
  // The bytes go straight into the record. The seven fields before this one take 35 + 10 + 20 + 10
  // + 20 + 10 + 20 = 125 bytes.
  std::copy(stored.begin(), stored.end(), r.bytes.begin() + 125);  // the preparation
  // Only a CR directly followed by LF becomes one line break, so "\r\r\n" gives a lone CR and then
  // a break.
  EXPECT_EQ(fromRecord(r).preparation, "a\rb\nc\nd\r\ne\r");
}

// Equality also demands that the list of lines is empty, not 21 blank lines.
TEST(FromRecord, AnEmptyRecordIsAnEmptyRecipe) {
  EXPECT_EQ(fromRecord(RecipeRecord{}), Recipe{});
}

struct CutCase {
  const char *what;
  std::function<void(Recipe &)> change;
  std::vector<std::string> notes;
  F field;
  std::string stored;  // the field as stored, padding removed
};

const std::string kEmoji = "\xF0\x9F\x8C\xB6";  // U+1F336

// Losses are counted in stored bytes, after conversion to the code page and with each line break
// as CR LF. 199 + 4 + 198 makes 401 bytes, one over the 400 of the preparation. With 399 letters
// before a break, only its CR would fit, so the pair goes too: 2 + 4 for "more" is 6 bytes. A
// replaced character is noted only if its "?" survives the cut.
const CutCase kCutCases[] = {
    {"name",
     [](Recipe &r) { r.name = std::string(46, 'n'); },
     {"name cut by 11 bytes"},
     F::Name,
     std::string(35, 'n')},
    {"date", [](Recipe &r) { r.date = "12/03/1993"; }, {}, F::Date, "12/03/1993"},
    {"date over", [](Recipe &r) { r.date = "12/03/19933"; }, {"date cut by 1 byte"}, F::Date, "12/03/1993"},
    {"type",
     [](Recipe &r) { r.type = std::string(25, 't'); },
     {"type cut by 5 bytes"},
     F::Type,
     std::string(20, 't')},
    {"oven temperature",
     [](Recipe &r) { r.ovenTemp = "350 to 375 F"; },
     {"oven temperature cut by 2 bytes"},
     F::OvenTemp,
     "350 to 375"},
    {"type of cooking",
     [](Recipe &r) { r.cookingType = std::string(21, 'c'); },
     {"type of cooking cut by 1 byte"},
     F::CookingType,
     std::string(20, 'c')},
    {"preparation time",
     [](Recipe &r) { r.prepTime = std::string(12, 'p'); },
     {"preparation time cut by 2 bytes"},
     F::PrepTime,
     std::string(10, 'p')},
    {"time",
     [](Recipe &r) { r.cookTime = std::string(30, 'k'); },
     {"time cut by 10 bytes"},
     F::CookTime,
     std::string(20, 'k')},
    {"accented letters count one byte each",
     [](Recipe &r) { r.name = repeat("é", 36); },
     {"name cut by 1 byte"},
     F::Name,
     std::string(35, '\xE9')},
    {"preparation, each line break two bytes",
     [](Recipe &r) { r.preparation = std::string(199, 'x') + std::string(2, '\n') + std::string(198, 'y'); },
     {"preparation cut by 1 byte"},
     F::Preparation,
     std::string(199, 'x') + "\r\n\r\n" + std::string(197, 'y')},
    {"preparation cut before a line break, not inside it",
     [](Recipe &r) { r.preparation = std::string(399, 'x') + "\nmore"; },
     {"preparation cut by 6 bytes"},
     F::Preparation,
     std::string(399, 'x')},
    {"trailing blanks are not a loss",
     [](Recipe &r) { r.name = std::string(35, 'n') + "    "; },
     {},
     F::Name,
     std::string(35, 'n')},
    {"a character outside the code page",
     [](Recipe &r) { r.preparation = "Add chili " + kEmoji + "."; },
     {"U+1F336 in the preparation stored as ?"},
     F::Preparation,
     "Add chili ?."},
    {"several of them, one note",
     [](Recipe &r) { r.name = "\xE2\x84\x96 1 " + kEmoji + kEmoji; },
     {"U+2116 and 2 more characters in the name stored as ?"},
     F::Name,
     "? 1 ??"},
    {"one lost with the cut is only cut",
     [](Recipe &r) { r.name = std::string(35, 'n') + kEmoji; },
     {"name cut by 1 byte"},
     F::Name,
     std::string(35, 'n')},
    {"malformed text",
     [](Recipe &r) { r.type = "Soup\xC3("; },
     {"malformed UTF-8 in the type stored as ?"},
     F::Type,
     "Soup?("},
};

TEST(ToRecord, CutsEachFieldAtItsWidthAndNotesTheLoss) {
  for (const CutCase &c : kCutCases) {
    SCOPED_TRACE(c.what);
    // A fresh recipe leaves the other fields empty, so any note comes from the changed field.
    Recipe recipe;
    c.change(recipe);
    std::vector<std::string> notes;
    const RecipeRecord r = toRecord(recipe, notes);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(trimmedRaw(r.raw(c.field)), c.stored);
  }
}

TEST(ToRecord, CutsAmountsAndIngredientsNamingTheirLine) {
  Recipe recipe;
  recipe.lines = {{"1", "salt"}, {"1 1/2 teaspoons", "freshly ground black pepper"}};
  std::vector<std::string> notes;
  const RecipeRecord r = toRecord(recipe, notes);
  // Lines are numbered from 1 in notes but from 0 in the accessors. The amount has 15 bytes for 10
  // places, the ingredient 27 for 20.
  EXPECT_EQ(notes, (std::vector<std::string>{"amount of line 2 cut by 5 bytes",
                                             "ingredient of line 2 cut by 7 bytes"}));
  // A cut value fills its width, so it is compared without trimming; "salt" below is padded.
  EXPECT_EQ(r.rawAmount(1), "1 1/2 teas");
  EXPECT_EQ(r.rawIngredient(1), "freshly ground black");
  EXPECT_EQ(trimmedRaw(r.rawIngredient(0)), "salt");
}

// Blank lines count as dropped only when a used one follows: in the last case "2", a blank and
// "milk" make three, and the final blank is ignored.
TEST(ToRecord, KeepsTwentyOneLinesAndCountsTheDroppedOnesUpToTheLastUsed) {
  struct Case {
    std::vector<Line> extra;  // after 21 used lines
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {{}, {}},
      {{{"", "egg"}}, {"1 line dropped"}},
      {{{"", ""}, {" ", "  "}}, {}},
      {{{"2", ""}, {"", ""}, {"", "milk"}, {"", ""}}, {"3 lines dropped"}},
  };
  for (const Case &c : cases) {
    Recipe recipe;
    for (int i = 0; i < RecipeRecord::kLines; ++i) recipe.lines.push_back({std::to_string(i), "item"});
    recipe.lines.insert(recipe.lines.end(), c.extra.begin(), c.extra.end());
    std::vector<std::string> notes;
    const RecipeRecord r = toRecord(recipe, notes);
    EXPECT_EQ(notes, c.notes);
    // The amounts run from "0" to "20", so this shows that the last line that fits is still the
    // original one.
    EXPECT_EQ(trimmedRaw(r.rawAmount(20)), "20");
  }
}

TEST(ToRecord, StoresLineBreaksAsTheRecipeNamesThem) {
  Recipe recipe;
  recipe.preparation = "a\nb\rc\r\nd";  // "\r\n" is a lone CR and then a line break
  std::vector<std::string> notes;
  const RecipeRecord r = toRecord(recipe, notes);
  // Each "\n" gains a CR whatever precedes it, so "\r\n" becomes "\r\r\n", which fromRecord turns
  // back into the same text.
  EXPECT_EQ(trimmedRaw(r.raw(F::Preparation)), "a\r\nb\rc\r\r\nd");
  EXPECT_TRUE(notes.empty());
}

TEST(ToRecord, AddsToTheNotesItIsGiven) {
  Recipe recipe;
  recipe.name = std::string(36, 'n');
  recipe.date = std::string(11, 'd');
  std::vector<std::string> notes = {"earlier"};
  toRecord(recipe, notes);
  // The earlier note stays first, and the new ones follow in field order.
  EXPECT_EQ(notes, (std::vector<std::string>{"earlier", "name cut by 1 byte", "date cut by 1 byte"}));
}

}  // namespace
}  // namespace exchange
