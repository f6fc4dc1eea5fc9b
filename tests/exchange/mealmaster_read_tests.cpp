#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <streambuf>

#include "tests/exchange/mealmaster_test_support.h"

namespace {

using namespace mmtest;
using exchange::Line;
using exchange::Recipe;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<Recipe> recipes(const std::vector<Entry> &entries) {
  std::vector<Recipe> out;
  for (const Entry &e : entries) out.push_back(e.recipe);
  return out;
}

std::string crlf(std::string_view lf) {
  std::string out;
  for (const char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const char *const kFixtures[] = {
    "header-forms.mmf", "missing-end.mmf",    "two-columns.mmf", "continuations.mmf", "sections.mmf",
    "cp437.mmf",        "paragraph-mark.mmf", "tabs.mmf",        "amounts-units.mmf",
};

std::string recipeWith(std::string_view title, std::string_view body) {
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n      Title: " + std::string(title) +
         "\n Categories: Tests\n      Yield: 1\n\n" + std::string(body) + "MMMMM\n";
}

TEST(MealMasterRead, HeaderFormsEndMarksAndTextAroundRecipes) {
  const auto entries = readBytes(fixture("header-forms.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].line, 4u);
  EXPECT_EQ(entries[1].line, 16u);
  EXPECT_EQ(entries[2].line, 29u);
  EXPECT_EQ(entries[0].recipe, make("Plain Rice", "Grains", "Boil the water, add the rice.",
                                    {{"1 c", "Rice"}, {"2 c", "Water"}}, "4 servings", {"Sides"}));
  // Marks count at column 1 only: indented ones are directions.
  EXPECT_EQ(entries[1].recipe.preparation,
            "Pour boiling water on the leaves. MMMMM ---------- Recipe via Meal-Master (tm) v8.05 Wait three "
            "minutes.");
  // Version 6 separates categories by blanks; Servings stands for Yield.
  EXPECT_EQ(entries[2].recipe,
            make("Toast", "Breakfast", "Toast the bread.", {{"1 sl", "Bread"}}, "1", {"Bread"}));
  for (const Entry &e : entries) {
    EXPECT_EQ(e.skipped, "");
    EXPECT_THAT(e.notes, IsEmpty());
  }
}

TEST(MealMasterRead, AMissingEndMarkEndsTheRecipeAtTheNextHeaderOrTheEnd) {
  const auto entries = readBytes(fixture("missing-end.mmf"), Encoding::Utf8);
  EXPECT_THAT(recipes(entries),
              ElementsAre(make("Lemonade", "Drinks", "Squeeze the lemons.",
                               {{"4", "Lemons"}, {"1 qt", "Water"}}, "4 servings"),
                          // The Ctrl-Z after it is no text.
                          make("Iced Tea", "Drinks", "Chill the tea.", {{"1 qt", "Tea"}}, "4 servings")));
  // Only the recipe that runs to the end of the file lacks its end mark: a header ends the one before.
  EXPECT_FALSE(entries[0].endMarkMissing);
  EXPECT_TRUE(entries[1].endMarkMissing);
  EXPECT_FALSE(readBytes(recipeWith("Ended", ""), Encoding::Utf8)[0].endMarkMissing);
}

TEST(MealMasterRead, TwoColumnsLeftColumnFirstWithTheirOwnContinuations) {
  const auto entries = readBytes(fixture("two-columns.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.type, "Soups");  // the first category
  EXPECT_EQ(entries[0].recipe.lines,
            (std::vector<Line>{{"2 c", "Dried beans"},
                               {"1", "Onion, chopped"},
                               {"1 1/2 lb", "Carrots, peeled and sliced into rounds"},
                               {"3", "Garlic cloves"},
                               {"1 ts", "Salt"},
                               {"2 T", "Olive oil, extra virgin, cold pressed"},
                               {"1/2 c", "Parmesan"}}));
  // Lines of a paragraph are joined, paragraphs are line breaks.
  EXPECT_EQ(entries[0].recipe.preparation,
            "Soak the beans overnight. Simmer everything for an hour.\nServe with bread.");
}

TEST(MealMasterRead, ContinuationsJoinTheLineBefore) {
  const auto entries = readBytes(fixture("continuations.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  // No blank line after the fields: the first ingredient is still one.
  EXPECT_EQ(entries[0].recipe.lines,
            (std::vector<Line>{{"1/2 c", "Parmesan cheese, grated; or Pecorino or Grana"},
                               {"4 oz", "Goat cheese"}}));
}

// The "-" in column 12 marks a continuation; a word with a dash at both ends there ("-OR-", "--") is text.
TEST(MealMasterRead, ContinuationsKeepTheDashesOfTheirText) {
  const struct {
    const char *continuation, *ingredient;
  } cases[] = {
      {"           -or chanterelles\n", "Mushrooms or chanterelles"},
      {"           -OR- chanterelles\n", "Mushrooms -OR- chanterelles"},
      {"           -- (golden raisins)\n", "Mushrooms -- (golden raisins)"},
      {"           --sliced\n", "Mushrooms -sliced"},
      {"           - - (golden raisins)\n", "Mushrooms - (golden raisins)"},
      {"           -\n", "Mushrooms"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.continuation);
    const auto entries = readBytes(
        recipeWith("Dashes", std::string("      1 lb Mushrooms\n") + c.continuation + "\n  Cook.\n"),
        Encoding::Utf8);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"1 lb", c.ingredient}}));
  }
}

// Some programs indent the whole ingredient block four columns (amount in 5-11, unit in 13-14, text from
// 16), after more than one blank line: its lines are ingredients, continuations and lines without an
// amount included, as the first of them shows.
TEST(MealMasterRead, AnIngredientBlockShiftedFourColumnsIsIngredients) {
  const std::string block =
      "      1 1/2 lb spinach\n"
      "          2 TB corn oil\n"
      "          4 oz mushrooms -- slice thin\n"
      "               salt\n"
      "               -and pepper\n"
      "\n"
      "  Heat the oil.\n"
      "          2 eggs, in the directions\n";
  const std::vector<Line> lines{{"1 1/2 lb", "spinach"},
                                {"2 TB", "corn oil"},
                                {"4 oz", "mushrooms -- slice thin"},
                                {"", "salt and pepper"}};
  for (const std::string &before : {std::string(), std::string("\n"), std::string("\n\n")}) {
    SCOPED_TRACE(before.size());
    const auto entries = readBytes(recipeWith("Spinach", before + block), Encoding::Utf8);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].recipe.lines, lines);
    EXPECT_EQ(entries[0].recipe.preparation, "Heat the oil. 2 eggs, in the directions");
  }
  // A block in the usual columns is not shifted by a line further down that would read so.
  const auto usual = readBytes(
      recipeWith("Usual", "      1 lb Spinach\n      1 1/2 lb chard\n               -and kale\n\n  Cook.\n"),
      Encoding::Utf8);
  ASSERT_EQ(usual.size(), 1u);
  EXPECT_EQ(usual[0].recipe.lines,
            (std::vector<Line>{{"1 lb", "Spinach"}, {"1 1/2 lb", "chard"}, {"", "-and kale"}}));
}

TEST(MealMasterRead, SectionHeadingsAreLinesWithoutAmountEachSectionItsOwnColumns) {
  const auto entries = readBytes(fixture("sections.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"", "PASTA", true},
                                                        {"1 lb", "Flour"},
                                                        {"1 pn", "Salt"},
                                                        {"4", "Eggs"},
                                                        {"", "SAUCE", true},
                                                        {"28 oz", "Tomatoes"},
                                                        {"1 T", "Basil"}}));
  // A heading in the directions is a line of its own.
  EXPECT_EQ(entries[0].recipe.preparation, "Make the pasta.\nTO SERVE\nPour the sauce over the pasta.");
}

TEST(MealMasterRead, Cp437BytesAndCrLf) {
  const std::string bytes = fixture("cp437.mmf");
  Encoding taken{};
  const auto entries = readAuto(bytes, &taken);
  EXPECT_EQ(taken, Encoding::Cp437);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe, make("Crème Brûlée", "Desserts", "Bake at 300°F until set, about ½ hour.",
                                    {{"½ c", "Sugar"}, {"¼ ts", "Vanilla"}}, "4 servings"));
  // Read as Windows-1252 the same bytes are other letters.
  EXPECT_EQ(readBytes(bytes, Encoding::Cp1252)[0].recipe.name, "CrŠme Br–l‚e");
}

TEST(MealMasterRead, ByteX14IsAParagraphBreak) {
  const auto entries = readBytes(fixture("paragraph-mark.mmf"), Encoding::Cp437);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.preparation,
            "Mix the flour with water.\nKnead well. Let it rest\nTO SERVE\nBake it.");
  EXPECT_THAT(entries[0].notes, IsEmpty());
}

