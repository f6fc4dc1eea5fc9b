// import: what it keeps of recipes that share a name, files in which it finds nothing, the keys it is
// given, and what it says about the recipe file it appends to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "storage/ansi.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/cli/runcli.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// A recipe of eight lines, its header on the first.
std::string recipe(const std::string &title, const std::string &ingredient,
                   const std::string &categories = "Snacks") {
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: " + title +
         "\n Categories: " + categories + "\n      Yield: 4\n\n      1 c  " + ingredient + "\n\nMMMMM\n";
}

// Starts with an empty data folder and no recipe file. A test that needs earlier records writes
// them itself, and the record numbers it expects count on from those.
class Import : public ::testing::Test {
 protected:
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data.path().string()});
    return clitest::runCli(args);
  }
  std::string in(const char *file) const { return (inputs / file).string(); }
  fs::path recipes() const { return data / "recipe.sfn"; }
  fs::path ingredients() const { return data / "ingreds.sfn"; }
  // Gives only the standard output. It is the short way to check record numbers, types and names
  // together after an import.
  std::string list() { return run({"list"}).out; }
  std::vector<std::string> ingredientNames() const {
    std::vector<std::string> names;
    // The callback returns false so that the scan goes on to the next record. Each name is copied
    // into a string of its own, without the blanks at its end.
    storage::scanIngredients({"ingreds.sfn", ingredients()},
                             [&](std::uint32_t, const storage::IngredientRecord &i) {
                               names.emplace_back(storage::trimRight(i.name()));
                               return false;
                             });
    return names;
  }

  testsupport::TempDir data, inputs;
};

// Three recipes called Falafel, two of them alike, and a Hummus unlike the one in the recipe file.
const std::string kFalafel = recipe("Falafel", "Chickpeas") + recipe("Falafel", "Fava beans") +
                             recipe("Falafel", "Chickpeas") + recipe("Hummus", "Tahini");

// The old rule: a recipe whose title is taken is skipped.
TEST_F(Import, SkipTakenSaysWhereTheRecipeOfItsTitleIs) {
  writeBytes(inputs / "falafel.mmf", kFalafel);
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Hummus")});
  const std::string f = in("falafel.mmf");
  const Result r = run({"import", "--skip-taken", f});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, f + ": read as utf-8\n" +                                                          //
                       f + ":9: skipped \"Falafel\": came earlier in this import at " + f + ":1\n" +  //
                       f + ":17: skipped \"Falafel\": the same recipe as " + f + ":1\n" +             //
                       f + ":25: skipped \"Hummus\": already in the recipe file as record 1\n" +      //
                       f + ": imported 1, skipped 3, cut 0\nappended record 2\n");

  // Imported again, each recipe equals a record: the log says which.
  const Result again = run({"import", f});
  EXPECT_NE(again.err.find(f + ":1: skipped \"Falafel\": the same recipe as record 2\n"), std::string::npos)
      << again.err;
}

// Enough names to make the table of kept names grow several times, and names that differ in case only.
TEST_F(Import, ManyNamesAreEachFoundAgain) {
  std::string archive;
  for (int i = 0; i < 300; ++i) archive += recipe("Soup " + std::to_string(i), "Water");
  for (int i = 0; i < 300; ++i) archive += recipe((i % 2 ? "SOUP " : "Soup ") + std::to_string(i), "Water");
  writeBytes(inputs / "soups.mmf", archive);
  const Result r = run({"import", "--skip-taken", in("soups.mmf")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": imported 300, skipped 300, cut 0\n"), std::string::npos) << r.err;
  const std::string f = in("soups.mmf");
  EXPECT_NE(r.err.find(f + ":2401: skipped \"Soup 0\": the same recipe as " + f + ":1\n"), std::string::npos);
  EXPECT_NE(r.err.find(f + ":4793: skipped \"SOUP 299\": came earlier in this import at " + f + ":2393\n"),
            std::string::npos);
}

