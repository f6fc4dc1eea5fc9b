// export and import: what they write, what the log says, the files they leave, and an import that fails
// part-way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "storage/ansi.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/cli/runcli.h"
#include "tests/support/env.h"
#include "tests/support/failingvfs.h"
#include "tests/support/failureloop.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Puts a CR before each LF, so the text passed in must hold bare LFs: a CR LF in it would come out
// as CR CR LF.
std::string crlf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A small archive: a notice, a recipe, one without a title, one whose name is too long, one named as an
// earlier one, one without categories, an end mark missing at the end.
const std::string kArchive = crlf(
    "From the list archive, volume 3\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
    "\n"
    "      Title: Minestrone\n"
    " Categories: Soups, Italian\n"
    "      Yield: 6 servings\n"
    "\n"
    "      2 c  Dried beans\n"
    "      1    Onion, chopped\n"
    "MMMMM---------------------------SAUCE--------------------------------\n"
    "      1 cn Tomatoes\n"
    "\n"
    "  Soak the beans overnight.\n"
    "\n"
    "MMMMM\n"
    "\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
    "      Title:\n"
    "      Yield: 1\n"
    "\n"
    "MMMMM\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
    "      Title: A remarkably long name for a simple loaf of bread\n"
    " Categories: Breads\n"
    "      Yield: 1\n"
    "\n"
    "      3 c  Flour\n"
    "      1 ts Salt\n"
    "\n"
    "MMMMM\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
    "      Title: MINESTRONE\n"
    " Categories: Soups\n"
    "      Yield: 1\n"
    "\n"
    "MMMMM\n"
    "MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
    "      Title: Tea\n"
    "      Yield: 1\n"
    "\n"
    "      1 ts Tea leaves\n"
    "      1 c  Water\n");

// Gives each test two fresh folders: one for the data files the command works on, one for the
// files it is handed or writes. Keeping them apart lets a test count what is left among the inputs
// without meeting the data files.
class Exchange : public ::testing::Test {
 protected:
  // Puts --data before the command, so that a test reaches its own folder and not the user's book.
  // With terminal set, the command runs as if its messages went to a terminal, which the progress
  // test needs.
  Result run(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), {"--data", data.path().string()});
    return clitest::runCli(args, terminal);
  }
  std::string in(const char *file) const { return (inputs / file).string(); }
  fs::path recipes() const { return data / "recipe.sfn"; }
  fs::path ingredients() const { return data / "ingreds.sfn"; }

  testsupport::TempDir data, inputs;
};

TEST_F(Exchange, ImportAppendsTheRecipesAndLogsWhatItSkippedOrRenamed) {
  writeBytes(inputs / "archive.mmf", kArchive);
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Tea")});
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("WATER")});

  // The book already holds Tea and the ingredient WATER, so the last recipe in the archive meets a
  // taken name and its Water a known ingredient.
  const Result r = run({"import", "--add-ingredients", "--type", "Misc", in("archive.mmf")});
  // One recipe is skipped here. A missing end mark by itself leaves the exit status at 0, as the
  // import of tea.mmf below shows.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const std::string f = in("archive.mmf");
  // The numbers are the lines where the recipes' headers stand: 2, 17, 22, 31 and 37 in the
  // archive. Adding or removing a line in kArchive moves them. Names clash regardless of case, so
  // MINESTRONE meets Minestrone. The long name is shortened at the end of a word, to 35
  // characters, and is not counted under "cut". Of five recipes four are imported after record 1,
  // hence records 2-5.
  EXPECT_EQ(r.err, f + ": read as utf-8\n" +             //
                       f + ":17: skipped: no title\n" +  //
                       f +
                       ":22: \"A remarkably long name for a simple loaf of bread\" listed as "
                       "\"A remarkably long name for a simple\"\n" +
                       f +
                       ":31: renamed \"MINESTRONE\" as \"MINESTRONE (2)\": came earlier in this import at " +
                       f + ":2\n" +  //
                       f + ":37: renamed \"Tea\" as \"Tea (2)\": already in the recipe file as record 1\n" +
                       f + ":37: \"Tea\" ends without an end mark\n" +  //
                       f + ": imported 4, skipped 1, cut 0\n" +         //
                       "appended records 2-5\n");
  // The first category becomes the type, so "Soups, Italian" gives Soups. The --type value goes to
  // Tea (2), which has no category, and the old Tea keeps its empty type, seen as two tabs
  // together.
  EXPECT_EQ(run({"list"}).out,
            "1\t\tTea\n2\tSoups\tMinestrone\n3\tBreads\tA remarkably long name for a simple\n"
            "4\tSoups\tMINESTRONE (2)\n5\tMisc\tTea (2)\n");

  // Each new ingredient once, flag "n"; the heading SAUCE is none, and Water was known as WATER.
  std::vector<std::string> names;
  storage::scanIngredients({"ingreds.sfn", ingredients()},
                           [&](std::uint32_t, const storage::IngredientRecord &i) {
                             // The name is trimmed of its padding but the flag is not, which is
                             // why the expected flags end in a blank.
                             names.push_back(std::string(storage::trimRight(i.name())) + "/" + i.flag());
                             // Returning false lets the scan go on to the next record; the scans
                             // of recipes below rely on the same.
                             return false;
                           });
  EXPECT_EQ(names, (std::vector<std::string>{"WATER/N ", "Dried beans/n ", "Onion, chopped/n ", "Tomatoes/n ",
                                             "Flour/n ", "Salt/n ", "Tea leaves/n "}));
}