TEST(MealMasterRead, TabsAreBlanksToTheNextMultipleOfEight) {
  const auto entries = readBytes(fixture("tabs.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"1 lg", "Egg"}, {"1 c", "Milk"}}));
  EXPECT_EQ(entries[0].recipe.preparation, "Stir the egg    into the milk.");
  EXPECT_THAT(entries[0].notes, IsEmpty());
}

TEST(MealMasterRead, AmountsAndUnitsIncludingMisalignedLinesAndUnknownUnits) {
  const auto entries = readBytes(fixture("amounts-units.mmf"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"2", "Eggs"},
                                                        {"1/2 c", "Sugar"},
                                                        {"1 1/2 ts", "Salt"},
                                                        {"0.5 l", "Milk"},
                                                        {"1-2 lg", "Onions"},
                                                        {"3 to", "Tomatoes"},
                                                        {"1 T.", "Butter"},
                                                        {"", "Pepper to taste"},
                                                        {"1 cup", "flour"},
                                                        {"2 tbsp", "honey"},
                                                        {"3", "carrots"}}));
  EXPECT_EQ(entries[0].recipe.preparation, "Cook everything slowly.");
}

// How a file arrives (in what pieces, with CR LF or LF) changes nothing that is read.
TEST(MealMasterRead, PiecesAndLineEndsDoNotMatter) {
  for (const char *name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string bytes = fixture(name);
    const auto whole = readBytes(bytes, Encoding::Cp437);
    ASSERT_FALSE(whole.empty());
    for (const std::size_t piece : {1, 2, 7, 64}) {
      const auto pieces = readBytes(bytes, Encoding::Cp437, piece);
      ASSERT_EQ(pieces.size(), whole.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].recipe, whole[i].recipe);
        EXPECT_EQ(pieces[i].line, whole[i].line);
        EXPECT_EQ(pieces[i].notes, whole[i].notes);
      }
    }
    if (bytes.find('\r') == std::string::npos) {
      EXPECT_EQ(recipes(readBytes(crlf(bytes), Encoding::Cp437)), recipes(whole));
      // Old Macintosh files end their lines in a CR alone; a CR LF split between pieces is one line end.
      std::string cr = bytes;
      std::ranges::replace(cr, '\n', '\r');
      for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 16}) {
        const auto entries = readBytes(cr, Encoding::Cp437, piece);
        EXPECT_EQ(recipes(entries), recipes(whole));
        ASSERT_EQ(entries.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(entries[i].line, whole[i].line);
        EXPECT_EQ(recipes(readBytes(crlf(bytes), Encoding::Cp437, piece)), recipes(whole));
      }
    }
  }
}