TEST_F(Import, ADifferentRecipeIsKeptUnderTheFirstFreeTitle) {
  writeBytes(inputs / "falafel.mmf", kFalafel);
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Hummus"), testsupport::recipe("Falafel (2)")});
  const std::string f = in("falafel.mmf");
  const Result r = run({"import", f});
  EXPECT_EQ(r.status, 1);  // one is skipped as the same recipe
  EXPECT_EQ(r.err,
            f + ": read as utf-8\n" +                                                                    //
                f + ":9: renamed \"Falafel\" as \"Falafel (3)\": came earlier in this import at " + f +  //
                ":1\n" + f + ":17: skipped \"Falafel\": the same recipe as " + f + ":1\n" + f +          //
                ":25: renamed \"Hummus\" as \"Hummus (2)\": already in the recipe file as record 1\n" +  //
                f + ": imported 3, skipped 1, cut 0\nappended records 3-5\n");
  EXPECT_EQ(list(),
            "1\t\tHummus\n2\t\tFalafel (2)\n3\tSnacks\tFalafel\n4\tSnacks\tFalafel (3)\n"
            "5\tSnacks\tHummus (2)\n");

  // The suffix takes the place of the end of a name that would pass 35 bytes; --rename, which did this
  // before a plain import did, is still taken.
  const std::string longName(35, 'x');
  writeBytes(inputs / "long.mmf",
             recipe(longName, "Salt") + recipe(longName, "Pepper") + recipe(longName, "Oil"));
  EXPECT_EQ(run({"import", "--rename", in("long.mmf")}).status, 0);
  EXPECT_NE(list().find("\t" + longName + "\n7\tSnacks\t" + std::string(31, 'x') + " (2)\n8\tSnacks\t" +
                        std::string(31, 'x') + " (3)\n"),
            std::string::npos)
      << list();
}

