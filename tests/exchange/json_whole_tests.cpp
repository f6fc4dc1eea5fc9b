// What a whole recipe adds to the JSON format: "title", "yield", "source" and "categories", written only
// when the recipe has them, and every line when the caller keeps them all.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "exchange/json.h"

namespace exchange {
namespace {

// `notes`: what was left out of the record; `ignored`: the unknown fields.
std::vector<Recipe> readAll(const std::string &document, JsonLines lines,
                            std::vector<std::string> *notes = nullptr, std::vector<std::string> *ignored = nullptr) {
  std::istringstream in(document);
  std::vector<Recipe> out;
  readJson(
      in,
      [&](JsonRecipe &&r) {
        out.push_back(std::move(r.recipe));
        if (notes) *notes = r.notes;
        if (ignored) *ignored = r.ignored;
      },
      lines);
  return out;
}

TEST(JsonWholeRecipe, WritesWhatTheRecordHasNoFieldForAfterTheLines) {
  Recipe r;
  r.name = "Bread";
  r.title = "Bread \"of the house\"";
  r.yield = "2 loaves";
  r.source = "breads.mmf:12";
  r.categories = {"Breads", "Baking"};
  std::string text;
  JsonWriter::appendRecipe(text, r);
  EXPECT_EQ(text, R"(    {
      "name": "Bread",
      "date": "",
      "type": "",
      "ovenTemp": "",
      "cookingType": "",
      "prepTime": "",
      "cookTime": "",
      "preparation": "",
      "lines": [],
      "title": "Bread \"of the house\"",
      "yield": "2 loaves",
      "source": "breads.mmf:12",
      "categories": ["Breads", "Baking"]
    })");
  EXPECT_EQ(readJsonRecipe(text), r);
}

TEST(JsonWholeRecipe, KeepsEveryLineOnlyWhenAsked) {
  std::string lines;
  for (int i = 1; i <= 30; ++i)
    lines +=
        std::string(i > 1 ? "," : "") + R"({"amount": "1", "ingredient": "item )" + std::to_string(i) + "\"}";
  const std::string document = R"({"recipes": [{"name": "Many", "lines": [)" + lines + "]}]}";
  std::vector<std::string> notes;
  EXPECT_EQ(readAll(document, JsonLines::UpToRecord, &notes).at(0).lines.size(), 21u);
  EXPECT_EQ(notes, std::vector<std::string>{"9 lines dropped"});
  EXPECT_EQ(readAll(document, JsonLines::All, &notes).at(0).lines.size(), 30u);
  EXPECT_TRUE(notes.empty());
}

TEST(JsonWholeRecipe, MembersOfAnotherShapeAreIgnoredAsFilesFromElsewhereMayHoldThem) {
  const std::pair<const char *, const char *> cases[] = {
      {R"({"recipes": [{"name": "A", "categories": "Soup"}]})", "unknown field \"categories\" ignored"},
      {R"({"recipes": [{"name": "A", "categories": [{"x": 1}]}]})", "unknown field \"categories\" ignored"},
      {R"({"recipes": [{"name": "A", "yield": 4}]})", "unknown field \"yield\" ignored"},
      {R"({"recipes": [{"name": "A", "title": {"en": "A"}}]})", "unknown field \"title\" ignored"},
      {R"({"recipes": [{"name": "A", "source": ["a", "b"]}]})", "unknown field \"source\" ignored"},
  };
  for (const auto &[document, note] : cases) {
    SCOPED_TRACE(document);
    std::vector<std::string> notes, ignored;
    const auto recipes = readAll(document, JsonLines::UpToRecord, &notes, &ignored);
    ASSERT_EQ(recipes.size(), 1u);
    Recipe a;
    a.name = "A";
    EXPECT_EQ(recipes[0], a);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(ignored, std::vector<std::string>{note});
  }
}

TEST(JsonWholeRecipe, OneRecipeObjectIsReadAloneOrRefused) {
  EXPECT_EQ(readJsonRecipe(R"({"name": "Soup", "extra": 1})").name, "Soup");
  for (const char *text : {"", "[]", R"({"name": "A"}, {"name": "B"})", R"({"name": "A")"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(readJsonRecipe(text), JsonError);
  }
}

}  // namespace
}  // namespace exchange
