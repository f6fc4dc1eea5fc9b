/*
 * Pins down the byte layout of the records in memory; no file is involved. A setter turns UTF-8
 * into one byte a character, cuts it at the field's width and fills the rest with spaces. The
 * getters turn the bytes back into UTF-8 with the padding kept, while the raw ones return them as
 * stored. Text that cannot be converted throws and leaves the record as it was, so a caller can
 * catch the error and go on using it.
 */
#include "storage/records.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/error.h"

namespace storage {
namespace {

using F = RecipeRecord::Field;

std::string spaces(std::size_t n) {
  return std::string(n, ' ');
}

TEST(RecipeRecord, StartsAllSpaces) {
  const RecipeRecord r;
  EXPECT_EQ(std::string(r.bytes.data(), r.bytes.size()), spaces(1155));
}

TEST(RecipeRecord, FieldsLieAtTheirOffsets) {
  struct Case {
    F field;
    std::size_t offset, width;
  };
  // Each field starts where the one before it ends, and the last ends at 125 + 400 = 525, where
  // the ingredient names begin.
  const Case cases[] = {
      {F::Name, 0, 35},         {F::Date, 35, 10},     {F::Type, 45, 20},      {F::OvenTemp, 65, 10},
      {F::CookingType, 75, 20}, {F::PrepTime, 95, 10}, {F::CookTime, 105, 20}, {F::Preparation, 125, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    RecipeRecord r;
    const std::string full(c.width + 5, 'x');  // longer than the field: must be cut at its width
    r.set(c.field, full);
    const std::string bytes(r.bytes.data(), r.bytes.size());
    // Comparing the whole record, not just the field, also catches text that spills into a
    // neighbour.
    EXPECT_EQ(bytes, spaces(c.offset) + std::string(c.width, 'x') + spaces(1155 - c.offset - c.width));
    EXPECT_EQ(r.raw(c.field), std::string(c.width, 'x'));
    EXPECT_EQ(RecipeRecord::width(c.field), c.width);
  }
}

TEST(RecipeRecord, IngredientLinesLieAtTheirOffsets) {
  // The first, second and last line: the second shows the stride, and the last has to end exactly
  // at the end of its area.
  for (int i : {0, 1, 20}) {
    SCOPED_TRACE(i);
    RecipeRecord r;
    r.setIngredient(i, std::string(25, 'i'));
    r.setAmount(i, std::string(12, 'a'));
    std::string want = spaces(1155);
    want.replace(525 + 20 * i, 20, 20, 'i');
    want.replace(945 + 10 * i, 10, 10, 'a');
    EXPECT_EQ(std::string(r.bytes.data(), r.bytes.size()), want);
  }
  RecipeRecord r;
  // Lines are numbered 0 to 20. Unlike text that is too long, which is cut, a wrong line number
  // throws.
  EXPECT_THROW(r.setIngredient(21, "x"), std::out_of_range);
  EXPECT_THROW(r.amount(-1), std::out_of_range);
}

TEST(RecipeRecord, ThreeLinesFillTheFirstEntriesAndLeaveTheRestBlank) {
  RecipeRecord r;
  const char *amounts[] = {"2 cups", "1 tsp", "3"};
  const char *names[] = {"Flour", "Salt", "Eggs"};
  for (int i = 0; i < 3; ++i) {
    r.setAmount(i, amounts[i]);
    r.setIngredient(i, names[i]);
  }
  for (int i = 0; i < RecipeRecord::kLines; ++i) {
    SCOPED_TRACE(i);
    const std::string amount = i < 3 ? amounts[i] : "", name = i < 3 ? names[i] : "";
    EXPECT_EQ(r.rawAmount(i), amount + spaces(10 - amount.size()));
    EXPECT_EQ(r.rawIngredient(i), name + spaces(20 - name.size()));
    // For plain ASCII the converted text equals the stored bytes, so both getters give the same
    // result.
    EXPECT_EQ(r.ingredient(i), name + spaces(20 - name.size()));
  }
  EXPECT_EQ(std::string(r.bytes.data(), 525), spaces(525));  // the fields before the lines are untouched
}

// The last line is the last one with an amount or a name, whichever comes later, to the field's last byte.
TEST(RecipeRecord, TheLastLineIsTheLastThatIsNotBlank) {
  const struct {
    int amountLine, nameLine;  // -1: none
    std::string amount, name;
    int last;
  } cases[] = {
      {-1, -1, "", "", -1},
      {0, -1, "1", "", 0},
      {-1, 0, "", "Salt", 0},
      {5, 3, "2 c", "Flour", 5},
      {3, 5, "2 c", "Flour", 5},
      {-1, 2, "", std::string(20, 'x'), 2},
      {9, -1, std::string(9, ' ') + "x", "", 9},
      {20, 20, std::string(10, 'x'), std::string(20, 'y'), 20},
      {-1, 20, "", std::string(19, ' ') + "y", 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.amountLine * 100 + c.nameLine);
    RecipeRecord r;
    if (c.amountLine >= 0) r.setAmount(c.amountLine, c.amount);
    if (c.nameLine >= 0) r.setIngredient(c.nameLine, c.name);
    EXPECT_EQ(r.lastLine(), c.last);
  }
}

TEST(RecipeRecord, TextIsPaddedAndCut) {
  RecipeRecord r;
  r.set(F::Name, "Soup");
  EXPECT_EQ(r.get(F::Name), "Soup" + spaces(31));
  const std::string forty = "Forty characters of a recipe name, yes!!";
  // Makes sure that exactly 5 characters are cut at 35, should the text ever be edited.
  ASSERT_EQ(forty.size(), 40u);
  r.set(F::Name, forty);
  EXPECT_EQ(r.get(F::Name), forty.substr(0, 35));
  r.set(F::Name, "Pie");  // a shorter text clears the rest of the field
  EXPECT_EQ(r.get(F::Name), "Pie" + spaces(32));
}

TEST(RecipeRecord, AccentedTextIsOneByteACharacter) {
  RecipeRecord r;
  r.set(F::Name, "Crème brûlée");
  // The literal is split because the final "e" is a hex digit and would otherwise be read as part
  // of \xE9.
  EXPECT_EQ(r.raw(F::Name).substr(0, 12),
            "Cr\xE8me br\xFBl\xE9"
            "e");
  // The padding is counted in characters: 35 - 12 = 23, although the name takes 15 bytes in UTF-8.
  EXPECT_EQ(r.get(F::Name), "Crème brûlée" + spaces(23));
  std::string accents, twenty;
  for (int i = 0; i < 25; ++i) accents += "é";  // 50 bytes of UTF-8, 25 characters
  for (int i = 0; i < 20; ++i) twenty += "é";
  r.set(F::Type, accents);
  EXPECT_EQ(r.get(F::Type), twenty);  // cut at 20 characters, not at 20 UTF-8 bytes
}

TEST(RecipeRecord, PreparationLineBreaksAreCrLfOnDisk) {
  RecipeRecord r;
  r.set(F::Preparation, "Mix.\nBake.\r\nServe.");
  // Both kinds of break are stored as one CR LF; the existing "\r\n" gets no second "\r". The text
  // takes 4 + 2 + 5 + 2 + 6 = 19 bytes, so the 20th is padding.
  EXPECT_EQ(r.raw(F::Preparation).substr(0, 20), std::string("Mix.\r\nBake.\r\nServe. "));
  EXPECT_EQ(r.get(F::Preparation), "Mix.\nBake.\nServe." + spaces(400 - 19));
  // The break counts two bytes toward the 400.
  r.set(F::Preparation, std::string(398, 'a') + "\nb");
  // 398 + 2 fills all 400 bytes, so the "b" is cut off.
  EXPECT_EQ(r.raw(F::Preparation), std::string(398, 'a') + "\r\n");
  // Other fields keep a "\n" as it is.
  r.set(F::Type, "a\nb");
  EXPECT_EQ(r.raw(F::Type).substr(0, 3), "a\nb");
}

// What a text takes in the file before it is cut: one byte a character, a line break of the preparation two.
TEST(RecipeRecord, StoredSizeCountsBytesAsWritten) {
  // 5 + 2 + 6 + 2 = 15: an accented letter counts once, and either kind of break counts two.
  EXPECT_EQ(RecipeRecord::storedSize(F::Preparation, "Crème\nbrûlée\r\n"), 15u);
  EXPECT_EQ(RecipeRecord::storedSize(F::Type, "a\nb"), 3u);
  // The result may exceed the field's 400 bytes, which is how a caller can tell that text would be
  // lost.
  EXPECT_EQ(RecipeRecord::storedSize(F::Preparation, std::string(500, 'a')), 500u);
  EXPECT_THROW(RecipeRecord::storedSize(F::Preparation, "Stir\nĀ"), UnmappableText);
}

TEST(RecipeRecord, UnmappableTextLeavesTheFieldUnchanged) {
  RecipeRecord r;
  r.set(F::Name, "Old name");
  r.setIngredient(3, "flour");
  const auto before = r.bytes;
  try {
    // The first nine characters could be stored; none of them may reach the field before the last
    // one fails.
    r.set(F::Name, "New name \U0001F370");
    ADD_FAILURE() << "no exception";
  } catch (const UnmappableText &e) {
    EXPECT_EQ(e.character(), U'\U0001F370');
  }
  EXPECT_THROW(r.set(F::Preparation, "Stir\nĀ"), UnmappableText);
  EXPECT_THROW(r.setIngredient(3, "Ā flour"), UnmappableText);
  EXPECT_THROW(r.setAmount(0, "½ Ā"), UnmappableText);
  EXPECT_EQ(r.bytes, before);
}

TEST(IngredientRecord, BytesOfNameAndFlag) {
  IngredientRecord r;
  r.setName("Salt");
  r.setFlag("N");
  // The record is 22 bytes: 20 for the name, then 2 for the flag.
  EXPECT_EQ(std::string(r.bytes.data(), r.bytes.size()), "Salt" + spaces(16) + "N ");
  EXPECT_EQ(r.name(), "Salt" + spaces(16));
  EXPECT_EQ(r.flag(), "N ");
  r.setName("A name longer than twenty");
  r.setFlag("YES");
  // Both texts are cut, the name after 20 characters and the flag after 2, with nothing between
  // them.
  EXPECT_EQ(std::string(r.bytes.data(), r.bytes.size()), "A name longer than tYE");
  EXPECT_THROW(r.setName("Ā"), UnmappableText);
  // The failed call has left the earlier name in place.
  EXPECT_EQ(r.rawName(), "A name longer than t");
}

}  // namespace
}  // namespace storage
