// What a whole recipe adds to the JSON format: "title", "yield", "source" and "categories", written only
// when the recipe has them, and every line when the caller keeps them all.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/json/json.h"

namespace exchange {
namespace {

// `notes`: what was left out of the record; `ignored`: the unknown fields.
std::vector<Recipe> readAll(const std::string &document, JsonLines lines,
                            std::vector<std::string> *notes = nullptr, std::vector<std::string> *ignored = nullptr) {
  std::istringstream in(document);
  std::vector<Recipe> out;
  // Notes and ignored fields are replaced at each recipe, so after several the last one's remain,
  // and with none the caller's vectors are left as they were.
  readJson(
      in,
      [&](JsonRecipe &&r) {
        // Only the recipe is moved out of `r`; its notes and ignored fields are still there for
        // the lines below.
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
  // appendRecipe writes the object alone, indented as inside a document but with no comma or line
  // end after it. That is also why the text can go straight into readJsonRecipe, which must give
  // back an equal recipe.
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

// A section heading is a line marked as one, read back so by both readers; a mark of another shape is
// ignored, as other members of another shape are.
TEST(JsonWholeRecipe, ASectionHeadingIsALineMarkedAsOne) {
  Recipe r;
  r.name = "Crepes";
  r.lines = {{"", "CREPES", true}, {"1 c", "Flour"}};
  std::string text;
  JsonWriter::appendRecipe(text, r);
  EXPECT_NE(text.find(R"({"amount": "", "ingredient": "CREPES", "heading": true},)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find(R"("Flour", "heading")"), std::string::npos);
  EXPECT_EQ(readJsonRecipe(text), r);
  EXPECT_EQ(readAll("{\"recipes\": [" + text + "]}", JsonLines::All).at(0), r);
  std::vector<std::string> ignored;
  const auto odd =
      readAll(R"({"recipes": [{"name": "A", "lines": [{"ingredient": "X", "heading": "yes"}]}]})",
              JsonLines::All, nullptr, &ignored);
  EXPECT_EQ(odd.at(0).lines, (std::vector<Line>{{"", "X"}}));
  EXPECT_EQ(ignored, std::vector<std::string>{"unknown field \"heading\" ignored"});
}

// The same 30 lines are read in both modes: up to the record's limit 21 stay and 30 - 21 = 9 are
// noted as dropped, while JsonLines::All keeps them all and has nothing to note.
TEST(JsonWholeRecipe, KeepsEveryLineOnlyWhenAsked) {
  std::string lines;
  for (int i = 1; i <= 30; ++i)
    lines +=
        std::string(i > 1 ? "," : "") + R"({"amount": "1", "ingredient": "item )" + std::to_string(i) + "\"}";
  const std::string document = R"({"recipes": [{"name": "Many", "lines": [)" + lines + "]}]}";
  std::vector<std::string> notes;
  EXPECT_EQ(readAll(document, JsonLines::UpToRecord, &notes).at(0).lines.size(), 21u);
  EXPECT_EQ(notes, std::vector<std::string>{"9 lines dropped"});
  // `notes` still holds the message of the read before, so finding it empty afterwards shows that
  // this read replaced it.
  EXPECT_EQ(readAll(document, JsonLines::All, &notes).at(0).lines.size(), 30u);
  EXPECT_TRUE(notes.empty());
}

TEST(JsonWholeRecipe, MembersOfAnotherShapeAreIgnoredAsFilesFromElsewhereMayHoldThem) {
  // These four members are treated as unknown when their shape is wrong, unlike "name" or "lines",
  // where a wrong shape refuses the document. An array of categories with an object in it is
  // ignored as a whole.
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
    // Comparing the whole recipe shows that nothing of the ignored value got in, such as the "a"
    // from the array given as "source".
    EXPECT_EQ(recipes[0], a);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(ignored, std::vector<std::string>{note});
  }
}

TEST(JsonWholeRecipe, OneRecipeObjectIsReadAloneOrRefused) {
  EXPECT_EQ(readJsonRecipe(R"({"name": "Soup", "extra": 1})").name, "Soup");
  // Nothing at all, an array, a second object after the first, and an object left open: the text
  // must be exactly one object.
  for (const char *text : {"", "[]", R"({"name": "A"}, {"name": "B"})", R"({"name": "A")"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(readJsonRecipe(text), JsonError);
  }
}

// A recipe object alone reads as the same object read in a document, with every line kept, whatever its
// members hold: repeated members, escapes, blank lines at the end, members of another shape; and what a
// document refuses is refused alone too.
TEST(JsonWholeRecipe, AnObjectAloneReadsAsInADocument) {
  // A refusal becomes an empty optional, so the two ways of reading can be compared by value.
  // Reasons and positions are left out of it, as the wrapping text shifts the columns.
  const auto alone = [](const std::string &text) -> std::optional<Recipe> {
    try {
      return readJsonRecipe(text);
    } catch (const JsonError &) {
      return std::nullopt;
    }
  };
  const auto inDocument = [](const std::string &text) -> std::optional<Recipe> {
    try {
      // JsonLines::All is needed for a fair comparison, because readJsonRecipe keeps the lines
      // past the record's limit too.
      std::vector<Recipe> found = readAll("{\"recipes\": [" + text + "]}", JsonLines::All);
      return found.size() == 1 ? std::optional<Recipe>(found.front()) : std::nullopt;
    } catch (const JsonError &) {
      return std::nullopt;
    }
  };
  // The object behind a byte order mark is refused both ways: wrapped in a document, the mark
  // lands in the middle, where JSON allows no such bytes, and reading the object alone has to
  // agree.
  const char *const texts[] = {
      R"({"name": "Soup", "lines": [{"amount": "1", "ingredient": "leek"}, {"amount": " ", "ingredient": ""}]})",
      R"({"name": "A", "name": "B", "lines": [{"amount": "1"}], "lines": [], "categories": ["x"], "categories": ["y", "z"]})",
      R"({"preparation": "a\r\nb\t\"c\" \\ \u00e9 \u0001 \ud83c\udf36", "title": "Caf\u00e9"})",
      R"({"lines": [{"ingredient": "salt", "amount": "1 pn", "ingredient": "pepper"}], "yield": "4"})",
      R"({"title": 5, "categories": "one", "source": null, "extra": {"deep": [1, 2]}})",
      R"(  {"date": "01/02/1993", "cookTime": "1:00"}  )",
      "\xEF\xBB\xBF{\"name\": \"With a mark\"}",
      R"({"name": "\ud800 alone"})",
      "{\"name\": \"bad \xC3 byte\"}",
      "{\"name\": \"raw \x01 control\"}",
      R"({"name": 1})",
      R"({"lines": [{"amount": 2}]})",
      R"({"lines": ["1 leek"]})",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    const std::optional<Recipe> expected = inDocument(text);
    // Two empty optionals are equal, so this also holds when both ways refuse the text.
    EXPECT_EQ(alone(text), expected);
  }
  EXPECT_TRUE(inDocument(texts[0]));  // the table holds objects both read, not only refusals
}

}  // namespace
}  // namespace exchange