TEST(MealMasterRead, ARecipeWithoutTitleIsSkippedWithTheReason) {
  const auto entries = readBytes(recipeWith("", "      1    Egg\n") + recipeWith("Kept", ""), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].skipped, "no title");
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"1", "Egg"}}));
  EXPECT_EQ(entries[1].skipped, "");
  EXPECT_EQ(entries[1].recipe.name, "Kept");
}

TEST(MealMasterRead, ControlCharactersAndNulBytesAreBlanksAndNoted) {
  using namespace std::string_literals;
  const std::string bytes = recipeWith("Nul\0Soup"s, "      1    Egg\x1b yolk\n\n  Stir\x7f well.\n");
  const auto entries = readBytes(bytes, Encoding::Cp1252);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.name, "Nul Soup");
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"1", "Egg  yolk"}}));
  EXPECT_EQ(entries[0].recipe.preparation, "Stir  well.");
  EXPECT_THAT(entries[0].notes, ElementsAre("control character in line 3 read as a blank",
                                            "control character in line 7 read as a blank",
                                            "control character in line 9 read as a blank"));
}

// The bytes Windows-1252 leaves undefined are not control characters; in Latin-1 they are.
TEST(MealMasterRead, UndefinedBytesOfWindows1252AreBlanksAndNotedAsSuch) {
  const std::string bytes = recipeWith(
      "A\x81"
      "B\x9D"
      "C",
      "");
  const auto cp1252 = readBytes(bytes, Encoding::Cp1252);
  ASSERT_EQ(cp1252.size(), 1u);
  EXPECT_EQ(cp1252[0].recipe.name, "A B C");
  EXPECT_THAT(cp1252[0].notes, ElementsAre("undefined byte in line 3 read as a blank"));
  EXPECT_THAT(readBytes(bytes, Encoding::Latin1)[0].notes,
              ElementsAre("control character in line 3 read as a blank"));
}