// A pipe cannot be read twice: what was looked at to tell the format, and to guess the encoding, is kept.
TEST_F(Exchange, ImportReadsAPipe) {
  const std::string backup = "{\"recipes\": [{\"name\": \"Soup\", \"type\": \"Soups\"}]}";
  // The two inputs are of different formats, since each has to be recognised from bytes that can
  // be read once.
  for (const std::string &bytes : {kArchive, backup}) {
    const fs::path fifo = inputs / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to write blocks until something opens it to read, so the writer needs a
    // thread of its own while the import reads.
    std::thread writer([&] { writeBytes(fifo, bytes); });
    const Result r = run({"import", fifo.string()});
    writer.join();
    fs::remove(fifo);
    // Both the pipe and the recipes go before the next round: mkfifo fails on a name that exists,
    // and recipes left behind would clash with the next import.
    fs::remove(recipes());
    EXPECT_NE(r.err.find(fifo.string() + (bytes == backup ? ": imported 1," : ": imported 4,")),
              std::string::npos)
        << r.err;
  }
}

TEST_F(Exchange, ARecipeWithoutCategoriesTakesTheGivenType) {
  // The last header in the archive begins the Tea recipe, so this file holds Tea alone, without
  // categories and without an end mark.
  writeBytes(inputs / "tea.mmf", kArchive.substr(kArchive.rfind("MMMMM-----")));
  EXPECT_EQ(run({"import", in("tea.mmf")}).status, 0);
  // With --skip-taken the second Tea is left out instead of renamed, which gives exit 1, and the
  // one in the book keeps its type Imported although Drinks was asked for.
  ASSERT_EQ(run({"import", "--skip-taken", "--type", "Drinks", in("tea.mmf")}).status, 1);  // it is there now
  EXPECT_EQ(run({"list"}).out, "1\tImported\tTea\n");
  // Starts again from an empty book, so that Drinks is now given to a recipe that is really added.
  fs::remove(recipes());
  EXPECT_EQ(run({"import", "--type", "Drinks", in("tea.mmf")}).status, 0);
  EXPECT_EQ(run({"list"}).out, "1\tDrinks\tTea\n");
}

TEST_F(Exchange, DryRunLogsTheSameAndWritesNoDataFile) {
  writeBytes(inputs / "archive.mmf", kArchive);
  testsupport::writeRecipes(recipes(), {testsupport::recipe("Tea")});
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Water")});
  // Kept as bytes, so that even a rewrite with the same recipes but other padding would be
  // noticed.
  const std::string recipesBefore = readBytes(recipes()), ingredientsBefore = readBytes(ingredients());

  const Result dry =
      run({"import", "--dry-run", "--add-ingredients", "--log", in("import.log"), in("archive.mmf")});
  EXPECT_EQ(dry.status, 1);
  // With --log the messages go to the log file and nothing is left for the error output.
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(readBytes(recipes()), recipesBefore);
  EXPECT_EQ(readBytes(ingredients()), ingredientsBefore);
  const std::string log = readBytes(inputs / "import.log");
  EXPECT_NE(
      log.find(
          ": imported 4, skipped 1, cut 0\nwould append records 2-5\ndry run: no data file was written\n"),
      std::string::npos)
      << log;

  // The real import starts from the same files as the dry run did, since that one changed nothing,
  // so the two logs can be compared line by line.
  const Result real = run({"import", "--add-ingredients", in("archive.mmf")});
  std::string expected = real.err;
  // Replaces the 8 letters of "appended", turning "appended records 2-5" into "would append
  // records 2-5"; with the closing dry-run line added, the texts must be equal.
  expected.replace(expected.find("appended records"), 8, "would append");
  EXPECT_EQ(expected + "dry run: no data file was written\n", log);
}

