/*
 * Checks the Meal-Master writer from three sides: literal text it must produce, the layout rules
 * other programs rely on, and what the reader gives back. A small set of sample recipes feeds the
 * layout check, the comparison of file and text, and the round trip, so a sample added there
 * reaches all three. Tables of cases pin the columns, the wrapping and the encodings. Notes tie it
 * together: where the writer names no loss the recipe should survive reading, and where it names
 * one the recipe read back should differ.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "exchange/mealmaster/text.h"
#include "exchange/recipe.h"
#include "tests/exchange/mealmaster_test_support.h"

namespace {

using namespace mmtest;
using exchange::Line;
using exchange::Recipe;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Recipes that touch every rule of the writer.
std::vector<Recipe> samples() {
  // Fills the fields that Meal-Master has no place for, and mixes amounts that fit the columns ("1
  // 1/2 ts", "3 T") with text that does not ("2 cups", "a pinch"). The blank line between used
  // ones is there to be left out.
  Recipe full =
      make("Minestrone", "Soups",
           "Soak the beans overnight.\nSimmer everything for an hour, stirring now and then so that "
           "nothing sticks to the bottom of the pot.\nServe with bread.",
           {{"2 cups", "Dried beans"},
            {"1", "Onion, chopped"},
            {"1 1/2 ts", "Salt"},
            {"a pinch", "Saffron"},
            {"", ""},
            {"3 T", "Olive oil"}});
  full.date = "12/03/93";
  full.ovenTemp = "350";
  full.cookingType = "Simmer";
  full.prepTime = "20 min";
  full.cookTime = "1 hour";
  // A comma in the type, no ingredients, a first direction that starts with a number, and a later
  // one that looks like a field. Tests address the samples by index, so a new one belongs at the
  // end.
  Recipe comma = make("Bean Salad", "Salads, Quick", "2 eggs make it richer.\nTime: to stir is now.", {});
  comma.date = "__/__/__";
  // The piece is 28 characters long, so fifteen of them make 420, cut to 400. The cut falls after
  // "Stir MMM" and leaves no blank at the end, which would be lost as padding when read back.
  const std::string longLine = [] {
    std::string s;
    while (s.size() < 400) s += "Stir MMMMM ----- and :colon ";
    return s.substr(0, 400);
  }();
  // Goes past the limits: seven categories where five are written, directions that wrap several
  // times over text resembling separators, and "12345678", one digit more than the seven amount
  // columns hold.
  const Recipe wide = make(std::string(35, 'N'), "a,b,c,d,e,f,g", longLine,
                           {{"to taste", "Black pepper, ground"}, {"12345678", "Grains of rice"}});
  // Both direction lines need an extra ":" in front. The ingredient's own dash must not be taken
  // for the sign of a continuation line.
  const Recipe marks = make("Marks", "Tests", ":-) a smile\nDate: tomorrow", {{"1", "-dash"}});
  const Recipe accents = make("Crème Brûlée", "Desserts", "Bake at 300°F.", {{"½ c", "Sugar"}});
  return {full, comma, wide, marks, accents};
}

// The stream is read while the writer still exists, so the bytes must have reached it by the time
// write() returns. The notes are not looked at here.
std::string exported(const std::vector<Recipe> &recipes, Encoding encoding = Encoding::Cp1252) {
  std::ostringstream out;
  Writer writer(out, encoding);
  for (const Recipe &r : recipes) writer.write(r);
  return out.str();
}

// "a\r\n\r\nb" gives "a", "" and "b". A final CR LF adds no empty line after it, while text
// without a line end is kept as the last line. A lone CR or LF stays inside its line.
std::vector<std::string> splitCrLf(const std::string &bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  if (at != bytes.size()) lines.push_back(bytes.substr(at));
  return lines;
}

bool isCode(const std::string &unit) {
  // Letter case counts: "t" and "T" are two entries, and "Ts" is none.
  static const std::set<std::string> codes = {"x",  "sm", "md", "lg", "cn", "pk", "pn", "dr", "ds",
                                              "ct", "bn", "sl", "ea", "t",  "ts", "T",  "tb", "fl",
                                              "c",  "pt", "qt", "ga", "oz", "lb", "ml", "cl", "dl",
                                              "l",  "mg", "cg", "dg", "g",  "kg", "cb", "cc"};
  return codes.contains(unit);
}

bool isDigits(std::string_view s) {
  // The test for empty is needed because all_of is true for an empty range; without it "1-" or
  // "/2" would pass as amounts.
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// 2, 0.5, 1/2 or 1 1/2, or a range of them (1-2).
bool isColumnAmount(std::string_view s) {
  // The dash is split first, so that both sides may be mixed numbers: "1 1/2-2" becomes "1 1/2"
  // and "2", each checked on its own.
  if (const auto dash = s.find('-'); dash != s.npos)
    return isColumnAmount(s.substr(0, dash)) && isColumnAmount(s.substr(dash + 1));
  // A blank is allowed only between a whole number and a fraction: "1 1/2" passes, "1 2" does not.
  // This also turns down an amount with blanks after it, which the check for right alignment
  // relies on.
  if (const auto blank = s.find(' '); blank != s.npos)
    return isDigits(s.substr(0, blank)) && s.substr(blank + 1).find('/') != s.npos &&
           isColumnAmount(s.substr(blank + 1));
  for (const char sep : {'.', '/'})
    if (const auto at = s.find(sep); at != s.npos)
      return isDigits(s.substr(0, at)) && isDigits(s.substr(at + 1));
  return isDigits(s);
}

// The rules of a file every peer reads back, checked on the file's bytes (ASCII recipes). Returns what
// breaks them and counts the recipes.
std::vector<std::string> peerRuleBreaks(const std::string &bytes, int &recipes) {
  // Most breaks are collected and the check goes on, so one run shows them together. It returns
  // early only where it can no longer tell where the next recipe begins.
  std::vector<std::string> breaks;
  const auto fail = [&](std::size_t n, const std::string &line, const std::string &why) {
    breaks.push_back("line " + std::to_string(n + 1) + " [" + line + "]: " + why);
  };
  if (bytes.find('\t') != std::string::npos) breaks.push_back("a tab");
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    // A pair is checked from both ends: LF needs a CR before it, CR needs an LF after it. The
    // search stops at the first mismatch, so a file with the wrong line ends throughout gives one
    // message, not one per line.
    if ((bytes[k] == '\n' && (k == 0 || bytes[k - 1] != '\r')) ||
        (bytes[k] == '\r' && (k + 1 == bytes.size() || bytes[k + 1] != '\n'))) {
      breaks.push_back("a line end other than CR LF");
      break;
    }
  }
  if (!bytes.ends_with("MMMMM\r\n")) breaks.push_back("the end is no MMMMM line");
  const auto lines = splitCrLf(bytes);
  recipes = 0;
  const auto header = [](const std::string &l) {
    return l.starts_with("MMMMM-----") && l.find("Meal-Master") != std::string::npos;
  };
  // Lines before the first header are passed over, which covers the export's own first line and
  // the blank after it. Past that point anything that is not a header where one is due ends the
  // check.
  std::size_t i = 0;
  while (i < lines.size() && !header(lines[i])) ++i;
  while (i < lines.size()) {
    if (!header(lines[i])) {
      fail(i, lines[i], "no header");
      return breaks;
    }
    ++recipes;
    // Six lines are fixed: header, blank, title, categories, yield, blank. Having them all is what
    // makes the indexes up to i + 5 valid below. The comma operator lets fail(), which returns
    // nothing, share the return statement.
    if (lines.size() < i + 6) return fail(i, lines[i], "recipe cut short"), breaks;
    if (!lines[i + 1].empty()) fail(i + 1, lines[i + 1], "no blank line after the header");
    // The label takes 13 characters and the title at most 60. Sizes are counted in bytes, so a
    // character of two UTF-8 bytes counts twice.
    if (!lines[i + 2].starts_with("      Title: ") || lines[i + 2].size() > 13 + 60)
      fail(i + 2, lines[i + 2], "title");
    // Four commas separate the five categories allowed.
    if (!lines[i + 3].starts_with(" Categories:") || std::ranges::count(lines[i + 3], ',') > 4)
      fail(i + 3, lines[i + 3], "categories");
    // The minimum keeps substr from throwing on a line shorter than the label; the yield is then
    // empty and fails the test below.
    const std::string yield = lines[i + 4].substr(std::min<std::size_t>(13, lines[i + 4].size()));
    const std::size_t digits = yield.find(' ');
    // The yield must be a number of one to four digits, not starting with 0, then a blank and some
    // text: "1 recipe" passes, "some" has no blank and fails. The test for npos comes before
    // digits is used as a length.
    if (!lines[i + 4].starts_with("      Yield: ") || digits == std::string::npos || digits > 4 ||
        !isDigits(yield.substr(0, digits)) || yield[0] == '0' || digits + 1 == yield.size())
      fail(i + 4, lines[i + 4], "yield");
    if (!lines[i + 5].empty()) fail(i + 5, lines[i + 5], "no blank line after the yield");
    i += 6;
    bool previousHeading = false;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
      const std::string &line = lines[i];
      // A heading starts with dashes, with or without MMMMM in front, and ends with one. It needs
      // at least 40 characters, one more than an ingredient line may have, and may not directly
      // follow another heading.
      const bool isHeading = (line.starts_with("MMMMM-") || line.starts_with("-")) && line.ends_with("-");
      if (isHeading && (line.size() < 40 || previousHeading)) fail(i, line, "heading");
      previousHeading = isHeading;
      if (isHeading) continue;
      // Twelve blanks more make the fixed positions below valid even for a line of one character.
      // The size limit is still tested on the line itself.
      const std::string padded = line + std::string(12, ' ');
      const std::string amount = padded.substr(0, 7), unit = padded.substr(8, 2), text = padded.substr(11);
      // Columns 8 and 11 are the blanks between amount, unit and text. In "      2 cups Flour" the
      // "p" stands in column 11, so the line fails here and its columns are not judged further.
      if (line.size() > 39 || padded[7] != ' ' || padded[10] != ' ') {
        fail(i, line, "ingredient layout");
        continue;
      }
      if (amount == "       " && unit == "  " && text.starts_with("-")) continue;  // a continuation
      // Only the blanks in front are removed. An amount that ends before column 7 keeps a blank
      // behind it, and isColumnAmount refuses that.
      if (amount != "       " && !isColumnAmount(amount.substr(amount.find_first_not_of(' '))))
        fail(i, line, "amount not right-aligned in columns 1-7");
      // A code of one letter belongs in column 9 with a blank behind it: "T " is cut to "T" and
      // looked up, " T" fails for its first blank.
      if (unit != "  " && (unit[0] == ' ' || !isCode(unit.substr(0, unit.find(' ')))))
        fail(i, line, "unit not a code in columns 9-10");
      // A line of 11 characters or fewer has no ingredient text, as for an amount alone; there the
      // blank seen at column 12 is only padding.
      if (text.starts_with(" ") && line.size() > 11) fail(i, line, "text not at column 12");
    }
    for (; i < lines.size() && lines[i] != "MMMMM"; ++i) {
      if (lines[i].empty()) continue;
      // Exactly two blanks: a third fails as well. For a line of just two blanks, index 2 reads
      // the string's terminator, which is no blank.
      if (!lines[i].starts_with("  ") || lines[i][2] == ' ')
        fail(i, lines[i], "direction not indented two blanks");
      if (lines[i].size() > 77) fail(i, lines[i], "over 77 columns");
    }
    if (i == lines.size()) return fail(i, "", "no MMMMM"), breaks;
    // Blank lines between recipes are skipped, so the outer loop stands either on the next header
    // or at the end of the file.
    for (++i; i < lines.size() && lines[i].empty(); ++i) {
    }
  }
  return breaks;
}

TEST(MealMasterWrite, EveryExportKeepsTheRulesPeersReadBackBy) {
  for (const Encoding e : {Encoding::Cp1252, Encoding::Utf8, Encoding::Cp437, Encoding::Latin1}) {
    SCOPED_TRACE(std::string(encodingName(e)));
    // The checker counts bytes, which suits these samples in UTF-8 too: the accented recipe is
    // short, and its "½" is written as 1/2, so the amount columns stay ASCII.
    const std::string bytes = exported(samples(), e);
    int recipes = 0;
    EXPECT_THAT(peerRuleBreaks(bytes, recipes), IsEmpty());
    EXPECT_EQ(recipes, 5);
  }
  // The checker itself sees what breaks the rules.
  int recipes = 0;
  // One file with a fault for several rules at once. "cups" runs over column 11, "zz" sits in the
  // right columns but is no code, the tab and the third blank spoil the directions, and "Done."
  // ends in a lone LF.
  const auto breaks = peerRuleBreaks(
      "MMMMM----- Meal-Master\r\n\r\n      Title: A\r\n Categories: \r\n      Yield: some\r\n\r\n"
      "      2 cups Flour\r\n    1/2 zz Salt\r\n\r\n\tMix.\r\n   Stir.\r\n  Done.\n\r\nMMMMM\r\n",
      recipes);
  EXPECT_EQ(recipes, 1);
  for (const char *why : {"a tab", "CR LF", "yield", "[      2 cups Flour]: ingredient layout",
                          "[    1/2 zz Salt]: unit", "[   Stir.]: direction"})
    EXPECT_THAT(breaks, Contains(HasSubstr(why)));
}

TEST(MealMasterWrite, TheFileAndEachRecipeBegin) {
  const std::string bytes = exported({make("Tea", "Drinks", "", {})});
  // The three empty lines at the end are the one after the yield, the one closing an ingredient
  // block without lines, and the one before MMMMM. A recipe with no yield of its own gets "1
  // recipe".
  EXPECT_EQ(bytes,
            "Exported by Saffronel 1.0, encoding windows-1252\r\n"
            "\r\n"
            "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n"
            "\r\n"
            "      Title: Tea\r\n"
            " Categories: Drinks\r\n"
            "      Yield: 1 recipe\r\n"
            "\r\n"
            "\r\n"
            "\r\n"
            "MMMMM\r\n");
}

// A whole recipe's title, yield, categories and source, where peers and our import read them back.
TEST(MealMasterWrite, AWholeRecipeWritesItsTitleYieldCategoriesAndSource) {
  // The name is the title cut to 35 characters. The file must show the full title instead, and
  // nothing of the cut name.
  Recipe r = make("Grandmother's Slow Braised Beef wit", "Beef", "Brown the beef.", {{"1 lb", "Beef"}},
                  "6 servings", {"Stews", "Winter"});
  r.title = "Grandmother's Slow Braised Beef with Winter Vegetables";
  r.source = "beef.mmf:12";
  r.totalTime = "3 h 30 min";
  std::vector<std::string> notes;
  EXPECT_EQ(exported({r}),
            "Exported by Saffronel 1.0, encoding windows-1252\r\n"
            "\r\n"
            "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n"
            "\r\n"
            "      Title: Grandmother's Slow Braised Beef with Winter Vegetables\r\n"
            " Categories: Beef, Stews, Winter\r\n"
            "      Yield: 6 servings\r\n"
            "\r\n"
            "      1 lb Beef\r\n"
            "\r\n"
            "  Brown the beef.\r\n"
            "\r\n"
            "  Imported from: beef.mmf:12\r\n"
            "  Total time: 3 h 30 min\r\n"
            "\r\n"
            "MMMMM\r\n");
  // A category the reader would split or drop is named.
  r.categories = {"Stews, slow", "None"};
  std::ostringstream ignored;
  Writer(ignored).bytes(r, notes);
  // Categories are counted as the file lists them, with the type as the first. The two set above
  // are therefore numbers 2 and 3.
  EXPECT_THAT(notes, ElementsAre("category 2: comma, read back as two categories",
                                 "category 3: \"None\", which an import drops"));
  // A yield longer than its line holds is cut there, and named.
  r.categories = {};
  // The label takes 13 of the 77 columns and leaves 64, so six of the 70 characters go.
  r.yield = std::string(70, 'y');
  notes.clear();
  const std::string text = Writer(ignored).bytes(r, notes);
  EXPECT_NE(text.find("      Yield: " + std::string(64, 'y') + "\r\n"), std::string::npos) << text;
  EXPECT_THAT(notes, ElementsAre("yield cut to 64 characters"));
}

// Plain ASCII recipes are written straight into the file, the others through their text: either way the
// file holds toText's text with CR LF line ends.
TEST(MealMasterWrite, TheFileHoldsTheRecipesTextWithCrLfLineEnds) {
  std::vector<Recipe> recipes = samples();
  // A tab, a CR and control bytes keep this recipe from counting as plain ASCII, so it takes the
  // way through the text, as the accented sample does.
  recipes.push_back(make("Tabs\tand CR", "Odd", "One\rtwo\x01", {{"1\x7f", "Egg"}, {"2 c", "Flour\x1b"}}));
  for (const Recipe &r : recipes) {
    SCOPED_TRACE(r.name);
    std::string expected = "Exported by Saffronel 1.0, encoding utf-8\r\n\r\n";
    // The UTF-8 export needs no other change than the line ends, which makes a comparison byte by
    // byte possible. With one recipe per export, the file's first line comes in front each time.
    for (const char c : toText(r)) expected += c == '\n' ? "\r\n" : std::string(1, c);
    EXPECT_EQ(exported({r}, Encoding::Utf8), expected);
  }
}

// A record is written from its own bytes where they are plain ASCII: the same bytes and notes as for the
// recipe fromRecord reads from it, in every encoding. Generated records of the pieces the writer's rules
// turn on, one in four with a byte that is not plain.
TEST(MealMasterWrite, ARecordIsWrittenAsTheRecipeItHolds) {
  using storage::RecipeRecord;
  using F = RecipeRecord::Field;
  // The fixed seed gives the same records on each run with one standard library, so the number k
  // in the trace finds a failing record again. Other libraries may draw differently, since the
  // distribution's results are not laid down by the standard.
  std::mt19937 random(20261222);
  // Gives 0 to n - 1, and n must be at least 1. Callers that want a full width included therefore
  // pass the width plus one.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> pieces = {"2",        "1/2",
                                           "1 1/2",    "0.5",
                                           " c",       " cups",
                                           " T",       " Tbsp.",
                                           " lb",      " a pinch",
                                           ":",        ":x ",
                                           "Date: ",   "Type: ",
                                           "Time: ",   "Oven temperature: ",
                                           "MMMMM",    "-----",
                                           ",",        "Soup, ",
                                           "__/__/__", std::string(40, 'w'),
                                           " ",        "  ",
                                           "x",        "Stir well. "};
  // CR LF is listed twice so that it comes up in half the draws. These line ends go into the
  // preparation of plain records too.
  const std::vector<std::string> breaks = {"\r\n", "\r\n", "\r", "\n"};
  const std::vector<std::string> odd = {"\xE9", "\x1B", "\x80", "\x81", "\x7F", "\r", "\n"};
  // Starts with up to two blanks, adds pieces until the width is reached, then cuts to exactly
  // that width. The cut may fall inside a word or between CR and LF, which is wanted: a field of
  // fixed size can end there too. A width of 0 gives an empty string.
  const auto text = [&](std::size_t width, bool preparation, bool plain) {
    std::string s(static_cast<std::size_t>(pick(3)), ' ');
    while (s.size() < width) {
      if (preparation && pick(6) == 0)
        s += breaks[static_cast<std::size_t>(pick(4))];
      else if (!plain && pick(10) == 0)
        s += odd[static_cast<std::size_t>(pick(static_cast<int>(odd.size())))];
      else
        s += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
    }
    s.resize(width);
    return s;
  };
  const auto put = [](RecipeRecord &r, std::string_view field, const std::string &bytes) {
    // The field must be a view into this very record, because its place is worked out from the
    // distance between the two pointers. The bytes may not be longer than the field, or they run
    // into the next one.
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + (field.data() - r.bytes.data()));
  };
  for (int k = 0; k < 400; ++k) {
    RecipeRecord record;
    const bool plain = k % 4 != 0;
    for (const F f :
         {F::Name, F::Date, F::Type, F::OvenTemp, F::CookingType, F::PrepTime, F::CookTime, F::Preparation})
      if (pick(4) != 0)
        put(record, record.raw(f),
            text(static_cast<std::size_t>(pick(static_cast<int>(record.raw(f).size()) + 1)),
                 f == F::Preparation, plain));
    // pick gives 0 to kLines, so i starts between -1, for no ingredient lines at all, and the last
    // line.
    for (int i = pick(RecipeRecord::kLines + 1) - 1; i >= 0; --i) {
      if (pick(3) == 0) continue;  // blank lines between used ones
      put(record, record.rawAmount(i), text(static_cast<std::size_t>(pick(11)), false, plain));
      put(record, record.rawIngredient(i), text(static_cast<std::size_t>(pick(21)), false, plain));
    }
    const exchange::Recipe recipe = exchange::fromRecord(record);
    for (const Encoding e : {Encoding::Cp1252, Encoding::Utf8, Encoding::Cp437, Encoding::Latin1}) {
      SCOPED_TRACE(std::to_string(k) + " " + std::string(encodingName(e)));
      // append() puts its text into the string it is given, so the sink can ignore what it
      // receives.
      const Writer writer([](std::string_view) {}, e);
      std::string fromBytes, fromText;
      std::vector<std::string> bytesNotes, textNotes;
      writer.append(fromBytes, record, bytesNotes);
      writer.append(fromText, recipe, textNotes);
      // Neither side is compared with a literal, so an error both ways share goes unseen here; the
      // tests with written-out text have to catch it.
      EXPECT_EQ(fromBytes, fromText);
      EXPECT_EQ(bytesNotes, textNotes);
    }
  }
}

// Codes as they are, unit words in any letter case; the same for UTF-8 words and code points.
TEST(MealMasterWrite, UnitCodesForCodesAndWords) {
  // "Ts" and "TS" fail because codes must match exactly, while "CUPS" passes as a word. One plural
  // "s" is accepted but not a second, and a final dot does no harm. "\xFF" is not valid UTF-8 and
  // must simply find no unit.
  const struct {
    std::string word, code;
  } cases[] = {
      {"c", "c"},
      {"T", "T"},
      {"t", "t"},
      {"ts", "ts"},
      {"Ts", ""},
      {"TS", ""},
      {"cups", "c"},
      {"CUPS", "c"},
      {"Tbsp.", "tb"},
      {"Pound", "lb"},
      {"millilitres", "ml"},
      {"tablespoons", "tb"},
      {"tablespoonss", ""},
      {"tablespoonsss", ""},
      {"clove", ""},
      {"", ""},
      {"caf\xC3\xA9", ""},
      {"\xFF", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(exchange::mealmaster::text::unitCodeFor(std::string_view(c.word)), c.code);
    const std::u32string codePoints = exchange::mealmaster::text::decodeUtf8(c.word);
    EXPECT_EQ(exchange::mealmaster::text::toUtf8(exchange::mealmaster::text::unitCodeFor(codePoints)),
              c.code);
  }
}

// Numbers, ranges and unit codes go into their columns as they are; other amount text goes in front of the
// ingredient, which an import reads as part of it, and the line is noted.
TEST(MealMasterWrite, AmountsTheFormatHoldsGoIntoTheirColumnsOtherTextInFront) {
  // text is the ingredient block alone with LF line ends, empty where the line is left out; an
  // empty note means that none is expected. Columns 12 to 39 give the ingredient 28 places, so the
  // long word is cut after "Averyveryverylongwordthatdoe" and the rest follows a dash on the next
  // line.
  const struct {
    Line line;
    std::string text, note;
  } cases[] = {
      {{"2", "Eggs"}, "      2    Eggs\n", ""},
      {{"1 tb", "Oil"}, "      1 tb Oil\n", ""},
      {{"3 T", "Sugar"}, "      3 T  Sugar\n", ""},
      {{"1 1/2", "Lemons"}, "  1 1/2    Lemons\n", ""},
      {{"0.5 l", "Milk"}, "    0.5 l  Milk\n", ""},
      {{"1-2", "Onions"}, "    1-2    Onions\n", ""},
      {{"1-2 c", "Milk"}, "    1-2 c  Milk\n", ""},
      {{"pk", "Yeast"}, "        pk Yeast\n", ""},
      {{"2 lg", "Eggs"}, "      2 lg Eggs\n", ""},
      {{"", "Salt"}, "           Salt\n", ""},
      {{"", "-Pecorino"}, "            -Pecorino\n", ""},  // not the continuation of the line before
      {{"2", "-dash"}, "      2    -dash\n", ""},
      {{"2", ""}, "      2\n", ""},
      {{"2 large", "Eggs"}, "           2 large Eggs\n", "line 1: amount '2 large'"},
      {{"2 cups", "Flour"}, "           2 cups Flour\n", "line 1: amount '2 cups'"},
      {{"1/2 Pound", "Butter"}, "           1/2 Pound Butter\n", "line 1: amount '1/2 Pound'"},
      {{"1,5 kg", "Flour"}, "           1,5 kg Flour\n", "line 1: amount '1,5 kg'"},
      {{"a pinch", "Salt"}, "           a pinch Salt\n", "line 1: amount 'a pinch'"},
      {{"2 cloves", "Garlic"}, "           2 cloves Garlic\n", "line 1: amount '2 cloves'"},
      {{"12345678", "Grains"}, "           12345678 Grains\n", "line 1: amount '12345678'"},
      {{"2 c c", "Flour"}, "           2 c c Flour\n", "line 1: amount '2 c c'"},
      {{"2  c", "Flour"}, "           2  c Flour\n", "line 1: amount '2  c'"},
      {{"1½ ts", "Salt"}, "  1 1/2 ts Salt\n", "line 1: amount '1½ ts' written as '1 1/2 ts'"},
      {{" 1", "Egg"}, "      1    Egg\n", "line 1: amount with a leading blank"},
      {{"1", " Egg"}, "      1    Egg\n", "line 1: ingredient with a leading blank"},
      {{"", ""}, "", "line 1: blank, left out"},
      {{"1 c", "Parmesan cheese, grated; or Pecorino Romano"},
       "      1 c  Parmesan cheese, grated; or\n           -Pecorino Romano\n",
       ""},
      {{"", "Averyveryverylongwordthatdoesnotfitatall"},
       "           Averyveryverylongwordthatdoe\n           -snotfitatall\n",
       "line 1: a word longer than a line cut"},
      // Blanks inside the text stay; a line wraps at a single blank where the rest then fits.
      {{"2", "Yams OR  sweet potatoes, peeled and cubed"},
       "      2    Yams OR  sweet potatoes,\n           -peeled and cubed\n",
       ""},
      {{"", "Yams OR                       1/4 cup butter"},
       "           Yams OR\n           -1/4 cup butter\n",
       "line 1: run of blanks where a line wraps read back as one blank"},
      // A continuation keeps the dashes of the text: "-OR-" and "--" stay as they are at column 12,
      // "OR-" and "- (x)" come after a "- ".
      {{"1 lb", "Button mushrooms, sliced -OR- chanterelles"},
       "      1 lb Button mushrooms, sliced\n           -OR- chanterelles\n",
       ""},
      {{"1 c", "Raisins or sultanas, soaked -- (golden raisins)"},
       "      1 c  Raisins or sultanas, soaked\n           -- (golden raisins)\n",
       ""},
      {{"1 c", "Raisins or sultanas, soaked - (golden raisins)"},
       "      1 c  Raisins or sultanas, soaked\n           - - (golden raisins)\n",
       ""},
      {{"1 c", "Raisins or sultanas, soaked, OR- golden"},
       "      1 c  Raisins or sultanas, soaked,\n           - OR- golden\n",
       ""},
      {{"1 c", "Raisins or sultanas, soakedxyz OR- golden"},
       "      1 c  Raisins or sultanas,\n           -soakedxyz OR- golden\n",
       ""},
      // "cc", which peers do not take for a unit, is written in front of the ingredient.
      {{"400 cc", "Water, 40°C"}, "           400 cc Water, 40°C\n", "line 1: amount '400 cc'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line.amount + "|" + c.line.ingredient);
    const Recipe r = make("X", "Y", "", {c.line});
    const std::string text = toText(r);
    const std::string head = "      Yield: 1 recipe\n\n";
    const auto at = text.find(head) + head.size();
    // The block runs from behind the yield's empty line to the next empty line. The 1 takes in the
    // LF of its last line. With nothing written the empty line comes at once, and adding 1 would
    // wrongly pick up that LF.
    EXPECT_EQ(text.substr(at, text.find("\n\n", at) - at + (c.text.empty() ? 0 : 1)), c.text);
    std::ostringstream out;
    std::vector<std::string> notes;
    Writer(out).write(r, notes);
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    // What is not named comes back as it was.
    if (c.note.empty() && !c.text.empty()) {
      // The text ends its lines in LF alone, so this also shows that the reader takes such lines.
      const auto back = readBytes(text, Encoding::Utf8);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].recipe.lines, r.lines);
    }
  }
}

// Each line a paragraph; a line that fits keeps its blanks, an empty one is an empty line.
TEST(MealMasterWrite, DirectionsOneParagraphPerLineIndentedAndWrappedAt77) {
  // With its indent the second line reaches column 65 after "past the". A blank and
  // "seventy-seventh" would bring it to 81, so it wraps there, without an empty line between the
  // two halves.
  const Recipe r =
      make("X", "Y",
           "First  line,   spaced.\nSecond line is long enough to wrap: it goes on and on, past the "
           "seventy-seventh column of the line.\n\nThird.\n  Indented.",
           {{"1", "Egg"}});
  EXPECT_THAT(toText(r), HasSubstr("      1    Egg\n"
                                   "\n"
                                   "  First  line,   spaced.\n"
                                   "\n"
                                   "  Second line is long enough to wrap: it goes on and on, past the\n"
                                   "  seventy-seventh column of the line.\n"
                                   "\n"
                                   "\n"  // the empty line
                                   "  Third.\n"
                                   "\n"
                                   "    Indented.\n"
                                   "\n"
                                   "MMMMM\n"));
  // What the reader does not give back: the empty line, the leading blanks.
  std::ostringstream out;
  std::vector<std::string> notes;
  Writer(out).write(r, notes);
  EXPECT_THAT(notes, ElementsAre("preparation line 3: empty", "preparation line 5: leading blank"));
}

TEST(MealMasterWrite, FieldsMealMasterLacksAreTheLastDirectionLines) {
  Recipe r = samples()[0];
  // A reader splits the categories at the comma, so the whole type is repeated as a "Type:" line
  // behind the directions, from which it can be restored.
  r.type = "Soups, Italian";
  EXPECT_THAT(toText(r), HasSubstr(" Categories: Soups, Italian\n"));
  EXPECT_THAT(toText(r), HasSubstr("  Serve with bread.\n"
                                   "\n"
                                   "  Date: 12/03/93\n"
                                   "  Oven temperature: 350\n"
                                   "  Type of cooking: Simmer\n"
                                   "  Preparation time: 20 min\n"
                                   "  Time: 1 hour\n"
                                   "  Type: Soups, Italian\n"
                                   "\n"
                                   "MMMMM\n"));
  // Only what holds something; a type without a comma is in Categories alone; five categories at most.
  const std::string comma = toText(samples()[1]), wide = toText(samples()[2]);
  // The sample's date is the unfilled mask "__/__/__", which counts as no date.
  EXPECT_EQ(comma.find("Date:"), std::string::npos);
  EXPECT_EQ(toText(samples()[4]).find("Type:"), std::string::npos);
  EXPECT_THAT(wide, HasSubstr(" Categories: a, b, c, d, e\n"));
  EXPECT_THAT(wide, HasSubstr("  Type: a,b,c,d,e,f,g\n"));
  // A preparation line that would read as one of them, or that starts with ":", gets a ":" of its own.
  EXPECT_THAT(comma, HasSubstr("\n  2 eggs make it richer.\n\n  :Time: to stir is now.\n"));
  // The reader takes one ":" off again, so a line that starts with its own must be written with
  // two; otherwise the smile would lose its first character.
  EXPECT_THAT(toText(samples()[3]), HasSubstr("\n  ::-) a smile\n\n  :Date: tomorrow\n"));
}

TEST(MealMasterWrite, EncodingsNameThemselvesAndMarkWhatTheyLack) {
  const struct {
    Encoding encoding;
    std::string firstLine, bytes;
    std::vector<std::string> notes;
  } cases[] = {
      {Encoding::Cp1252, "windows-1252", "Caf\xE9 \x80", {}},
      {Encoding::Utf8, "utf-8", "Caf\xC3\xA9 \xE2\x82\xAC", {}},
      {Encoding::Latin1, "iso-8859-1", "Caf\xE9 ?", {"U+20AC in the name written as ?"}},
      {Encoding::Cp437, "cp437", "Caf\x82 ?", {"U+20AC in the name written as ?"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.firstLine);
    std::string bytes;
    // The sink appends, since the bytes of one file may arrive in more than one call.
    Writer writer([&](std::string_view b) { bytes += b; }, c.encoding);
    std::vector<std::string> notes;
    writer.write(make("Café €", "Cakes", "", {}), notes);
    // The name in the first line is not just for people: the round trip below expects detection to
    // arrive at the encoding the file was written in.
    EXPECT_TRUE(bytes.starts_with("Exported by Saffronel 1.0, encoding " + c.firstLine + "\r\n"));
    EXPECT_THAT(bytes, HasSubstr("Title: " + c.bytes + "\r\n"));
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(MealMasterWrite, ControlCharactersAndLongTitlesAreNoted) {
  std::vector<std::string> notes;
  std::ostringstream out;
  Writer writer(out);
  writer.write(make(std::string(61, 'A'), "Ty\x1bpe", "Line\x01 one\nLine two", {{"1\x7f", "Egg"}}), notes);
  // The title is one character too long. The notes go through name, type, preparation and then
  // ingredient lines, although the file holds the ingredients before the directions.
  EXPECT_THAT(notes,
              ElementsAre("name cut to 60 characters", "control character in the type written as a blank",
                          "control character in the preparation written as a blank",
                          "control character in the line 1 written as a blank"));
  EXPECT_THAT(out.str(), HasSubstr("      Title: " + std::string(60, 'A') + "\r\n Categories: Ty pe\r\n"));
  // Two blanks: one stands for the control character, the other was there before.
  EXPECT_THAT(out.str(), HasSubstr("  Line  one\r\n"));
}

TEST(MealMasterWrite, OurReaderReadsOurExportBack) {
  const auto originals = samples();
  for (const Encoding e : {Encoding::Cp1252, Encoding::Utf8}) {
    SCOPED_TRACE(std::string(encodingName(e)));
    Encoding taken{};
    const auto entries = readAuto(exported(originals, e), &taken);
    // Checked before the entries, as a wrong guess would show up below as damaged accents and hide
    // the cause.
    EXPECT_EQ(taken, e);
    ASSERT_EQ(entries.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
      Recipe expected = originals[i];
      // The mask is not written, so the reader can only give back an empty date.
      if (expected.date == "__/__/__") expected.date.clear();
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(entries[i].skipped, "");
      EXPECT_THAT(entries[i].notes, IsEmpty());
      // Every field but the ingredient lines comes back as it was.
      Recipe back = entries[i].recipe;
      // The lines are set equal on purpose, so that the comparison covers the remaining fields;
      // the changed lines are spelled out after the loop.
      back.lines = expected.lines;
      EXPECT_EQ(back, expected);
    }
    // Amounts come back as the columns hold them; other amount text is part of the ingredient.
    EXPECT_EQ(entries[0].recipe.lines, (std::vector<Line>{{"", "2 cups Dried beans"},
                                                          {"1", "Onion, chopped"},
                                                          {"1 1/2 ts", "Salt"},
                                                          {"", "a pinch Saffron"},
                                                          {"3 T", "Olive oil"}}));
    EXPECT_EQ(entries[2].recipe.lines,
              (std::vector<Line>{{"", "to taste Black pepper, ground"}, {"", "12345678 Grains of rice"}}));
    EXPECT_EQ(entries[4].recipe.lines, (std::vector<Line>{{"1/2 c", "Sugar"}}));  // the columns hold ASCII
  }
}

}  // namespace

namespace {

// Wrapping moves words to the next line, and at a run of blanks joins them; neither may make a field of
// the preparation.
TEST(MealMasterWrite, AWrappedPreparationNeverReadsBackAsAField) {
  // Chosen for the wrap: indent, mark, "Preparation time: " and 52 letters end at column 73, and "
  // Type:" would reach 79. "Type:" thus starts a line of its own, exactly where a field would
  // stand.
  const std::string rise(52, 'z');
  const struct {
    std::string preparation, text, back;
  } cases[] = {
      {"Preparation time: " + rise + " Type: rye", "\n  :Preparation time: " + rise + "\n  Type: rye\n",
       "Preparation time: " + rise + " Type: rye"},
      // The run stays, so the first line is no field and needs no mark.
      {"Preparation    time: " + rise + " Type: rye", "\n  Preparation    time: " + rise + "\n  Type: rye\n",
       "Preparation    time: " + rise + " Type: rye"},
      // Wrapped at the run, the one place that fits: the next line starts as a field would.
      {std::string(61, 'w') + "    Preparation time: 1 hour " + std::string(60, 'v'),
       "\n  " + std::string(61, 'w') + "\n  Preparation time: 1 hour\n  " + std::string(60, 'v') + "\n",
       std::string(61, 'w') + " Preparation time: 1 hour " + std::string(60, 'v')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.preparation);
    const Recipe r = make("Wrapped", "Tests", c.preparation, {});
    const std::string text = toText(r);
    EXPECT_THAT(text, HasSubstr(c.text));
    const auto back = readBytes(text, Encoding::Utf8);
    ASSERT_EQ(back.size(), 1u);
    // Three things must hold: no preparation time appears, the type is still the one from the
    // categories, and the words stay in the preparation.
    EXPECT_EQ(back[0].recipe.prepTime, "");
    EXPECT_EQ(back[0].recipe.type, "Tests");
    EXPECT_EQ(back[0].recipe.preparation, c.back);
  }
}

}  // namespace

namespace {

// What the reader would not give back, named field by field, and the text written for it.
TEST(MealMasterWrite, WhatAnImportWouldChangeIsNamed) {
  // Takes a pointer to a member, so each case changes one field of an otherwise harmless recipe
  // and the notes can come from that field alone.
  const auto withField = [](std::string Recipe::*field, std::string value) {
    Recipe r = make("Soup", "Soups", "Stir.", {{"1", "Leek"}});
    r.*field = std::move(value);
    return r;
  };
  // The cases sit on both sides of the limit. A word of 76 letters fills the 75 places after the
  // indent and leaves one letter over. With 71 letters, two blanks and "two", the line would end
  // at column 78, so it has to wrap at the run, and that is noted.
  const struct {
    Recipe recipe;
    std::vector<std::string> notes;
    std::string text;  // a part of the text written
  } cases[] = {
      {withField(&Recipe::name, " Apple Pie"), {"name: leading blank"}, "      Title: Apple Pie\n"},
      {withField(&Recipe::name, ""), {"name: empty, which an import skips"}, "      Title:\n"},
      {withField(&Recipe::type, " Cakes"), {"type: leading blank"}, " Categories: Cakes\n"},
      {withField(&Recipe::type, ""), {"type: empty, which an import fills in"}, " Categories:\n"},
      // Readers take "None" for no category: the type follows the directions as well.
      {withField(&Recipe::type, "None"), {}, "  Stir.\n\n  Type: None\n"},
      {withField(&Recipe::ovenTemp, " 350"),
       {"oven temperature: leading blank"},
       "  Oven temperature: 350\n"},
      {withField(&Recipe::date, "__/__/__"), {}, "  Stir.\n\nMMMMM\n"},
      {withField(&Recipe::date, "/"), {}, "  Date: /\n"},
      {withField(&Recipe::preparation, "Stir.\rServe."),
       {"preparation line 1: lone CR, read back as a line break"},
       "  Stir.\n\n  Serve.\n"},
      {withField(&Recipe::preparation, "Stir.\n"), {"preparation line 2: empty"}, "  Stir.\n\n\nMMMMM\n"},
      {withField(&Recipe::preparation, "Stir  "), {}, "  Stir\n"},  // the blanks at the end are padding
      {withField(&Recipe::preparation, "Stir  \nServe."), {"preparation line 1: trailing blank"}, "  Stir\n"},
      {withField(&Recipe::preparation, std::string(76, 'w')),
       {"preparation line 1: a word longer than a line cut"},
       "  " + std::string(75, 'w') + "\n  w\n"},
      // Runs of blanks stay where the line wraps at a single blank; one where it must wrap is named.
      {withField(&Recipe::preparation, "Two  blanks " + std::string(70, 'x')),
       {},
       "  Two  blanks\n  " + std::string(70, 'x') + "\n"},
      {withField(&Recipe::preparation, "Two blanks  and " + std::string(60, 'x') + "  then"),
       {},
       "  Two blanks  and\n  " + std::string(60, 'x') + "  then\n"},
      {withField(&Recipe::preparation, std::string(71, 'x') + "  two"),
       {"preparation line 1: run of blanks where a line wraps read back as one blank"},
       "  " + std::string(71, 'x') + "\n  two\n"},
      // Without ingredients the first direction line follows the fields; this one reads as an amount.
      {make("Soup", "Soups", "1 1/2 c  and more", {}),
       {"preparation line 1: read back as an ingredient"},
       "\n\n  1 1/2 c  and more\n"},
      {make("Soup", "Soups", "Stir well and serve.", {}), {}, "\n\n  Stir well and serve.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::ostringstream out;
    std::vector<std::string> notes;
    Writer(out).write(c.recipe, notes);
    EXPECT_EQ(notes, c.notes);
    EXPECT_THAT(toText(c.recipe), HasSubstr(c.text));
    // A note is no false alarm: the recipe read back differs. (That what is not named comes back is the
    // round trip's property.)
    // An empty type is filled in by the import, not by the reader.
    const auto back = readBytes(toText(c.recipe), Encoding::Utf8);
    // The order of the tests matters: the size is known to be 1 before back[0] is touched. A
    // recipe the reader skips, as for an empty name, is left out because there is nothing useful
    // to compare.
    if (!c.notes.empty() && !c.recipe.type.empty() && back.size() == 1 && back[0].skipped.empty()) {
      EXPECT_NE(back[0].recipe, c.recipe);
    }
  }
}

}  // namespace