TEST(MealMasterRead, NoneAsACategoryIsNoCategory) {
  const struct {
    const char *categories, *type;
  } cases[] = {
      {"None", ""},
      {"NONE", ""},
      {"none, Soups", "Soups"},
      {"Soups, None", "Soups"},
      {"Nonesuch", "Nonesuch"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.categories);
    const std::string bytes = "MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: T\n Categories: " +
                              std::string(c.categories) + "\n\nMMMMM\n";
    EXPECT_EQ(readBytes(bytes, Encoding::Utf8).at(0).recipe.type, c.type);
  }
}

// A file read as UTF-8 that is not: each malformed byte is U+FFFD, which the record stores as "?".
TEST(MealMasterRead, MalformedUtf8ReadsAsReplacementCharacters) {
  const auto entries =
      readBytes(recipeWith("Caf\xE9 \xC3\xA9t\xE9", "      1    \xF0\x9F\x8C\n"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.name, "Caf\uFFFD \u00E9t\uFFFD");
  EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"1", "\uFFFD\uFFFD\uFFFD"}}));
}

TEST(MealMasterRead, ALineOverTheBoundIsSkippedAndNoted) {
  const std::string longest(maxLineBytes, 'x');
  const std::string tooLong(maxLineBytes + 1, 'y');
  const std::string bytes =
      tooLong + "\n" +
      recipeWith("Long", "      1    Egg\n\n  " + longest.substr(2) + "\n" + tooLong + "\n  Done.\n");
  for (const std::size_t piece : {std::size_t{4096}, bytes.size()}) {
    std::vector<Entry> entries;
    Reader reader(Encoding::Cp1252, [&](Entry &&e) { entries.push_back(std::move(e)); });
    for (std::size_t i = 0; i < bytes.size(); i += piece)
      reader.feed(std::string_view(bytes).substr(i, piece));
    reader.finish();
    ASSERT_EQ(reader.fileNotes().size(), 1u);
    EXPECT_EQ(reader.fileNotes()[0].line, 1u);
    EXPECT_EQ(reader.fileNotes()[0].text, "line 1 longer than 1 MiB skipped");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_THAT(entries[0].notes, ElementsAre("line 11 longer than 1 MiB skipped"));
    EXPECT_TRUE(entries[0].recipe.preparation == longest.substr(2) + " Done.");  // no megabyte in the output
  }
}

