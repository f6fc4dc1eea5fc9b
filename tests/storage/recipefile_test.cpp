/*
 * Checks the recipe-file functions on real files in a temporary directory, comparing what they
 * return, or the raw bytes on disk, with records built in memory. Records lie back to back with no
 * header and are numbered from 1, so record r starts at byte (r - 1) * 1155 and the count follows
 * from the file size. Every call takes the file by name, so a test can write the bytes directly,
 * call a function and read them back. A test layer can refuse memory mapping, which sends the same
 * call down its other reading path.
 */
#include "storage/recipefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using F = RecipeRecord::Field;
using testsupport::readBytes;
using testsupport::recipe;
using testsupport::TempDir;
using testsupport::writeBytes;
using testsupport::writeRecipes;

// The length is passed explicitly because a record is padded with spaces and has no terminating
// zero.
std::string bytesOf(const RecipeRecord &r) {
  return std::string(r.bytes.data(), r.bytes.size());
}

TEST(RecipeFile, MissingOrEmptyFileHasNoRecipes) {
  TempDir dir;
  EXPECT_EQ(recipeCount(dir.file("RECIPE.SFN")), 0u);  // creates it
  EXPECT_EQ(fs::file_size(dir / "RECIPE.SFN"), 0u);
  EXPECT_FALSE(findRecipe(dir.file("RECIPE.SFN"), "").has_value());
  int visits = 0;
  // The comma expression counts the visit and still returns false, which tells the scan to go on.
  scanRecipes(dir.file("RECIPE.SFN"), [&](std::uint32_t, const RecipeRecord &) { return ++visits, false; });
  EXPECT_EQ(visits, 0);
  // Numbers start at 1, so in an empty file even the first record is out of range.
  EXPECT_THROW(readRecipe(dir.file("RECIPE.SFN"), 1), std::out_of_range);
}

TEST(RecipeFile, AppendWritesTheExactBytes) {
  TempDir dir;
  RecipeRecord r;
  r.set(F::Name, "Apple Pie");
  r.set(F::Date, "01/02/95");
  r.set(F::Preparation, "Peel.\nBake.");
  r.setAmount(0, "2 cups");
  r.setIngredient(0, "Flour");
  EXPECT_EQ(appendRecipe(dir.file("RECIPE.SFN"), r), 1u);
  // Bytes not set are spaces, and each replacement is as long as the text it covers, so the size
  // stays 1155. Names begin at 525 (21 lines of 20 bytes) and amounts at 945 (21 lines of 10),
  // which ends the record at 945 + 210 = 1155.
  std::string want(1155, ' ');
  want.replace(0, 9, "Apple Pie");
  want.replace(35, 8, "01/02/95");
  want.replace(125, 12, "Peel.\r\nBake.");
  want.replace(525, 5, "Flour");
  want.replace(945, 6, "2 cups");
  EXPECT_EQ(readBytes(dir / "RECIPE.SFN"), want);

  EXPECT_EQ(appendRecipe(dir.file("RECIPE.SFN"), recipe("Soup")), 2u);
  EXPECT_EQ(readBytes(dir / "RECIPE.SFN"), want + bytesOf(recipe("Soup")));
  EXPECT_EQ(recipeCount(dir.file("RECIPE.SFN")), 2u);
  // Reading keeps the padding but turns the stored CR LF back into one "\n": 12 of the 400 bytes
  // are text, which leaves 388 spaces.
  EXPECT_EQ(readRecipe(dir.file("RECIPE.SFN"), 1).get(F::Preparation),
            "Peel.\nBake." + std::string(388, ' '));
}

TEST(RecipeFile, AppendAfterAPartialRecord) {
  TempDir dir;
  writeRecipes(dir / "RECIPE.SFN", {recipe("A"), recipe("B"), recipe("C")});
  // The file is now 3465 + 100 = 3565 bytes, and 3565 / 1155 rounds down to 3 records. The append
  // has to start at 3465, over the partial record, or the new one would lie off its boundary.
  writeBytes(dir / "RECIPE.SFN", readBytes(dir / "RECIPE.SFN") + std::string(100, 'x'));
  EXPECT_EQ(recipeCount(dir.file("RECIPE.SFN")), 3u);
  EXPECT_EQ(appendRecipe(dir.file("RECIPE.SFN"), recipe("D")), 4u);
  const std::string bytes = readBytes(dir / "RECIPE.SFN");
  // A wrong size must end the test here, because substr throws when its start lies past the end.
  ASSERT_EQ(bytes.size(), 4620u);
  EXPECT_EQ(bytes.substr(3465), bytesOf(recipe("D")));
}

TEST(RecipeFile, FindReturnsTheLowestMatchingRecord) {
  TempDir dir;
  writeRecipes(dir / "RECIPE.SFN", {recipe("Bread"), recipe(" Apple Pie"), recipe("APPLE PIE"),
                                    recipe("apple pie"), recipe("Crème")});
  struct Case {
    const char *name;
    std::uint32_t number;  // 0: none
  };
  // Letter case and trailing spaces do not matter, but leading spaces do: "apple pie" skips record
  // 2 and takes 3 before 4. The whole name must match, so "Brea" does not find "Bread". A
  // character that no record can store gives no match, not an exception.
  const Case cases[] = {
      {"apple pie", 3}, {"Apple Pie   ", 3}, {" apple pie", 2}, {"CRÈME", 5},
      {"Bread", 1},     {"Brea", 0},         {"Ā", 0},
  };
  for (const Case &c : cases) {
    const auto found = findRecipe(dir.file("RECIPE.SFN"), c.name);
    if (c.number == 0) {
      EXPECT_FALSE(found.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->number, c.number) << c.name;
    EXPECT_EQ(bytesOf(found->record), bytesOf(readRecipe(dir.file("RECIPE.SFN"), c.number)));
  }
}

// Found in place in the mapped file, or block by block where the file cannot be mapped.
TEST(RecipeFile, FindLooksBeyondTheFirstBlock) {
  TempDir dir;
  std::vector<RecipeRecord> many(1000, recipe("Filler"));
  // Index 998 is record 999, which starts at byte 998 * 1155 = 1152690, far behind the first
  // block.
  many[998] = recipe("Needle");
  many[998].set(RecipeRecord::Field::Type, "Sewing");
  writeRecipes(dir / "RECIPE.SFN", many);
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped);
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    if (!mapped) layer.refuseMaps();
    const auto found = findRecipe(dir.file("RECIPE.SFN"), "needle");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->number, 999u);
    EXPECT_EQ(found->record.get(RecipeRecord::Field::Type), many[998].get(RecipeRecord::Field::Type));
    // No name matches, so this search has to run through the whole file before it can answer.
    EXPECT_FALSE(findRecipe(dir.file("RECIPE.SFN"), "thread"));
  }
}