// Archives as real ones are: two different recipes of one title, two whose titles agree in the name's 35
// characters, one the same as an earlier one, titles and categories in Greek and longer than the fields.
TEST_F(Import, APlainImportKeepsEveryDifferentRecipeAndQuotesWholeTitles) {
  const std::string first = std::string(CLI_FIXTURES) + "/first.mmf",
                    second = std::string(CLI_FIXTURES) + "/second.mmf";
  const Result r = run({"import", first, second});
  EXPECT_EQ(r.status, 1);  // one is skipped
  EXPECT_EQ(r.err,
            first + ": read as utf-8\n" +  //
                first +
                ":14: \"Kentucky Kernels - S.A. Express News - Karen H\" listed as \"Kentucky Kernels - "
                "S.A. Express New\" of type \"Hors d'oeuvres and f\"\n" +
                first + ":26: \"Φασολάδα\" listed as \"Phasoláda\" of type \"Soúpes\"\n" +  //
                first + ": imported 3, skipped 0, cut 0\n" +                                //
                second + ": read as utf-8\n" +                                              //
                second + ":1: renamed \"Falafel\" as \"Falafel (2)\": came earlier in this import at " +
                first + ":1\n" + second +
                ":14: \"Kentucky Kernels - S.A. Express News - Karen Haram\" listed as \"Kentucky Kernels - "
                "S.A. Express (2)\" of type \"Hors d'oeuvres and f\"\n" +
                second + ":27: skipped \"Falafel\": the same recipe as " + first + ":1\n" +  //
                second + ":40: \"Μουσακάς\" listed as \"Mousakás\" of type \"Kyríos\"\n" +   //
                second + ": imported 3, skipped 1, cut 0\nappended records 1-6\n");
  EXPECT_EQ(list(),
            "1\tMiddle Eastern\tFalafel\n"
            "2\tHors d'oeuvres and f\tKentucky Kernels - S.A. Express New\n"
            "3\tSoúpes\tPhasoláda\n"
            "4\tMiddle Eastern\tFalafel (2)\n"
            "5\tHors d'oeuvres and f\tKentucky Kernels - S.A. Express (2)\n"
            "6\tKyríos\tMousakás\n");
  // Every record's name holds letters only, no "?".
  EXPECT_EQ(list().find('?'), std::string::npos);

  // The whole title and every category, the first included, come back whole.
  const std::string backup = run({"export", "--format", "json"}).out;
  for (const char *whole :
       {"\"title\": \"Φασολάδα\"", "\"category\": \"Σούπες\"", "\"categories\": [\"Κυρίως\"]",
        "\"category\": \"Hors d'oeuvres and finger foods\"",
        "\"title\": \"Kentucky Kernels - S.A. Express News - Karen Haram\""})
    EXPECT_NE(backup.find(whole), std::string::npos) << whole;

  // MealMaster in UTF-8, schema.org and the site write the whole title and categories too.
  const std::string mealmaster = run({"export", "--encoding", "utf-8"}).out;
  EXPECT_NE(mealmaster.find("      Title: Φασολάδα\r\n Categories: Σούπες, Κυρίως\r\n"), std::string::npos);
  EXPECT_NE(mealmaster.find(" Categories: Hors d'oeuvres and finger foods, Party\r\n"), std::string::npos);
  const std::string schema = run({"export", "--format", "schema", "Φασολάδα"}).out;
  EXPECT_NE(schema.find(R"("recipeCategory":["Σούπες","Κυρίως"])"),
            std::string::npos)
      << schema;
  const fs::path site = inputs / "site";
  ASSERT_EQ(run({"export", "--format", "html", "--output", site.string()}).status, 0);
  const std::string index = testsupport::readBytes(site / "index.html");
  EXPECT_NE(index.find("<h2>Σούπες</h2>"), std::string::npos) << index;
  EXPECT_NE(index.find("<h2>Hors d'oeuvres and finger foods</h2>"), std::string::npos) << index;

  // Imported again, every recipe is the same as its record.
  const Result again = run({"import", first, second});
  EXPECT_NE(again.err.find(second + ": imported 0, skipped 4, cut 0\n"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find(second + ":1: skipped \"Falafel\": the same recipe as record 4\n"),
            std::string::npos);
}

// show, search, export and delete take the whole title (letter case as Unicode folds it) or the record's
// name.
TEST_F(Import, CommandsKnowARecipeByItsWholeTitleOrItsName) {
  ASSERT_EQ(
      run({"import", std::string(CLI_FIXTURES) + "/first.mmf", std::string(CLI_FIXTURES) + "/second.mmf"})
          .status,
      1);
  for (const char *known :
       {"Kentucky Kernels - S.A. Express News - Karen Haram",
        "kentucky kernels - s.a. express news - karen haram  ", "Kentucky Kernels - S.A. Express (2)"}) {
    const Result shown = run({"show", known});
    EXPECT_EQ(shown.status, 0) << known << shown.err;
    EXPECT_EQ(shown.out.rfind("NAME:Kentucky Kernels - S.A. Express News - Karen Haram      DATE:      "
                              "TYPE:Hors d'oeuvres and finger foods\n",
                              0),
              0u)
        << shown.out;
  }
  EXPECT_EQ(run({"show", "ΦΑΣΟΛΆΔΑ"}).out.rfind("NAME:Φασολάδα      DATE:      TYPE:Σούπες\n", 0), 0u);
  EXPECT_EQ(run({"show", "Phasoláda"}).status, 0);
  EXPECT_EQ(run({"show", "Kentucky Kernels - S.A. Express News"}).status, 1);
  EXPECT_EQ(run({"search", "μουσακάς"}).out, "6\tKyríos\tMousakás\n");
  EXPECT_EQ(run({"search", "Karen", "HARAM"}).out,
            "5\tHors d'oeuvres and f\tKentucky Kernels - S.A. Express (2)\n");
  EXPECT_NE(run({"export", "--format", "json", "Μουσακάς"}).out.find("\"title\": \"Μουσακάς\""),
            std::string::npos);

  const Result deleted =
      run({"delete", "--yes", "Kentucky Kernels - S.A. Express News - Karen H", "μουσακάς"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(list(),
            "1\tMiddle Eastern\tFalafel\n2\tSoúpes\tPhasoláda\n3\tMiddle Eastern\tFalafel (2)\n"
            "4\tHors d'oeuvres and f\tKentucky Kernels - S.A. Express (2)\n");
}

// A backup gives back every record it holds, alike or not; a recipe without a "name" member is no record.
TEST_F(Import, AJsonBackupKeepsEveryNamedRecipeItHolds) {
  writeBytes(inputs / "backup.json", R"({"recipes": [
    {"name": "Tea"},
    {"name": "Tea"},
    {"name": "Tea", "type": "Drinks", "photo": "tea.png"},
    {"type": "Soups"},
    {"name": ""}
  ]})");
  const std::string f = in("backup.json");
  const Result r = run({"import", f});
  EXPECT_EQ(r.status, 1);
  // An unknown field costs only that field: the recipe still goes in. An empty name counts as a
  // name, so four of the five are imported, and the one skipped makes the status 1.
  EXPECT_EQ(r.err, f + ":4: \"Tea\": unknown field \"photo\" ignored\n" +  //
                       f + ":5: skipped: no \"name\"\n" +                  //
                       f + ": imported 4, skipped 1, cut 0\nappended records 1-4\n");
  EXPECT_EQ(list(), "1\t\tTea\n2\t\tTea\n3\tDrinks\tTea\n4\t\t\n");

  // --type fills an empty type of a JSON recipe too.
  fs::remove(recipes());
  // The recipe file was removed first, so numbering starts at 1 again. The recipe without a name
  // is still skipped, which keeps the status at 1, and the type Drinks is not overwritten.
  EXPECT_EQ(run({"import", "--type", "Restored", f}).status, 1);
  EXPECT_EQ(list(), "1\tRestored\tTea\n2\tRestored\tTea\n3\tDrinks\tTea\n4\tRestored\t\n");
}

// Control characters in a MealMaster file become blanks; in a backup they are the record's own bytes.
TEST_F(Import, AJsonBackupRestoresControlCharactersByteForByte) {
  RecipeRecord r = testsupport::recipe("Tab\there");
  // A hexadecimal escape runs on for as long as hexadecimal digits follow. The blank after \x01
  // and the full stop after \x7f end them here; a letter from a to f in their place would change
  // the byte.
  r.set(Field::Preparation, "Stir\x01 well\x7f.");
  r.setIngredient(0, "Bell\x07");
  testsupport::writeRecipes(recipes(), {r});
  ASSERT_EQ(run({"export", "--format", "json", "--output", in("backup.json")}).status, 0);
  testsupport::TempDir restored;
  // Restored into an empty folder, so that the new file holds nothing but the backup and can be
  // compared whole with the original.
  const Result back = clitest::runCli({"--data", restored.path().string(), "import", in("backup.json")});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(readBytes(restored / "recipe.sfn"), readBytes(recipes()));
}

TEST_F(Import, AFileWithoutRecipesSaysSoAndFails) {
  using namespace std::string_literals;
  // The byte strings with a NUL inside carry the s suffix, since a plain literal would end at the
  // first NUL. "\x7F" stands apart from "ELF" because E is a hexadecimal digit and would be taken
  // into the escape. The file utf16.json has no byte order mark and must be recognised all the
  // same.
  const struct {
    const char *file;
    std::string bytes;
    std::string line;  // the log line that says why
  } cases[] = {
      {"empty.mmf", "", "no recipes found in "},
      {"prose.txt", "Dear list, here is my grandmother's recipe.\nIt has no header.\n",
       "no recipes found in "},
      {"binary.bin",
       "\x7F"
       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0"s,
       "no recipes found in "},
      {"array.json", "[1,2,3]", "no recipes found in "},
      {"empty.json", R"({"recipes": []})", "no recipes found in "},
      {"utf16.mmf", "\xFF\xFEM\0M\0M\0"s,
       ": refused, nothing imported: the file is UTF-16LE text, which import does not read"},
      {"utf16.json", "{\0\"\0r\0e\0c\0"s,
       ": refused, nothing imported: the file is UTF-16LE text, which import does not read"},
      {"utf32.mmf", "\0\0\xFE\xFF\0\0\0M"s,
       ": refused, nothing imported: the file is UTF-32BE text, which import does not read"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    writeBytes(inputs / c.file, c.bytes);
    const Result r = run({"import", in(c.file)});
    EXPECT_EQ(r.status, 1);
    // The path comes at the end of a "no recipes found in" line but at the start of a refusal, so
    // the expected text is put together according to how the line begins.
    EXPECT_NE(r.err.find(c.line.starts_with("no") ? c.line + in(c.file) + "\n" : in(c.file) + c.line),
              std::string::npos)
        << r.err;
    // An empty recipe file is accepted here; one with any bytes in it is not.
    EXPECT_FALSE(fs::exists(recipes()) && fs::file_size(recipes()) > 0);
  }
}

TEST_F(Import, TheLastRecipeWithoutAnEndMarkIsImportedAndNoted) {
  std::string archive = recipe("Tea", "Tea leaves") + recipe("Jam", "Plums");
  // Cuts the archive just before its last end mark. The search cannot hit a header, where dashes
  // and not a line end follow the five letters.
  archive.resize(archive.rfind("MMMMM\n"));
  writeBytes(inputs / "cut.mmf", archive);
  const Result r = run({"import", in("cut.mmf")});
  EXPECT_EQ(r.status, 0);
  // The missing end mark brings a note but no failure: Jam counts as imported, not as cut, and the
  // status stays 0.
  EXPECT_EQ(r.err, in("cut.mmf") + ": read as utf-8\n" + in("cut.mmf") +
                       ":9: \"Jam\" ends without an end mark\n" + in("cut.mmf") +
                       ": imported 2, skipped 0, cut 0\nappended records 1-2\n");
}

TEST_F(Import, TheTypeOptionMustBeAStorableNonBlankType) {
  writeBytes(inputs / "tea.mmf", recipe("Tea", "Tea leaves", "None"));
  // In turn: empty, only blanks, one character too long, and a letter that Windows-1252 does not
  // have.
  for (const char *bad : {"", "   ", "A type of 21 letters!", "Ωmega"}) {
    SCOPED_TRACE(bad);
    const Result r = run({"import", "--type", bad, in("tea.mmf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--type"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(recipes()));
  }
  // Twenty characters that Windows-1252 holds, one of them the euro sign; "None" is no category.
  EXPECT_EQ(run({"import", "--type", "Twenty characters €", in("tea.mmf")}).status, 0);
  // The euro sign takes three bytes in UTF-8 but one in Windows-1252. Counted in UTF-8 this type
  // would be 21 bytes, as long as the one refused above, so the length that matters is that of the
  // stored form.
  EXPECT_EQ(list(), "1\tTwenty characters €\tTea\n");
}

// A recipe file cut short in its last record: the append writes over the partial record, and says so.
TEST_F(Import, AnAppendOverAPartialRecordSaysSo) {
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Hummus")});
  writeBytes(recipes(), readBytes(recipes()) + std::string(500, 'p'));
  writeBytes(inputs / "tea.mmf", recipe("Tea", "Tea leaves"));
  writeBytes(inputs / "hummus.mmf", recipe("Hummus", "Tahini"));
  const std::string note = "the last 500 bytes of the recipe file were not a whole record; the import ";

  const Result dry = run({"import", "--dry-run", in("tea.mmf")});
  EXPECT_NE(dry.err.find(note + "would write over them\ndry run"), std::string::npos) << dry.err;
  const Result none = run({"import", "--skip-taken", in("hummus.mmf")});  // appends nothing
  EXPECT_EQ(none.err.find("the last"), std::string::npos) << none.err;
  const Result real = run({"import", in("tea.mmf")});
  EXPECT_NE(real.err.find(note + "wrote over them\n"), std::string::npos) << real.err;
  EXPECT_EQ(fs::file_size(recipes()), 2 * RecipeRecord::kSize);
  EXPECT_EQ(list(), "1\t\tHummus\n2\tSnacks\tTea\n");
}

// An import cut short leaves some recipes in: running it again adds the ingredients of those too.
TEST_F(Import, AddIngredientsCoversTheRecipesAlreadyInTheFile) {
  writeBytes(inputs / "first.mmf", recipe("Tea", "Tea leaves"));
  writeBytes(inputs / "all.mmf",
             recipe("Tea", "Tea leaves") + recipe("Jam", "Plums") + recipe("Hummus", "Tahini"));
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Hummus")});
  ASSERT_EQ(run({"import", in("first.mmf")}).status, 0);
  EXPECT_EQ(run({"import", "--add-ingredients", "--skip-taken", in("all.mmf")}).status, 1);
  // Tahini is not added: that Hummus is another recipe, which stays skipped.
  EXPECT_EQ(ingredientNames(), (std::vector<std::string>{"Tea leaves", "Plums"}));
}

TEST_F(Import, AFileNamedTwiceIsReadOnceAndADashIsStandardInput) {
  writeBytes(inputs / "tea.mmf", recipe("Tea", "Tea leaves"));
  // The second path has an extra "." in it, so the two differ as text and must be recognised as
  // one file. Read twice, Tea would be reported as skipped and the status would be 1.
  const Result twice = run({"import", in("tea.mmf"), (inputs / "." / "tea.mmf").string()});
  EXPECT_EQ(twice.status, 0);
  EXPECT_EQ(twice.err,
            in("tea.mmf") + ": read as utf-8\n" + in("tea.mmf") + ": imported 1, skipped 0, cut 0\nappended record 1\n");

  writeBytes(inputs / "jam.mmf", recipe("Jam", "Plums"));
  // The command runs inside the test's process, so descriptor 0 itself is pointed at the file for
  // the run. The copy kept here lets it be put back afterwards.
  const int saved = ::dup(0);
  const int file = ::open(in("jam.mmf").c_str(), O_RDONLY);
  // Checked before descriptor 0 is touched, so leaving the test here does not change standard
  // input for later tests.
  ASSERT_GE(file, 0);
  ::dup2(file, 0);
  ::close(file);
  const Result dash = run({"import", "-"});
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.err, "standard input: read as utf-8\nstandard input: imported 1, skipped 0, cut 0\nappended record 2\n");
  EXPECT_EQ(list(), "1\tSnacks\tTea\n2\tSnacks\tJam\n");
}

TEST_F(Import, TheLogNamesTheCharactersThatDecidedTheCodePage) {
  // Bytes 0x92 and 0x96 standing alone are not valid UTF-8. In Windows-1252 they are the right
  // single quotation mark and the en dash.
  writeBytes(inputs / "pie.mmf", recipe("Grandma\x92s Pie", "Butter \x96 cold"));
  const Result r = run({"import", in("pie.mmf")});
  EXPECT_EQ(r.status, 0);
  // Only the first line of the log is compared. It gives the two characters as UTF-8, in the order
  // in which the file has them.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), in("pie.mmf") + ": read as cp1252: ’ –");
  EXPECT_EQ(list(), "1\tSnacks\tGrandma’s Pie\n");
}

TEST_F(Import, AJsonPositionIsFileLineColumn) {
  writeBytes(inputs / "broken.json", "{\"recipes\": [\n  {\"name\": 5}]}");
  const Result r = run({"import", in("broken.json")});
  EXPECT_EQ(r.status, 1);
  // On the second line the 5 stands in column 12, and the position given is 13, just past the
  // value. The reason after it is left open.
  EXPECT_NE(r.err.find(in("broken.json") + ":2:13: refused, nothing imported: "), std::string::npos) << r.err;
}

}  // namespace