// read() cuts a file into parts at headers and reads them on several threads: what it hands on is what one
// reader fed the whole file hands on, in the same order, whatever the size of the parts.
TEST(MealMasterRead, ReadingInPartsReadsWhatOneReaderReads) {
  std::string all;
  for (const char *name : kFixtures) all += fixture(name);
  const std::string header = "MMMMM----- Recipe via Meal-Master (tm) v8.05";
  const std::string overBound(maxLineBytes + 1, 'y');
  std::string headersOnly;
  for (int i = 0; i < 300; ++i) headersOnly += header + "\r\n";
  const std::string inputs[] = {
      all,
      // A recipe cut at the end of the file, and one ended by a header after a line over the bound.
      recipeWith("Cut", "") + header + "\n      Title: Unended\n\n" + overBound + "\r\n" + header +
          "\r      Title: Last\r\r      1    Egg\r",
      "text before the first header\n" + all + "text after the last recipe, without a line end",
      headersOnly,
      // A header over the bound is a line that is skipped, not a header: its recipe goes on.
      header + "\n      Title: Long header\n\n      1    Egg\n" + header + overBound +
          "\n      2    Eggs\nMMMMM\n",
      // Lines over the bound inside a recipe, between recipes and at the end; a header of the bound.
      recipeWith("One", "      1    Egg\n" + overBound + "\n") + overBound + "\n" +
          (header + std::string(maxLineBytes - header.size(), ' ') + "\r\n") + "      Title: Two\n\n" +
          overBound,
      // A header behind a Ctrl-Z, and a long run without one.
      recipeWith("Three", "") + "\x1a" + header + "\n      Title: Four\n\n" + std::string(3000, 'z') + "\n" +
          std::string(5000, '\n') + recipeWith("Five", "  Done.\n"),
  };
  std::vector<std::string> variants(std::begin(inputs), std::end(inputs));
  for (const std::string &bytes : inputs) {  // each with old Macintosh line ends too
    std::string cr = bytes;
    std::ranges::replace(cr, '\n', '\r');
    variants.push_back(std::move(cr));
  }
  for (const std::string &bytes : variants) {
    std::vector<Entry> one;
    Reader reader(Encoding::Cp437, [&](Entry &&e) { one.push_back(std::move(e)); });
    reader.feed(bytes);
    reader.finish();
    for (const std::size_t part :
         {std::size_t{1}, std::size_t{100}, std::size_t{1000}, std::size_t{1} << 20}) {
      SCOPED_TRACE(::testing::Message() << bytes.substr(0, 60) << " in parts of " << part);
      std::istringstream in(bytes);
      std::vector<Entry> parts;
      const ReadResult result = read(
          in, Encoding::Cp437, [&](Entry &&e) { parts.push_back(std::move(e)); }, part);
      ASSERT_EQ(parts.size(), one.size());
      for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(parts[i].line, one[i].line);
        EXPECT_EQ(parts[i].recipe, one[i].recipe);
        EXPECT_EQ(parts[i].skipped, one[i].skipped);
        EXPECT_EQ(parts[i].notes, one[i].notes);
        EXPECT_EQ(parts[i].headings, one[i].headings);
        EXPECT_EQ(parts[i].endMarkMissing, one[i].endMarkMissing);
      }
      ASSERT_EQ(result.fileNotes.size(), reader.fileNotes().size());
      for (std::size_t i = 0; i < result.fileNotes.size(); ++i) {
        EXPECT_EQ(result.fileNotes[i].line, reader.fileNotes()[i].line);
        EXPECT_EQ(result.fileNotes[i].text, reader.fileNotes()[i].text);
      }
      EXPECT_EQ(result.taken + result.skipped, one.size());
    }
  }
}