TEST_F(Exchange, ImportRefusesAFileItCannotReadAndWritesNothing) {
  writeBytes(inputs / "archive.mmf", kArchive);
  for (const char *bad : {"missing.mmf"}) {
    // The readable file comes first on purpose: its recipes must not have been written by the time
    // the second one turns out to be missing.
    const Result r = run({"import", in("archive.mmf"), in(bad)});
    EXPECT_EQ(r.status, 2) << bad;
    // rfind with position 0 tests whether the text starts with the string, so this message must be
    // the first thing said.
    EXPECT_EQ(r.err.rfind("saffronel-cli: " + in(bad) + ": ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(recipes())) << bad;
  }
  // The log's folder does not exist. An import that cannot keep its log must not start, so no
  // recipe file may appear.
  const Result noLog = run({"import", "--log", in("missing/import.log"), in("archive.mmf")});
  EXPECT_EQ(noLog.status, 2);
  EXPECT_EQ(noLog.err.rfind("saffronel-cli: " + in("missing/import.log") + ": ", 0), 0u) << noLog.err;
  EXPECT_FALSE(fs::exists(recipes()));
}

TEST_F(Exchange, ImportIntoAFolderInADataFilesPlaceFailsAndSaysNothingWasImported) {
  writeBytes(inputs / "archive.mmf", kArchive);
  // A folder with the name of a data file cannot be opened as one. The recipes' place is blocked
  // in the first round, the ingredients' in the second, when the recipe file itself could still be
  // written.
  for (const fs::path &folder : {recipes(), ingredients()}) {
    fs::create_directory(folder);
    const Result r = run({"import", "--add-ingredients", in("archive.mmf")});
    EXPECT_EQ(r.status, 2) << folder;
    EXPECT_EQ(r.err.rfind("saffronel-cli: " + folder.string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nsaffronel-cli: nothing was imported; the data files are as they were\n"),
              std::string::npos)
        << r.err;
    fs::remove(folder);
    // In the second round an empty recipe file may be left, which holds no more recipes than a
    // missing one; a file with anything in it would mean a half-done import.
    EXPECT_FALSE(fs::exists(recipes()) && fs::file_size(recipes()) > 0) << folder;
  }
}

TEST_F(Exchange, AJsonFileThatIsNotABackupIsRefusedAndTheOthersImported) {
  writeBytes(inputs / "archive.mmf", kArchive);
  const std::string huge = "{\"recipes\": [{\"name\": \"" + std::string((1 << 20) + 1, 'x') + "\"}]}";
  writeBytes(inputs / "huge.json", huge);
  // The first recipe is complete and the text breaks off in the second. The count of 0 below shows
  // that a file is taken whole or not at all, so Soup is not imported.
  writeBytes(inputs / "broken.json", "{\"recipes\": [{\"name\": \"Soup\"}, {\"name\": ");
  const Result r = run({"import", in("huge.json"), in("broken.json"), in("archive.mmf")});
  // Unlike a file that cannot be opened, which ends the import with 2, a file with bad contents
  // gives 1 and the import goes on.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(in("huge.json") + ":1:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(in("huge.json") + ": imported 0, skipped 0, cut 0\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(in("broken.json") + ": imported 0, skipped 0, cut 0\n"), std::string::npos) << r.err;
  // The four come from the archive, although it was named after both refused files.
  EXPECT_EQ(storage::recipeCount({"recipe.sfn", recipes()}), 4u);
}

// A record as the editor saves it, with every field used; the type holds a comma.
RecipeRecord fullRecipe(const std::string &name) {
  RecipeRecord r = testsupport::recipe(name);
  r.set(Field::Date, "12/03/93");
  r.set(Field::Type, "Soups, cold");
  r.set(Field::OvenTemp, "350");
  r.set(Field::CookingType, "Simmer");
  r.set(Field::PrepTime, "20 min");
  r.set(Field::CookTime, "1 hour");
  r.set(Field::Preparation, "Peel the leeks.\nCook them with the potatoes until soft, then purée.");
  // The rows are filled from 0 without a gap and the amounts are quantities with units that a
  // Meal-Master export can carry. The round-trip test needs this, as it expects the record back
  // unchanged.
  r.setAmount(0, "2");
  r.setIngredient(0, "Leeks");
  r.setAmount(1, "1 1/2 c");
  r.setIngredient(1, "Potatoes, diced");
  r.setAmount(2, "1 pn");
  r.setIngredient(2, "Nutmeg");
  return r;
}

// What the export does not name comes back byte for byte; what it names is what an import changes.
TEST_F(Exchange, AMealMasterExportReimportedGivesBackEveryRecordItDoesNotName) {
  // An accented name and a type but no ingredients or preparation: a nearly empty record must come
  // back exactly as well.
  RecipeRecord plain = testsupport::recipe("Crème brûlée");
  plain.set(Field::Type, "Dessert");
  // Holds in one record what the format cannot carry: a name and a preparation line with leading
  // blanks, a gap at row 1, an amount that is no quantity, and an empty preparation line.
  RecipeRecord lossy = testsupport::recipe(" Apple Pie");
  lossy.set(Field::Type, "Pies");
  lossy.setAmount(0, "1-2 c");
  lossy.setIngredient(0, "Flour");
  lossy.setAmount(2, "a pinch");
  lossy.setIngredient(2, "Salt");
  lossy.set(Field::Preparation, "Mix.\n\n  Bake.");
  testsupport::writeRecipes(recipes(), {fullRecipe("Vichyssoise"), plain, lossy});
  const Result exported = run({"export", "--output", in("book.mmf")});
  // Exit 1 says that something was lost, though the file is written; the five messages below are
  // for record 3 alone, so the first two records must come back whole.
  EXPECT_EQ(exported.status, 1);
  const std::string record3 = "saffronel-cli: " + recipes().string() + ": record 3: ";
  EXPECT_EQ(exported.err, record3 + "name: leading blank\n" + record3 + "line 2: blank, left out\n" +
                              record3 + "line 3: amount 'a pinch'\n" + record3 +
                              "preparation line 2: empty\n" + record3 +
                              "preparation line 3: leading blank\n");

  // The import goes to a second folder, where the names are free; in the first one the recipes
  // would be renamed.
  testsupport::TempDir other;
  const Result imported =
      clitest::runCli({"--data", other.path().string(), "import", "--encoding", "auto", in("book.mmf")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  std::vector<RecipeRecord> back;
  storage::scanRecipes({"recipe.sfn", other / "recipe.sfn"}, [&](std::uint32_t, const RecipeRecord &r) {
    back.push_back(r);
    return false;
  });
  ASSERT_EQ(back.size(), 3u);
  // Compares the whole record, padding included, and not just the fields a reader would look at.
  const auto bytes = [](const RecipeRecord &r) { return std::string(r.bytes.data(), r.bytes.size()); };
  EXPECT_EQ(bytes(back[0]), bytes(fullRecipe("Vichyssoise")));
  EXPECT_EQ(bytes(back[1]), bytes(plain));
  EXPECT_EQ(storage::trimRight(back[2].get(Field::Name)), "Apple Pie");
  EXPECT_EQ(storage::trimRight(back[2].amount(0)), "1-2 c");  // a range in the amount column
  // The row left blank is gone, so Salt moves from row 2 to row 1, and "a pinch", which does not
  // fit the amount column, now stands before the ingredient.
  EXPECT_EQ(storage::trimRight(back[2].ingredient(1)), "a pinch Salt");
}

// A section heading stays one through every export, and a run of blanks that only a wrap can break is said
// without making the export fail.
TEST_F(Exchange, SectionsStaySectionsAndBlanksAtAWrapAreNoFailure) {
  // Long enough that the exported line breaks right after it: the word, the two blanks and "set"
  // make 76 characters. The blanks fall at the break, and a reader joins the lines with a single
  // blank.
  const std::string word(71, 'x');
  // The two headings are written in the two ways found in such files, one with dashes alone and
  // one with MMMMM before them; CREPES checks that the first is taken as a heading too.
  writeBytes(in("sections.mmf"), crlf("MMMMM----- Recipe via Meal-Master (tm) v8.05\n"
                                      "\n"
                                      "      Title: Crepes with sauce\n"
                                      " Categories: Desserts\n"
                                      "      Yield: 4 servings\n"
                                      "\n"
                                      "-----------------------------CREPES-----------------------------\n"
                                      "      1 c  Flour\n"
                                      "MMMMM----------------------------SAUCE---------------------------\n"
                                      "      1 c  Cream\n"
                                      "\n"
                                      "  " +
                                      word +
                                      "  set aside.  Place\n"
                                      "  them on a plate.\n"
                                      "\n"
                                      "MMMMM\n"));
  ASSERT_EQ(run({"import", in("sections.mmf")}).status, 0);

  const Result json = run({"export", "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"amount\": \"\", \"ingredient\": \"CREPES\", \"heading\": true}"),
            std::string::npos)
      << json.out;
  const Result schema = run({"export", "--format", "schema"});
  EXPECT_EQ(schema.status, 0) << schema.err;
  const std::size_t list = schema.out.find("\"recipeIngredient\":[");
  ASSERT_NE(list, std::string::npos) << schema.out;
  // Cuts out the ingredient list up to its closing bracket, so that CREPES can be looked for there
  // and not in the rest of the output. The cut relies on no ingredient holding a "]".
  const std::string ingredients = schema.out.substr(list, schema.out.find(']', list) - list);
  EXPECT_NE(ingredients.find("\"1 cup Flour\""), std::string::npos);
  EXPECT_EQ(ingredients.find("CREPES"), std::string::npos) << ingredients;
  // The heading is left out of the plain list, whose readers would take it for food, but is kept
  // elsewhere in the output, marked as a heading.
  EXPECT_NE(schema.out.find("\"ingredient\":\"CREPES\",\"heading\":true}"), std::string::npos) << schema.out;
  // The record holds the heading as a line without an amount.
  std::vector<RecipeRecord> records;
  storage::scanRecipes({"recipe.sfn", recipes()}, [&](std::uint32_t, const RecipeRecord &r) {
    records.push_back(r);
    return false;
  });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(storage::trimRight(records[0].amount(0)), "");
  EXPECT_EQ(storage::trimRight(records[0].ingredient(0)), "CREPES");

  const Result mm = run({"export", "--output", in("back.mmf")});
  // The lost blank is mentioned but does not count as a loss, so the exit status stays 0.
  EXPECT_EQ(mm.status, 0) << mm.err;
  EXPECT_EQ(mm.err, "saffronel-cli: " + recipes().string() +
                        ": record 1: preparation line 1: run of blanks where a line wraps read back as one "
                        "blank\n");
  const std::string back = readBytes(in("back.mmf"));
  // The heading is centred in 65 columns after MMMMM: CREPES takes 6 and leaves 59, split into 29
  // dashes before and 30 after. It had no MMMMM when it was imported.
  EXPECT_NE(back.find("\r\nMMMMM" + std::string(29, '-') + "CREPES" + std::string(30, '-') +
                      "\r\n      1 c  Flour"),
            std::string::npos)
      << back;
  // The blanks between "aside." and "Place" are inside a line and stay two, while "Place" and
  // "them", on separate lines before, are joined by one.
  EXPECT_NE(back.find("\r\n  " + word + "\r\n  set aside.  Place them on a plate.\r\n"), std::string::npos)
      << back;

  // Imported again, the export is the same recipe but for the one blank at the wrap.
  testsupport::TempDir other;
  ASSERT_EQ(clitest::runCli({"--data", other.path().string(), "import", in("back.mmf")}).status, 0);
  const Result again = clitest::runCli({"--data", other.path().string(), "export", "--format", "json"});
  std::string expected = json.out;
  // Takes one blank out of the first export where the wrap lost it, so that the rest of the recipe
  // must match exactly.
  expected.replace(expected.find(word + "  set"), word.size() + 2, word + " ");
  // The comparison ends at "source"; what follows it is not compared.
  EXPECT_EQ(again.out.substr(0, again.out.find("\"source\"")),
            expected.substr(0, expected.find("\"source\"")));
}

TEST_F(Exchange, AJsonExportRestoresTheRecipeFileByteForByte) {
  RecipeRecord accents = testsupport::recipe("Œufs à la neige");
  accents.set(Field::Preparation, "Line one\nline two\n\nline four");
  // Copied straight into the record, past set(), because no text stands for these bytes; the
  // backup has to keep them all the same.
  std::copy_n("\x81\x8D\x8F\x90\x9D", 5, accents.bytes.begin() + 20);  // bytes the code page leaves undefined
  RecipeRecord blankBetween = fullRecipe("Soup");
  // Rows 3 to 19 stay empty between the nutmeg and the salt; a restore that closed the gap would
  // move Salt to row 3.
  blankBetween.setIngredient(20, "Salt");
  // Two recipes share the name Soup and the last has no name. A Meal-Master import would rename
  // one and skip the other, but a backup has to restore both as they are.
  testsupport::writeRecipes(recipes(), {accents, blankBetween, fullRecipe("Soup"), testsupport::recipe("")});
  const Result exported = run({"export", "--format", "json", "--output", in("backup.json")});
  ASSERT_EQ(exported.status, 0) << exported.err;

  testsupport::TempDir other;
  const Result restored = clitest::runCli({"--data", other.path().string(), "import", in("backup.json")});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(readBytes(other / "recipe.sfn"), readBytes(recipes()));
}

TEST_F(Exchange, ExportChoosesByTypeOrNameAndNamesWhatItCannotGiveBack) {
  RecipeRecord loneLf = testsupport::recipe("Bread");
  loneLf.set(Field::Type, "Baking");
  // Writes the 12 bytes at the preparation's offset in the record, because set() stores a line
  // break as CR LF and would not leave the lone LF this test needs.
  std::copy_n("Knead.\nBake.", 12,
              loneLf.bytes.begin() + (loneLf.raw(Field::Preparation).data() - loneLf.bytes.data()));
  RecipeRecord soup = testsupport::recipe("Soup");
  soup.set(Field::Type, "Soups");
  // The file is put together by hand, since it must end in 7 bytes that are no whole record: Soup
  // is record 1, Bread record 2, and the rest counts as record 3.
  std::string bytes(soup.bytes.data(), soup.bytes.size());
  bytes.append(loneLf.bytes.data(), loneLf.bytes.size());
  bytes += "partial";
  writeBytes(recipes(), bytes);
  const std::string name = recipes().string();

  const Result all = run({"export", "--format", "json"});
  EXPECT_EQ(all.status, 1);
  // The partial record is reported before the message for record 2, although it lies after it in
  // the file. Both whole records are still exported.
  EXPECT_EQ(all.err, "saffronel-cli: " + name +
                         ": record 3: partial record at the end (7 bytes), not exported\n" +
                         "saffronel-cli: " + name +
                         ": record 2: lone LF in the preparation, which an import gives back as CR LF\n");
  EXPECT_NE(all.out.find("\"Soup\""), std::string::npos);
  EXPECT_NE(all.out.find("\"Bread\""), std::string::npos);

  // The type is matched regardless of case, as is the name "soup" below.
  const Result soups = run({"export", "--format", "json", "--type", "SOUPS"});
  EXPECT_NE(soups.out.find("\"Soup\""), std::string::npos);
  EXPECT_EQ(soups.out.find("\"Bread\""), std::string::npos);

  const Result named = run({"export", "soup", "Cake"});
  // One name that is not found gives exit 1, but the recipe that was found is still written.
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "saffronel-cli: no recipe named \"Cake\"\n");
  EXPECT_NE(named.out.find("Title: Soup\r\n"), std::string::npos);
  EXPECT_EQ(named.out.find("Bread"), std::string::npos);
}

// A type or names that match nothing are said, exit 1, and no file is written over; all the recipes of an
// empty book are a file of the first line alone.
TEST_F(Exchange, AnExportOfNothingChosenWritesNoFile) {
  RecipeRecord soup = testsupport::recipe("Soup");
  soup.set(Field::Type, "Soups");
  testsupport::writeRecipes(recipes(), {soup});
  writeBytes(inputs / "old.mmf", "an older export");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--type", "nosuchtype"}, "saffronel-cli: no recipe of type \"nosuchtype\"\n"},
      {{"--format", "json", "--type", "Drinks"}, "saffronel-cli: no recipe of type \"Drinks\"\n"},
      {{"Cake", "Tea"}, "saffronel-cli: no recipe named \"Cake\"\nsaffronel-cli: no recipe named \"Tea\"\n"},
  };
  for (const auto &c : cases) {
    // Each case runs to the standard output and to a file that exists. Nothing may be written to
    // the first, and the older export in the second has to survive.
    for (const bool toFile : {false, true}) {
      std::vector<std::string> args{"export"};
      if (toFile) args.insert(args.end(), {"--output", in("old.mmf")});
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Result r = run(args);
      EXPECT_EQ(r.status, 1) << c.args[0];
      EXPECT_EQ(r.err, c.message) << c.args[0];
      EXPECT_EQ(r.out, "") << c.args[0];
      EXPECT_EQ(readBytes(inputs / "old.mmf"), "an older export") << c.args[0];
    }
  }

  // Without a recipe file the book is empty. Asking for the whole of it is no mistake, so here,
  // unlike above, the old file is replaced and the exit status is 0.
  fs::remove(recipes());
  for (const char *format : {"mealmaster", "json"}) {
    const Result empty = run({"export", "--format", format, "--output", in("old.mmf")});
    EXPECT_EQ(empty.status, 0) << format << empty.err;
    EXPECT_EQ(empty.err, "") << format;
    // A file and the standard output must get the same bytes, also when there are no recipes.
    EXPECT_EQ(readBytes(inputs / "old.mmf"), run({"export", "--format", format}).out) << format;
    EXPECT_NE(readBytes(inputs / "old.mmf"), "an older export") << format;
  }
}

TEST_F(Exchange, ExportWritesItsEncoding) {
  RecipeRecord r = testsupport::recipe("Crème");
  r.set(Field::Type, "Dessert");
  // The degree sign exists in the four encodings tested, as does the accented letter, so none of
  // the exports may report a loss.
  r.set(Field::OvenTemp, "180°");
  testsupport::writeRecipes(recipes(), {r});
  const struct {
    const char *encoding;
    std::string firstLine, name;
  } cases[] = {
      {"cp1252", "Exported by Saffronel 1.0, encoding windows-1252\r\n", "Cr\xE8me"},
      {"utf-8", "Exported by Saffronel 1.0, encoding utf-8\r\n", "Crème"},
      {"cp437", "Exported by Saffronel 1.0, encoding cp437\r\n", "Cr\x8Ame"},
      {"latin1", "Exported by Saffronel 1.0, encoding iso-8859-1\r\n", "Cr\xE8me"},
  };
  for (const auto &c : cases) {
    const Result out = run({"export", "--encoding", c.encoding});
    EXPECT_EQ(out.status, 0) << c.encoding << out.err;
    // The first line gives the encoding under its full name whatever short form was asked for:
    // latin1 is written as iso-8859-1.
    EXPECT_EQ(out.out.substr(0, c.firstLine.size()), c.firstLine) << c.encoding;
    EXPECT_NE(out.out.find("Title: " + c.name + "\r\n"), std::string::npos) << c.encoding;
  }
}

// More recipes than are made ready at a time: every recipe and every message in file order.
TEST_F(Exchange, ALargeExportKeepsRecipesAndMessagesInFileOrder) {
  constexpr int kRecipes = 9000;
  // The marked recipes are the first, the last and the ones on both sides of 4096 and 8192, where
  // work done in portions could put messages out of order or lose one. A set gives them back in
  // rising order, which is file order.
  const std::set<int> marked = {1, 4096, 4097, 8192, 8193, kRecipes};
  std::vector<RecipeRecord> all;
  for (int i = 1; i <= kRecipes; ++i) {
    RecipeRecord r = testsupport::recipe("Recipe " + std::to_string(i));
    r.set(Field::Type, "Misc");
    if (marked.contains(i)) {
      r.set(Field::Type, "Euro €");  // CP437 has no euro sign
      // The 10 bytes go in past set(), to keep the LF alone, so that a marked record causes two
      // messages.
      std::copy_n("Mix.\nBake.", 10, r.bytes.begin() + (r.raw(Field::Preparation).data() - r.bytes.data()));
    }
    all.push_back(r);
  }
  testsupport::writeRecipes(recipes(), all);
  const Result out = run({"export", "--encoding", "cp437"});
  EXPECT_EQ(out.status, 1);

  std::string messages;
  for (const int i : marked) {
    const std::string record =
        "saffronel-cli: " + recipes().string() + ": record " + std::to_string(i) + ": ";
    messages += record + "lone LF in the preparation, which an import gives back as CR LF\n";
    // The first character the encoding lacks says, once, how to keep them.
    messages += record + "U+20AC in the type written as ?" +
                (i == 1 ? " (--encoding utf-8 keeps every character)\n" : "\n");
  }
  EXPECT_EQ(out.err, messages);
  std::size_t at = 0;
  for (int i = 1; i <= kRecipes; ++i) {
    // The search starts at the title found last, so a recipe written too early is missed and the
    // test stops. The line end in the pattern keeps "Recipe 1" from matching "Recipe 10".
    const std::size_t title = out.out.find("Title: Recipe " + std::to_string(i) + "\r\n", at);
    ASSERT_NE(title, std::string::npos) << i;
    at = title;
  }
  // Looks past the last title for an end mark followed by another header, which would mean a
  // recipe written twice or a stray one.
  EXPECT_EQ(out.out.find("MMMMM\r\n\r\nMMMMM-", at), out.out.npos);  // nothing after the last
}

TEST_F(Exchange, ExportToARegularFileReplacesItWholeThroughARename) {
  testsupport::writeRecipes(recipes(), {fullRecipe("Soup")});
  writeBytes(inputs / "book.mmf", "an older export");
  ::chmod((inputs / "book.mmf").c_str(), 0640);
  // The standard output gives the text to expect, so the test is about how the file is written and
  // not about what is in it.
  const std::string expected = run({"export"}).out;
  ASSERT_FALSE(expected.empty());

  const Result r = run({"export", "--output", in("book.mmf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readBytes(inputs / "book.mmf"), expected);
  // The file had mode 0640 before, and the new one that takes its place has to have the same, or
  // an export could open the file to others or shut the group out.
  EXPECT_EQ(fs::status(inputs / "book.mmf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(inputs.path()), fs::directory_iterator()), 1)
      << "a temporary file was left";

  // A folder cannot be replaced by a file, and a file cannot be made in a folder that is not
  // there. Both must fail with the path in the message.
  for (const char *bad : {"folder", "missing/book.mmf"}) {
    // Does nothing in the second round, when the folder exists already.
    fs::create_directory(inputs / "folder");
    const Result failed = run({"export", "--output", in(bad)});
    EXPECT_EQ(failed.status, 2) << bad;
    EXPECT_EQ(failed.err.rfind("saffronel-cli: " + in(bad) + ": ", 0), 0u) << failed.err;
    // The two entries are the good export and the folder: a failed export leaves no temporary file
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(inputs.path()), fs::directory_iterator()), 2) << bad;
  }
}

TEST_F(Exchange, ExportToAFifoOrDeviceWritesInPlace) {
  testsupport::writeRecipes(recipes(), {fullRecipe("Soup")});
  const std::string expected = run({"export"}).out;
  const fs::path fifo = inputs / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader has a thread of its own because opening either end of a FIFO waits for the other.
  // The text may be looked at once the thread is joined.
  std::thread reader([&] { received = readBytes(fifo); });
  const Result r = run({"export", "--output", fifo.string()});
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(received, expected);
  // A rename would have put a regular file in place of the pipe, and the reader would have got
  // nothing.
  EXPECT_TRUE(fs::is_fifo(fifo));

  // On Linux a write to this device fails as if the disk were full, so the error must be noticed
  // and reported with the system's own words.
  const Result full = run({"export", "--output", "/dev/full"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, std::string("saffronel-cli: /dev/full: cannot write: ") + std::strerror(ENOSPC) + "\n");
}

TEST_F(Exchange, ProgressShowsOnATerminalForLargeJobsOnly) {
  std::vector<RecipeRecord> many;
  for (int i = 0; i < 2500; ++i) {
    many.push_back(testsupport::recipe("Recipe " + std::to_string(i)));
    many.back().set(Field::Type, "Misc");
  }
  testsupport::writeRecipes(recipes(), many);
  // The same large export without a terminal: progress must not get into messages that go to a
  // file or a script.
  EXPECT_EQ(run({"export", "--output", in("all.mmf")}, false).err, "");
  const Result terminal = run({"export", "--output", in("all.mmf")}, true);
  EXPECT_NE(terminal.err.find("\rexporting: 2000 of 2500"), std::string::npos) << terminal.err;
  // The last four bytes return to the start of the line and erase it, so the progress does not
  // stay on the screen once the work is done.
  EXPECT_EQ(terminal.err.substr(terminal.err.size() - 4), "\r\x1b[K");

  testsupport::TempDir other;
  const Result imported = clitest::runCli({"--data", other.path().string(), "import", in("all.mmf")}, true);
  // Reading shows how many recipes have been read but no total, unlike the export, which knows the
  // number of records beforehand.
  EXPECT_NE(imported.err.find("\rreading " + in("all.mmf") + ": 2000"), std::string::npos) << imported.err;

  // With a single recipe even a terminal gets no progress.
  testsupport::writeRecipes(recipes(), {many[0]});
  EXPECT_EQ(run({"export", "--output", in("one.mmf")}, true).err, "");
}

// Every file operation of an import fails in turn: the import says so and leaves both data files exactly as
// they were, or it succeeds whole. Only when every operation from one on fails, so that putting the files
// back fails too, may a file hold the change, and the import says that.
TEST_F(Exchange, AnImportThatFailsPartWayLeavesBothFilesAsTheyWere) {
  // The store's operations fail in turn too, whatever test ran before in this process.
  testsupport::installFailingVfs();
  writeBytes(inputs / "archive.mmf", kArchive);
  // The files are written as plain bytes before each run, so that the state to go back to is known
  // exactly.
  const std::string recipesBefore =
      std::string(testsupport::recipe("Cake").bytes.data(), RecipeRecord::kSize);
  const std::string ingredientsBefore =
      std::string(testsupport::ingredient("Sugar").bytes.data(), storage::IngredientRecord::kSize);
  // Filled by the run numbered 0, in which nothing fails, and used by the later runs as the
  // picture of a complete import.
  std::string recipesAfter, ingredientsAfter;
  testsupport::forEachFailure(
      [&] {
        // Puts both files back before each run, since a run that succeeded has changed them and
        // the next must start from the same state.
        writeBytes(recipes(), recipesBefore);
        writeBytes(ingredients(), ingredientsBefore);
        fs::remove(data / "recipe.db");  // every run makes the store afresh, as the counting run did
        fs::remove(data / "recipe.db-journal");
      },
      [&](const testsupport::FailurePoint &point, testsupport::FailingLayer &) {
        const Result r = run({"import", "--add-ingredients", in("archive.mmf")});
        const std::string recipesNow = readBytes(recipes()), ingredientsNow = readBytes(ingredients());
        if (!point.fails) {
          // Exit 1 is success here: the archive holds a recipe without a title, which is skipped.
          EXPECT_EQ(r.status, 1) << r.err;
          if (point.n == 0) {
            recipesAfter = recipesNow;
            ingredientsAfter = ingredientsNow;
            // Cake and the four imported recipes make 5 records; Sugar and the seven new
            // ingredients, from Dried beans to Water, make 8.
            EXPECT_EQ(recipesAfter.size(), 5 * RecipeRecord::kSize);
            EXPECT_EQ(ingredientsAfter.size(), 8 * storage::IngredientRecord::kSize);
          } else {
            // A run in which no failure was met must give the same bytes as the first one, not
            // just the same number of records.
            EXPECT_EQ(recipesNow, recipesAfter);
            EXPECT_EQ(ingredientsNow, ingredientsAfter);
          }
          return;
        }
        EXPECT_EQ(r.status, 2);
        // The message is a promise to the user, so where it is given both files must be unchanged
        // to the byte.
        if (r.err.find("\nsaffronel-cli: nothing was imported; the data files are as they were\n") !=
            std::string::npos) {
          EXPECT_EQ(recipesNow, recipesBefore);
          EXPECT_EQ(ingredientsNow, ingredientsBefore);
          return;
        }
        // When a single operation fails, the ones that put the files back still work, so not being
        // able to undo the import is accepted only if the failure lasts.
        EXPECT_TRUE(point.sticky) << "an import that could be put back was not: " << r.err;
        EXPECT_NE(r.err.find("\nsaffronel-cli: the import could not be undone"), std::string::npos) << r.err;
        // Even then a file is either as before or completely changed, not something in between.
        // The two are checked apart, because one may have been put back and the other not.
        EXPECT_TRUE(recipesNow == recipesBefore || recipesNow == recipesAfter);
        EXPECT_TRUE(ingredientsNow == ingredientsBefore || ingredientsNow == ingredientsAfter);
      });
}

}  // namespace

namespace {

// Without --data an import goes where the program looks, making its folders as a first start would.
TEST(ExchangeDataDirectory, ImportIntoAFreshHomeMakesTheProgramsFolders) {
  testsupport::TempDir home, inputs;
  // Points the program's home at an empty folder for as long as this object lives, so the import
  // and the later "types" use the same book.
  testsupport::EnvVar env("SAFFRONEL_HOME", home.path().string());
  writeBytes(inputs / "archive.mmf", kArchive);
  // Called directly, as the run() of the fixture would add --data and the home would not be used.
  const Result r = clitest::runCli({"import", (inputs / "archive.mmf").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(fs::is_directory(home / "drive_c/WINDOWS"));
  EXPECT_EQ(storage::recipeCount({"recipe.sfn", home / "drive_c/SAFFREL/recipe.sfn"}), 4u);
  // The types come in the order of the records and without repeats: the two soups give one line,
  // and Tea, which has no category and was given no --type, is filed under Imported.
  EXPECT_EQ(clitest::runCli({"types"}).out, "Soups\nBreads\nImported\n");
}

}  // namespace