TEST(RecipeFile, ScanVisitsInOrderAndStopsEarly) {
  TempDir dir;
  std::vector<RecipeRecord> many;
  for (int i = 1; i <= 600; ++i) many.push_back(recipe("R" + std::to_string(i)));
  writeRecipes(dir / "RECIPE.SFN", many);
  std::uint32_t expected = 1;
  scanRecipes(dir.file("RECIPE.SFN"), [&](std::uint32_t r, const RecipeRecord &rec) {
    EXPECT_EQ(r, expected);
    EXPECT_EQ(rec.get(F::Name), bytesOf(recipe("R" + std::to_string(r))).substr(0, 35));
    ++expected;
    return false;
  });
  // The callback can only check the records it is given; the final 601 proves that all 600 came.
  EXPECT_EQ(expected, 601u);
  std::vector<std::uint32_t> seen;
  scanRecipes(dir.file("RECIPE.SFN"), [&](std::uint32_t r, const RecipeRecord &) {
    seen.push_back(r);
    // True stops the scan after this record, so record 3 is still visited and record 4 is not.
    return r == 3;
  });
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3}));
}

// In place in the mapped file, or read into memory where the file cannot be mapped: every whole record in
// order, the partial one at the end left out; nothing for an empty file.
TEST(RecipeFile, AllRecipesAtOnceAreTheWholeRecordsInOrder) {
  TempDir dir;
  std::vector<RecipeRecord> many;
  for (int i = 1; i <= 600; ++i) many.push_back(recipe("R" + std::to_string(i)));
  // Viewing the vector as one run of bytes works only while a record has no padding, that is,
  // while its sizeof equals kSize.
  std::string bytes(reinterpret_cast<const char *>(many.data()), many.size() * RecipeRecord::kSize);
  writeBytes(dir / "RECIPE.SFN", bytes + "partial");
  writeBytes(dir / "EMPTY.SFN", "");
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped);
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    if (!mapped) layer.refuseMaps();
    std::string seen;
    withAllRecipes(dir.file("RECIPE.SFN"), [&](std::span<const RecipeRecord> all) {
      // The bytes are copied inside the callback, so the comparison below does not depend on how
      // long the span stays valid.
      seen.assign(reinterpret_cast<const char *>(all.data()), all.size_bytes());
    });
    EXPECT_EQ(seen, bytes);
    // Starts at 1 so that a 0 proves the callback ran with an empty span; had it not run, the 1
    // would remain.
    std::size_t emptyCount = 1;
    withAllRecipes(dir.file("EMPTY.SFN"),
                   [&](std::span<const RecipeRecord> all) { emptyCount = all.size(); });
    EXPECT_EQ(emptyCount, 0u);
  }
}

TEST(RecipeFile, RewriteChangesOnlyThatRecord) {
  TempDir dir;
  writeRecipes(dir / "RECIPE.SFN", {recipe("A"), recipe("B"), recipe("C"), recipe("D"), recipe("E")});
  const std::string before = readBytes(dir / "RECIPE.SFN");
  RecipeRecord changed = recipe("B changed");
  changed.set(F::Preparation, "Now\nwith steps");
  rewriteRecipe(dir.file("RECIPE.SFN"), 2, changed);
  const std::string after = readBytes(dir / "RECIPE.SFN");
  ASSERT_EQ(after.size(), before.size());
  std::string want = before;
  // Record 2 covers bytes 1155 to 2309; everything before and after must be as it was.
  want.replace(1155, 1155, bytesOf(changed));
  EXPECT_EQ(after, want);

  // These are the numbers on either side of 1 to 5. Number 6 would be the next to append, but a
  // rewrite does not extend the file.
  for (std::uint32_t r : {0u, 6u})
    EXPECT_THROW(rewriteRecipe(dir.file("RECIPE.SFN"), r, changed), std::out_of_range);
  EXPECT_EQ(readBytes(dir / "RECIPE.SFN"), want);
}

TEST(RecipeFile, NamesDifferingInCaseAreOneFile) {
  TempDir dir;
  writeRecipes(dir / "RECIPE.SFN", {recipe("A")});
  EXPECT_EQ(appendRecipe(dir.file("recipe.sfn"), recipe("B")), 2u);
  EXPECT_EQ(recipeCount(dir.file("Recipe.Sfn")), 2u);
  // A file system that ignores case would find RECIPE.SFN here, so the test needs one that tells
  // case apart.
  EXPECT_FALSE(fs::exists(dir / "recipe.sfn"));
  EXPECT_EQ(readBytes(dir / "RECIPE.SFN").size(), 2u * 1155);
}

}  // namespace
}  // namespace storage