TEST(MealMasterRead, AFileOfHeadersOnly) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n";
  const auto entries = readBytes(bytes, Encoding::Cp437);
  ASSERT_EQ(entries.size(), 5000u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].line, i + 1);
    EXPECT_EQ(entries[i].skipped, "no title");
  }
  EXPECT_THAT(readBytes("MMMMM\n-----\n\x1a", Encoding::Cp437), IsEmpty());
}

TEST(MealMasterRead, OurExtraFieldsComeBackFromTheLastDirectionLines) {
  const auto entries = readBytes(recipeWith("Stew",
                                            "      1 lb Beef\n\n"
                                            "  Time: to stir is now.\n\n"
                                            "  Brown the beef.\n\n"
                                            "  Date: 12/03/93\n"
                                            "  Oven temperature: 350\n"
                                            "  Type of cooking: Simmer\n"
                                            "  Preparation time: 20 min\n"
                                            "  Time: 1 hour\n"
                                            "  Type: Soups, Stews\n\n"),
                                 Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  Recipe expected =
      make("Stew", "Soups, Stews", "Time: to stir is now.\nBrown the beef.", {{"1 lb", "Beef"}});
  expected.date = "12/03/93";
  expected.ovenTemp = "350";
  expected.cookingType = "Simmer";
  expected.prepTime = "20 min";
  expected.cookTime = "1 hour";
  // The type's two parts stand first in Categories as our export writes them: "Tests" is one of them here.
  expected.yield = "1";
  EXPECT_EQ(entries[0].recipe, expected);
}

// An archive's own "Source:" line is part of the directions; the line our export writes for where a
// recipe was imported from is its source.
TEST(MealMasterRead, ImportedFromIsTheSourceAndAnArchivesSourceLineStaysInTheDirections) {
  const auto entries = readBytes(recipeWith("Stew",
                                            "      1 lb Beef\n\n  Brown the beef.\n\n"
                                            "  Source: Good Housekeeping, 1985\n\n") +
                                     recipeWith("Soup",
                                                "      1 c  Water\n\n  Boil.\n\n"
                                                "  Imported from: soups.mmf:40\n\n"),
                                 Encoding::Utf8);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].recipe.preparation, "Brown the beef.\nSource: Good Housekeeping, 1985");
  EXPECT_EQ(entries[0].recipe.source, "");
  EXPECT_EQ(entries[1].recipe.preparation, "Boil.");
  EXPECT_EQ(entries[1].recipe.source, "soups.mmf:40");
  EXPECT_EQ(entries[1].recipe.yield, "1");
}

TEST(MealMasterRead, ALineStartingWithAColonStartsANewLine) {
  const auto entries =
      readBytes(recipeWith("Notes", "  Mix well\n:and serve.\n  ::-) Enjoy\n  it.\n"), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.preparation, "Mix well\nand serve.\n:-) Enjoy it.");
}

// A misaligned amount is an ingredient in the block right after the fields; after a blank line only the
// column layout is, so a direction that starts with a number stays a direction.
TEST(MealMasterRead, DirectionsStartingWithANumberStayDirections) {
  const auto afterIngredients =
      readBytes(recipeWith("A", "      1    Egg\n\n2 eggs make it richer.\n"), Encoding::Utf8);
  ASSERT_EQ(afterIngredients.size(), 1u);
  EXPECT_EQ(afterIngredients[0].recipe.lines, (std::vector<Line>{{"1", "Egg"}}));
  EXPECT_EQ(afterIngredients[0].recipe.preparation, "2 eggs make it richer.");

  const auto noIngredients = readBytes(recipeWith("B", "\n  2 eggs make it richer.\n"), Encoding::Utf8);
  ASSERT_EQ(noIngredients.size(), 1u);
  EXPECT_THAT(noIngredients[0].recipe.lines, IsEmpty());
  EXPECT_EQ(noIngredients[0].recipe.preparation, "2 eggs make it richer.");
}

