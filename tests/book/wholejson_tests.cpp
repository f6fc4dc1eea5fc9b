// Whole recipes as generated data: long fields, many lines, characters Windows-1252 lacks, titles, yields,
// categories and sources. Each is kept whole through its row's JSON, a JSON backup and the book; a recipe
// its record holds is its record alone, byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "exchange/json/json.h"
#include "tests/book/bookfixture.h"

namespace booktest {
namespace {

struct Generator {
  std::mt19937 random{20261225};

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

  // UTF-8 text of about `size` bytes: ASCII, Windows-1252 letters, Greek and Cyrillic, CJK, emoji,
  // line breaks where allowed; no blank at either end, as a recipe holds its text.
  std::string text(std::size_t size, bool breaks) {
    static const char *const pieces[] = {"a", "Z", "7", " ",  "\"",   "\\", "é", "ß", "€", "œ",
                                         "α", "Ж", "№", "漢", "🌶", "\t", "½", "'", "{", "\x7f"};
    std::string s;
    while (s.size() < size) {
      const int p = pick(0, breaks ? 21 : 19);
      s += p == 20 ? "\n" : p == 21 ? "\r" : pieces[p];
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
      s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
    return s.empty() ? "x" : s;
  }

  exchange::Recipe whole(int k) {
    exchange::Recipe r;
    r.name = k % 3 ? text(pick(1, 34), false) : text(pick(36, 120), false);
    r.date = text(pick(0, 12), false);
    r.type = "Type " + std::to_string(k % 7);  // how the finder lists it: always what the record holds
    r.ovenTemp = text(pick(0, 30), false);
    r.cookingType = text(pick(0, 30), false);
    r.prepTime = text(pick(0, 30), false);
    r.cookTime = text(pick(0, 30), false);
    r.preparation = text(pick(0, 4000), true);
    const int lines = pick(0, 60);
    for (int i = 0; i < lines; ++i) {
      if (pick(0, 5) == 0 && i + 1 < lines) {
        r.lines.push_back({});  // blank lines between used ones
        continue;
      }
      r.lines.push_back({text(pick(1, 40), false), text(pick(1, 100), false)});
    }
    if (pick(0, 2) == 0) r.title = text(pick(36, 200), false);
    if (pick(0, 1) == 0) r.yield = text(pick(1, 30), false);
    for (int i = pick(0, 4); i > 0; --i) r.categories.push_back(text(pick(1, 30), false));
    if (pick(0, 1) == 0) r.source = "archive " + std::to_string(k) + ".mmf:" + std::to_string(pick(1, 9999));
    return r;
  }

  // A recipe its record holds: Windows-1252 text within each width, at most 21 lines.
  exchange::Recipe fitting(int k) {
    static const char *const pieces[] = {"a", "Z", "7", " ", "é", "ß", "€", "\"", "\\"};
    const auto small = [&](std::size_t bytes) {
      std::string s;
      for (std::size_t n = pick(0, static_cast<int>(bytes)); n > 0; --n) s += pieces[pick(0, 8)];
      // Multi-byte pieces take one byte each in the record; cut whole pieces to the width.
      while (!s.empty() && (s.back() == ' ' ||
                            storage::RecipeRecord::storedSize(storage::RecipeRecord::Field::Name, s) > bytes))
        s.pop_back();
      while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0xC0) s.pop_back();
      return s;
    };
    exchange::Recipe r;
    r.name = "Fits " + std::to_string(k) + small(20);
    r.date = small(8);
    r.type = small(20);
    r.preparation = small(380);
    for (int i = pick(0, 21); i > 0; --i) r.lines.push_back({"x" + small(9), "y" + small(19)});
    return r;
  }
};

TEST_F(BookTest, GeneratedWholeRecipesComeBackWhole) {
  Generator g;
  std::vector<exchange::Recipe> made;
  std::vector<book::Entry> entries;
  for (int k = 0; k < 300; ++k) {
    made.push_back(g.whole(k));
    entries.push_back(prepared(made.back()));
  }
  int cut = 0;
  for (std::size_t k = 0; k < made.size(); ++k) {
    SCOPED_TRACE(k);
    const book::Entry &e = entries[k];
    cut += e.needsRow();
    // What the record lists it by, and nothing else, differs from what was made.
    exchange::Recipe expected = made[k];
    expected.name = exchange::fromRecord(e.record).name;
    if (expected.title.empty() && expected.name != made[k].name) expected.title = made[k].name;
    EXPECT_EQ(e.recipe, expected);
    if (e.needsRow()) {
      EXPECT_EQ(exchange::readJsonRecipe(e.whole), e.recipe);
    }
  }
  EXPECT_GT(cut, 250) << "the generator is meant to make recipes their records cut";

  // A JSON backup of them reads back the same, every line kept.
  std::stringstream backup;
  exchange::JsonWriter writer(backup);
  for (const auto &e : entries) writer.write(e.recipe);
  writer.finish();
  std::size_t i = 0;
  exchange::readJson(
      backup,
      [&](exchange::JsonRecipe &&r) {
        ASSERT_LT(i, entries.size());
        EXPECT_EQ(r.recipe, entries[i].recipe) << "recipe " << i;
        EXPECT_TRUE(r.notes.empty());
        ++i;
      },
      exchange::JsonLines::All);
  EXPECT_EQ(i, entries.size());

  // Through the book.
  std::vector<const book::Entry *> pointers;
  std::string records;
  for (const auto &e : entries) {
    pointers.push_back(&e);
    records += bytesOf(e.record);
  }
  book::appendAll(file, pointers, ingredients, {});
  EXPECT_EQ(testsupport::readBytes(file.host), records);
  const auto all = readAll();
  ASSERT_EQ(all.size(), entries.size());
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k].recipe, entries[k].recipe) << k;
}

TEST_F(BookTest, RecipesTheirRecordsHoldAreTheRecordsByteForByte) {
  Generator g;
  std::string records;
  std::vector<exchange::Recipe> made;
  for (int k = 0; k < 300; ++k) {
    made.push_back(g.fitting(k));
    const book::Entry e = prepared(made.back());
    ASSERT_FALSE(e.needsRow()) << k;
    EXPECT_EQ(e.recipe, made.back());
    std::string json;
    exchange::JsonWriter::appendRecipe(json, e.recipe);
    for (const char *key : {"\"title\"", "\"yield\"", "\"categories\"", "\"source\""})
      EXPECT_EQ(json.find(key), std::string::npos) << key;
    book::append(file, e);
    records += bytesOf(e.record);
  }
  EXPECT_EQ(testsupport::readBytes(file.host), records);
  EXPECT_FALSE(std::filesystem::exists(storePath()));
  const auto all = readAll();
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k].recipe, made[k]) << k;
}

}  // namespace
}  // namespace booktest
