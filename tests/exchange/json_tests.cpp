/*
 * Checks the JSON form of a recipe book from both sides: the exact text the writer puts out, and
 * what the reader hands over, notes or refuses. Documents go to the reader as streams; it passes
 * recipes one at a time to a callback and returns the notes about the document as a whole. The
 * helpers below turn that into a vector for documents that should be read and into a JsonError for
 * those that should not. The error tests pin line and column as well as reason, so a change in how
 * the reader consumes its input can move an expected position. The last tests feed it oversized or
 * deeply nested input to show that it stops at its bounds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "exchange/json/json.h"

namespace exchange {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Gathers the recipes that readJson hands to its callback, in document order. The notes given back
// through the pointer concern the document; those about one recipe stay in its JsonRecipe. A
// JsonError is not caught here, so an unexpected refusal fails the calling test.
std::vector<JsonRecipe> read(const std::string &document, std::vector<std::string> *notes = nullptr) {
  std::istringstream in(document);
  std::vector<JsonRecipe> recipes;
  const std::vector<std::string> documentNotes =
      readJson(in, [&](JsonRecipe &&r) { recipes.push_back(std::move(r)); });
  if (notes) *notes = documentNotes;
  return recipes;
}

// The error a document is refused with; fails the test when it is read.
JsonError refusal(std::istream &in) {
  try {
    readJson(in, [](JsonRecipe &&) {});
  } catch (const JsonError &e) {
    return e;
  }
  // ADD_FAILURE does not leave the function, so an error still has to be returned. Its line and
  // column of 0 match no expected position, since those count from 1.
  ADD_FAILURE() << "the document was read";
  return JsonError(0, 0, "");
}

JsonError refusal(const std::string &document) {
  std::istringstream in(document);
  return refusal(in);
}

TEST(JsonWriter, WritesEachRecipeWithItsFieldsInOrder) {
  Recipe pie;
  pie.name = "Pie \"Nan\"";
  pie.date = "12/03/93";
  pie.type = "Dessert";
  pie.ovenTemp = "350";
  pie.cookTime = "1 hour";
  pie.preparation = "Mix.\nBake at 350°.\r\x1b\\";
  pie.lines = {{"2", "apples"}, {"", ""}, {"1 cup", "sugar"}};
  Recipe water;
  water.name = "Water";

  std::ostringstream out;
  JsonWriter writer(out);
  writer.write(pie);
  writer.write(water);
  writer.finish();
  EXPECT_EQ(out.str(), R"({
  "recipes": [
    {
      "name": "Pie \"Nan\"",
      "date": "12/03/93",
      "type": "Dessert",
      "ovenTemp": "350",
      "cookingType": "",
      "prepTime": "",
      "cookTime": "1 hour",
      "preparation": "Mix.\nBake at 350°.\r\u001b\\",
      "lines": [
        {"amount": "2", "ingredient": "apples"},
        {"amount": "", "ingredient": ""},
        {"amount": "1 cup", "ingredient": "sugar"}
      ]
    },
    {
      "name": "Water",
      "date": "",
      "type": "",
      "ovenTemp": "",
      "cookingType": "",
      "prepTime": "",
      "cookTime": "",
      "preparation": "",
      "lines": []
    }
  ]
}
)");
}

TEST(JsonWriter, WritesAnEmptyBookAsADocumentTheReaderTakes) {
  std::ostringstream out;
  // Finishing without a single write must still give the "recipes" array, because the reader
  // refuses an object that lacks it.
  JsonWriter(out).finish();
  EXPECT_EQ(out.str(), "{\n  \"recipes\": []\n}\n");
  EXPECT_TRUE(read(out.str()).empty());
}

TEST(JsonReader, ReadsFieldsInAnyOrderAndLeavesMissingOnesEmpty) {
  std::vector<std::string> notes;
  const auto recipes = read(R"({"version": 2, "recipes": [
  {"type": "Soup", "name": "Leek soup", "lines": [{"ingredient": "leeks", "amount": "3"}], "date": "01/02/95"},
  {"name": "Toast",
   "preparation": "Toast.\nButter.\r"}
], "app": {"deep": [1, {"x": null}]}})",
                            &notes);
  ASSERT_EQ(recipes.size(), 2u);
  Recipe soup;
  soup.name = "Leek soup";
  soup.type = "Soup";
  soup.date = "01/02/95";
  soup.lines = {{"3", "leeks"}};
  EXPECT_EQ(recipes[0].recipe, soup);
  EXPECT_EQ(recipes[0].index, 1u);
  EXPECT_EQ(recipes[0].line, 2u);
  Recipe toast;
  toast.name = "Toast";
  toast.preparation = "Toast.\nButter.\r";
  EXPECT_EQ(recipes[1].recipe, toast);
  EXPECT_EQ(recipes[1].index, 2u);
  EXPECT_EQ(recipes[1].line, 3u);
  EXPECT_TRUE(recipes[0].notes.empty());
  // The note names the first unknown field and counts the others at that level: "version" is named
  // and "app" is the one more. The members nested inside "app" are not counted.
  EXPECT_THAT(notes, ElementsAre("unknown fields \"version\" and 1 more ignored"));
}

TEST(JsonReader, IgnoresUnknownFieldsOfRecipesAndLinesAndNotesThem) {
  const auto recipes = read(R"({"recipes": [
  {"name": "Tea", "yield": {"cups": [2, 3]}, "lines": [{"amount": "1", "unit": "ts", "ingredient": "tea"}]},
  {"name": "Jam", "photo": null},
  {"name": "Rice", "lines": [{"amount": "1", "ingredient": "rice", "thisIsAVeryLongFieldNameThatKeepsGoingAndGoing": 1}]}
]})");
  ASSERT_EQ(recipes.size(), 3u);
  EXPECT_EQ(recipes[0].recipe.lines, (std::vector<Line>{{"1", "tea"}}));
  // Unknown fields of a recipe and of its lines share one note: "yield" is named, and "unit" from
  // the line is the one more. "cups", inside the ignored value, does not count.
  EXPECT_THAT(recipes[0].ignored, ElementsAre("unknown fields \"yield\" and 1 more ignored"));
  EXPECT_THAT(recipes[1].ignored, ElementsAre("unknown field \"photo\" ignored"));
  // The quoted name is cut after 40 characters and closed with three dots, which keeps the note
  // short whatever the field is called.
  EXPECT_THAT(recipes[2].ignored,
              ElementsAre("unknown field \"thisIsAVeryLongFieldNameThatKeepsGoingAn...\" ignored"));
  // An ignored field loses nothing of the record: it is no cut.
  for (const JsonRecipe &r : recipes) EXPECT_THAT(r.notes, IsEmpty());
}

// A recipe without a "name" member is told from one whose name is blank, as a backup of such a record holds.
TEST(JsonReader, TellsAMissingNameFromABlankOne) {
  const auto recipes = read(R"({"recipes": [{"name": "Tea"}, {"name": ""}, {}, {"type": "Soup"}]})");
  ASSERT_EQ(recipes.size(), 4u);
  EXPECT_TRUE(recipes[0].named);
  EXPECT_TRUE(recipes[1].named);
  EXPECT_FALSE(recipes[2].named);
  EXPECT_FALSE(recipes[3].named);
}

// Trailing blank lines go before the limit of 21 is applied, so they are not reported as dropped:
// 30 used and 4 blank lines give "9 lines dropped", not 13. An amount of two spaces counts as
// blank.
TEST(JsonReader, KeepsTwentyOneLinesWithoutTrailingBlankOnes) {
  auto document = [](int used, int blankAfter) {
    std::string lines;
    for (int i = 0; i < used; ++i)
      lines += R"({"amount": ")" + std::to_string(i + 1) + R"(", "ingredient": "x"},)";
    for (int i = 0; i < blankAfter; ++i) lines += R"({"amount": "  ", "ingredient": ""},)";
    // Takes off the comma after the last line, which JSON does not allow there. At least one line
    // must have been added before this.
    lines.pop_back();
    return R"({"recipes": [{"name": "Many", "lines": [)" + lines + "]}]}";
  };
  struct Case {
    int used, blankAfter;
    std::size_t kept;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {3, 2, 3, {}},
      {21, 0, 21, {}},
      {21, 5, 21, {}},
      {22, 0, 21, {"1 line dropped"}},
      {30, 4, 21, {"9 lines dropped"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.used);
    const auto recipes = read(document(c.used, c.blankAfter));
    ASSERT_EQ(recipes.size(), 1u);
    EXPECT_EQ(recipes[0].recipe.lines.size(), c.kept);
    // Used lines are numbered from 1, so the last one kept carries the count as its amount. With
    // 30 used lines it is "21", which shows that the first ones stay and the later ones go.
    EXPECT_EQ(recipes[0].recipe.lines.back(), (Line{std::to_string(c.kept), "x"}));
    EXPECT_EQ(recipes[0].notes, c.notes);
  }
}

// Blank lines are removed only at the end of the list, so the two in the middle survive as empty
// pairs. A missing amount or ingredient reads as empty, and a recipe without a name is still
// handed over.
TEST(JsonReader, KeepsBlankLinesBetweenUsedOnes) {
  const auto recipes = read(
      R"({"recipes": [{"lines": [{"amount": "1"}, {}, {"amount": "", "ingredient": ""}, {"ingredient": "salt"}]}]})");
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_EQ(recipes[0].recipe.lines, (std::vector<Line>{{"1", ""}, {"", ""}, {"", ""}, {"", "salt"}}));
}

TEST(JsonReader, HandsEachRecipeOverAsItCloses) {
  // The recipes before a fault are handed over, so a reader of a large file holds one at a time; the
  // caller drops them when the file is refused.
  std::istringstream in(R"({"recipes": [{"name": "One"}, {"name": "Two"}, {"name": 3}]})");
  std::vector<std::string> names;
  EXPECT_THROW(readJson(in, [&](JsonRecipe &&r) { names.push_back(r.recipe.name); }), JsonError);
  EXPECT_THAT(names, ElementsAre("One", "Two"));
}

TEST(JsonReader, LetsWhatTheTakerThrowsPassThrough) {
  std::istringstream in(R"({"recipes": [{"name": "One"}]})");
  // The exception must arrive with its own type: turned into a JsonError, a lack of memory in the
  // callback would look like a fault in the document.
  EXPECT_THROW(readJson(in, [](JsonRecipe &&) { throw std::bad_alloc(); }), std::bad_alloc);
}

// A document and the refusal expected for it. Line and column count from 1. The first test below
// compares the reason whole, the second looks for it as a part of the reader's text.
struct Refused {
  std::string document;
  std::size_t line, column;
  std::string reason;
};

TEST(JsonReader, RefusesDocumentsOfTheWrongShapeSayingWhereAndWhy) {
  // An array or object of the wrong kind is reported at its opening bracket, a string, null or
  // boolean at its last character. A number ends only when the next character is seen, so its
  // column is one further: in {"name": 5} the 5 is at 10 and the error at 11.
  const Refused cases[] = {
      {"[]", 1, 1, "the document is an array, not an object holding \"recipes\""},
      {"\"recipes\"", 1, 9, "the document is a string, not an object holding \"recipes\""},
      {R"({"recipe": []})", 1, 14, "no \"recipes\" array"},
      {R"({"recipes": {}})", 1, 13, "\"recipes\" is an object, not an array"},
      {R"({"recipes": ["Pie"]})", 1, 18, "a recipe is a string, not an object"},
      {"{\"recipes\": [\n{\"name\": 5}]}", 2, 11, "\"name\" is a number, not a string"},
      {R"({"recipes": [{"name": null}]})", 1, 26, "\"name\" is null, not a string"},
      {R"({"recipes": [{"preparation": {"text": "x"}}]})", 1, 30,
       "\"preparation\" is an object, not a string"},
      {R"({"recipes": [{"lines": "2 eggs"}]})", 1, 31, "\"lines\" is a string, not an array"},
      {R"({"recipes": [{"lines": [["2", "eggs"]]}]})", 1, 25, "a line is an array, not an object"},
      {R"({"recipes": [{"lines": [{"amount": 2}]}]})", 1, 37, "\"amount\" is a number, not a string"},
      {R"({"recipes": [{"lines": [{"ingredient": true}]}]})", 1, 43,
       "\"ingredient\" is true or false, not a string"},
  };
  for (const Refused &c : cases) {
    SCOPED_TRACE(c.document);
    const JsonError e = refusal(c.document);
    EXPECT_EQ(e.reason(), c.reason);
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.column(), c.column);
    EXPECT_EQ(std::string(e.what()),
              "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " + c.reason);
  }
}

TEST(JsonReader, RefusesMalformedJsonAndUtf8SayingWhereAndWhy) {
  // Columns count bytes, and a bad sequence is reported at the byte that breaks it. E8 at column 5
  // may start a character, so the "m" at 6 is at fault; C0 can never start one and is reported
  // itself. A leading byte order mark is skipped but takes three columns, which puts the bracket
  // after it at 4. Input that ends early is reported at its last byte.
  const Refused cases[] = {
      {"", 1, 1, "unexpected end of input"},
      {"{\"recipes\": [{\"name\":\n \"Cr\xE8me\"}]}", 2, 6, "ill-formed UTF-8 byte"},
      {"{\"recipes\": [{\"name\": \"\xC0\xAF\"}]}", 1, 24, "ill-formed UTF-8 byte"},
      {"{\"recipes\": [{\"name\": \"\xED\xA0\x80\"}]}", 1, 25, "ill-formed UTF-8 byte"},
      {R"({"recipes": [{"name": "\ud800"}]})", 1, 30,
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {std::string("{\"recipes\": [{\"name\": \"a\0b\"}]}", 30), 1, 25,
       "control character U+0000 (NUL) must be escaped"},
      {"{\"recipes\": [{\"name\": \"Tea\"}]", 1, 29, "unexpected end of input; expected '}'"},
      {"{\"recipes\": [{\"name\": \"Tea", 1, 26, "missing closing quote"},
      {"{\"recipes\": []} []", 1, 17, "expected end of input"},
      {"{\"recipes\": [], // comment\n}", 1, 17, "invalid literal"},
      {"\xEF\xBB\xBF[]", 1, 4, "the document is an array"},
      // An overflowing number is quoted in the reason, but not at any length.
      {"{\"recipes\": [], \"x\": 1" + std::string(400, '0') + "}", 1, 423, "number overflow parsing '10000"},
  };
  for (const Refused &c : cases) {
    SCOPED_TRACE(c.document);
    const JsonError e = refusal(c.document);
    EXPECT_THAT(e.reason(), HasSubstr(c.reason));
    EXPECT_THAT(e.reason(), ::testing::Not(HasSubstr("last read")));
    // Matters for the overflow case, whose number has 401 digits: quoted whole, it alone would
    // exceed this length.
    EXPECT_LE(e.reason().size(), 163u);
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.column(), c.column);
  }
}

TEST(JsonReader, RefusesEveryTruncationOfADocument) {
  std::ostringstream out;
  JsonWriter writer(out);
  Recipe r;
  r.name = "Crème \"brûlée\"";
  r.preparation = "Whisk.\nBake.";
  r.lines = {{"2", "eggs"}, {"", ""}, {"1 cup", "cream"}};
  writer.write(r);
  writer.finish();
  const std::string document = out.str();
  // The uncut document has to read first, so that the refusals below can come only from the cuts.
  // Its accented letters and escapes let some cuts fall inside a character or an escape.
  ASSERT_EQ(read(document).size(), 1u);
  // Every cut that leaves the closing brace out; what follows it is whitespace only.
  for (std::size_t n = 0; n < document.rfind('}'); ++n) {
    SCOPED_TRACE(document.substr(0, n));
    std::istringstream in(document.substr(0, n));
    EXPECT_THROW(readJson(in, [](JsonRecipe &&) {}), JsonError);
  }
}

// A document that never ends: `head`, then `unit` over and over, served in chunks and counted.
class Endless : public std::streambuf {
 public:
  static constexpr std::size_t kChunk = 64 * 1024;
  // The repeated buffer holds whole units, so a two-byte unit is never split where one chunk meets
  // the next. The stream reads straight from these strings, so they must not change once setg has
  // been called.
  Endless(const std::string &head, const std::string &unit) : first_(head) {
    while (rest_.size() < kChunk) rest_ += unit;
    first_ += rest_;
    setg(first_.data(), first_.data(), first_.data() + first_.size());
    served_ = first_.size();
  }
  std::size_t served() const { return served_; }

 protected:
  // Called when the current chunk is used up; it offers the same buffer again from its start, so
  // an endless document costs no more memory. served_ counts bytes offered, not bytes read.
  int_type underflow() override {
    if (served_ > (std::size_t{64} << 20)) return traits_type::eof();  // in case the reader never stops
    setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
    served_ += rest_.size();
    // The conversion goes through unsigned char, so a byte such as C3 is not taken for a negative
    // value.
    return traits_type::to_int_type(rest_[0]);
  }

 private:
  std::string first_, rest_;
  std::size_t served_ = 0;
};

TEST(JsonReader, RefusesAStringOrNumberOverTheBoundBeforeHoldingIt) {
  struct Case {
    std::string head, unit, reason;
  };
  const Case cases[] = {
      {R"({"recipes": [{"name": ")", "a", "a string longer than 1 MiB"},
      // Escaped quotes do not end the string.
      {R"({"recipes": [{"name": ")", "\\\"", "a string longer than 1 MiB"},
      {R"({"recipes": [{"name": "x", "photo": ")", "\xC3\xA9", "a string longer than 1 MiB"},
      {R"({"recipes": [{"unknown key )", "k", "a string longer than 1 MiB"},
      {R"({"recipes": [{"name": "x", "yield": 1)", "0", "a number longer than 1 MiB"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.head + c.unit);
    Endless source(c.head, c.unit);
    std::istream in(&source);
    const JsonError e = refusal(in);
    EXPECT_EQ(e.reason(), c.reason);
    EXPECT_EQ(e.line(), 1u);
    // These two limits put the refusal within a few bytes of the bound. They also show that the
    // bound counts bytes as they stand in the document: were an escaped quote counted as one, that
    // case would stop at about twice this column.
    EXPECT_GT(e.column(), kJsonMaxString);
    EXPECT_LT(e.column(), kJsonMaxString + c.head.size() + 2);
    // Chunks are offered whole, so the count may run past the point of refusal, but a reader that
    // took in much more before refusing would fail here.
    EXPECT_LE(source.served(), kJsonMaxString + 2 * Endless::kChunk);
  }
}

TEST(JsonReader, TakesAStringOfExactlyTheBound) {
  // The \t added below is two bytes in the document, which brings the string to the bound exactly,
  // quotes not counted. Decoded, it is one character shorter than the bound.
  const std::string name(kJsonMaxString - 2, 'n');
  const auto recipes = read(R"({"recipes": [{"name": ")" + name + R"(\t"}]})");
  ASSERT_EQ(recipes.size(), 1u);
  EXPECT_EQ(recipes[0].recipe.name, name + "\t");
}

TEST(JsonReader, RefusesNestingDeeperThanTheBound) {
  auto nested = [](const std::string &before, int depth, const std::string &after) {
    return before + std::string(depth, '[') + std::string(depth, ']') + after;
  };
  // The document and a recipe are two levels, a line object in its array four.
  EXPECT_EQ(read(nested(R"({"recipes": [], "x": )", kJsonMaxDepth - 1, "}")).size(), 0u);
  EXPECT_EQ(read(nested(R"({"recipes": [{"x": )", kJsonMaxDepth - 3, "}]}")).size(), 1u);
  // The column of the bracket that opens one level too many.
  auto tooDeep = [](const std::string &document) {
    int depth = 0;
    std::size_t i = 0;
    for (; i < document.size(); ++i) {
      if (document[i] == '[' || document[i] == '{') ++depth;
      if (document[i] == ']' || document[i] == '}') --depth;
      if (depth > kJsonMaxDepth) break;
    }
    // The index counts from 0 and columns from 1. In the first document below, 21 characters come
    // before the arrays and the 64th array is one too many, so the column is 85.
    return i + 1;
  };
  // The document with a million arrays must fail at the same column as the first: the reader gives
  // up at the first bracket too many, however many follow.
  for (const std::string &document : {nested(R"({"recipes": [], "x": )", kJsonMaxDepth, "}"),
                                      nested(R"({"recipes": [{"lines": [{"x": )", kJsonMaxDepth - 4, "}]}]}"),
                                      nested(R"({"recipes": [], "x": )", 1'000'000, "}")}) {
    const JsonError e = refusal(document);
    EXPECT_EQ(e.reason(), "nested deeper than 64 levels");
    EXPECT_EQ(e.column(), tooDeep(document));
  }
}

}  // namespace
}  // namespace exchange