TEST(MealMasterRead, AllLinesAreHandedOnForTheRecordToCut) {
  std::string body;
  for (int i = 1; i <= 30; ++i)
    body += "      " + std::to_string(i % 10) + "    Item " + std::to_string(i) + "\n";
  const auto entries = readBytes(recipeWith(std::string(70, 'T'), body), Encoding::Utf8);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.name, std::string(70, 'T'));
  ASSERT_EQ(entries[0].recipe.lines.size(), 30u);
  EXPECT_EQ(entries[0].recipe.lines[29], (Line{"0", "Item 30"}));
}

TEST(MealMasterEncoding, TheGuess) {
  const struct {
    std::string bytes;
    Encoding expected;
  } cases[] = {
      {"plain ASCII\r\n", Encoding::Utf8},
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e, 300\xC2\xB0",
       Encoding::Utf8},
      {"Cr\xE8me br\xFBl\xE9"
       "e, 300\xB0",
       Encoding::Cp1252},                              // CP437 reads box drawing and Greek
      {"Cr\x8Ame, 300\xF8", Encoding::Cp437},          // è ° or Š ø: a tie
      {"Cr\x8Ame, 300\xF8, \xAC c", Encoding::Cp437},  // ¼ or ¬
      {"Exported by Saffronel 1.0, encoding iso-8859-1\r\nCaf\xE9\x80", Encoding::Latin1},
      {"Exported by Saffronel 1.0, encoding windows-1252\r\n\x8A\xF8\xAC", Encoding::Cp1252},
      {"Exported by Saffronel 1.0, encoding cp437\r\nCaf\xC3\xA9", Encoding::Utf8},  // valid UTF-8 first
      {"A line\r\nExported by Saffronel 1.0, encoding windows-1252\r\n\x8A\xF8", Encoding::Cp437},
      {"cut short \xC3", Encoding::Cp1252},  // Ã against ├
      {"Cr\xC3"
       "me, cut short before a long run of plain text \xA9",
       Encoding::Cp1252},  // the continuation byte after the run completes nothing
      {"overlong \xC0\x80 and \xE0\x80\x80", Encoding::Cp437},
      {"surrogate \xED\xA0\x80", Encoding::Cp437},
      {"beyond U+10FFFF \xF4\x90\x80\x80", Encoding::Cp437},
      {"lone continuation \x80"
       "abc",
       Encoding::Cp437},  // Ç against €
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.bytes.size()}) {
      EncodingGuess guess;
      for (std::size_t i = 0; i < c.bytes.size(); i += piece)
        guess.feed(std::string_view(c.bytes).substr(i, piece));
      EXPECT_EQ(guess.result(), c.expected);
    }
  }
}

// A pipe cannot be read twice: read() keeps a copy while it finds the encoding.
class PipeBuffer : public std::streambuf {
 public:
  explicit PipeBuffer(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  std::string bytes_;
};

TEST(MealMasterEncoding, AStreamThatCannotSeekIsReadOnce) {
  PipeBuffer buffer(fixture("cp437.mmf"));
  std::istream pipe(&buffer);
  ASSERT_EQ(pipe.tellg(), std::istream::pos_type(-1));
  std::vector<Entry> entries;
  const ReadResult result = read(pipe, Encoding::Auto, [&](Entry &&e) { entries.push_back(std::move(e)); });
  EXPECT_FALSE(result.readError);
  EXPECT_EQ(result.encoding, Encoding::Cp437);
  EXPECT_EQ(result.taken, 1u);
  EXPECT_EQ(recipes(entries), recipes(readAuto(fixture("cp437.mmf"))));
}

// Files of each code page: Windows-1252 punctuation that CP437 reads as letters, letters only, both, and
// CP437 letters inside words that Windows-1252 reads as quotes and dashes.
TEST(MealMasterEncoding, TheGuessWeighsEachByteInItsContext) {
  const struct {
    const char *file;
    Encoding expected;
    const char *deciding, *name;
  } cases[] = {
      {"cp1252-punctuation.mmf", Encoding::Cp1252, "’ – “ ” …", "Grandma’s Pie"},
      {"cp1252-letters.mmf", Encoding::Cp1252, "è û é î °", "Crème brûlée"},
      {"cp1252-both.mmf", Encoding::Cp1252, "“ ” –", "Café au lait"},
      {"cp437-letters.mmf", Encoding::Cp437, "ö û ù", "Rösti und Crème brûlée"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = fixture(c.file);
    std::istringstream in(bytes);
    std::vector<Entry> entries;
    const ReadResult result = read(in, Encoding::Auto, [&](Entry &&e) { entries.push_back(std::move(e)); });
    EXPECT_EQ(result.encoding, c.expected);
    EXPECT_EQ(result.deciding, c.deciding);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].recipe.name, c.name);
    // The same bytes fed one at a time: the context of a byte may come in the next piece.
    EncodingGuess guess;
    for (const char b : bytes) guess.feed(std::string_view(&b, 1));
    EXPECT_EQ(guess.result(), c.expected);
    EXPECT_EQ(guess.deciding(), c.deciding);
  }
  // A byte at the end of the file has a line's end after it.
  EncodingGuess end;
  end.feed("\x93Quoted\x94");
  EXPECT_EQ(end.result(), Encoding::Cp1252);
  EXPECT_EQ(end.deciding(), "“ ”");
}

TEST(MealMasterEncoding, WideUnicodeIsToldByItsByteOrderMarkOrItsNulBytes) {
  using namespace std::string_literals;
  const struct {
    std::string head;
    std::string_view expected;
  } cases[] = {
      {"\xFF\xFE"
       "M\0M\0"s,
       "UTF-16LE"},
      {"\xFE\xFF\0M\0M"s, "UTF-16BE"},
      {"\xFF\xFE\0\0M\0\0\0"s, "UTF-32LE"},
      {"\0\0\xFE\xFFM"s, "UTF-32BE"},
      {"M\0M\0M\0M\0-\0-\0"s, "UTF-16LE"},
      {"\0M\0M\0M\0M"s, "UTF-16BE"},
      {"M\0\0\0M\0\0\0"s, "UTF-32LE"},
      {"\0\0\0M\0\0\0M"s, "UTF-32BE"},
      {"MMMMM----- Recipe"s, ""},
      {"Nul\0Soup with a NUL byte or two\0 in it"s, ""},
      {"M\0"s, ""},  // too short to tell
      {""s, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.head));
    EXPECT_EQ(wideEncoding(c.head), c.expected);
  }
}

TEST(MealMasterEncoding, NamesOnTheCommandLine) {
  for (const Encoding e :
       {Encoding::Auto, Encoding::Utf8, Encoding::Cp437, Encoding::Cp850, Encoding::Cp1252, Encoding::Latin1})
    EXPECT_EQ(encodingFromName(encodingName(e)), e);
  EXPECT_EQ(encodingName(Encoding::Cp1252), "cp1252");
  EXPECT_EQ(encodingFromName("CP1252"), std::nullopt);
  EXPECT_EQ(encodingFromName("ebcdic"), std::nullopt);
}

TEST(MealMasterEncoding, Cp850ReadsItsOwnLetters) {
  // 0xD0 is ð in CP850, ╨ in CP437; 0x82 is é in both.
  const auto entries = readBytes(recipeWith("\x82\xD0", ""), Encoding::Cp850);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].recipe.name, "éð");
}

}  // namespace
