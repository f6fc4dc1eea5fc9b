// Whole recipes through the command line: what an import keeps beside the records, and how show, search,
// check and both exports read it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "book/recipebook.h"
#include "exchange/json/json.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/cli/runcli.h"
#include "tests/support/failinglayer.h"
#include "tests/support/failingvfs.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using testing::HasSubstr;
using testing::Not;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

const std::string kTitle = "Grandmother's Slow Braised Beef with Winter Vegetables";  // 54 characters

// An archive recipe far beyond its record: a long title, three categories, a yield, 30 lines and about
// 1,500 bytes of directions whose last paragraph holds the word "Gremolata".
std::string bigRecipe() {
  std::string s = "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: " + kTitle +
                  "\r\n Categories: Beef, Stews, Winter\r\n      Yield: 6 servings\r\n\r\n";
  for (int i = 1; i <= 30; ++i)
    s += "      " + std::to_string(i % 9 + 1) + " c  Ingredient number " + std::to_string(i) + "\r\n";
  s += "\r\n";
  for (int p = 1; p <= 20; ++p)
    s +=
        "  Step " + std::to_string(p) + ": stir the pot slowly and keep the lid on while it simmers.\r\n\r\n";
  s += "  Serve with Gremolata.\r\n\r\nMMMMM\r\n";
  return s;
}

class Whole : public ::testing::Test {
 protected:
  Result run(const testsupport::TempDir &dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.path().string()});
    return clitest::runCli(args);
  }
  static storage::DataFile recipeFile(const testsupport::TempDir &dir) {
    return {"recipe.sfn", dir / "recipe.sfn"};
  }
  std::string in(const char *file) const { return (inputs / file).string(); }

  testsupport::TempDir data, inputs;
};

TEST_F(Whole, AnArchiveRecipeIsImportedShownSearchedAndExportedWhole) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  const Result imported = run(data, {"import", in("beef.mmf")});
  // The record's name is made from the title, by which the recipe is listed; nothing is cut, the row
  // keeps the recipe whole.
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.err, in("beef.mmf") + ": read as utf-8\n" + in("beef.mmf") + ":1: \"" + kTitle +
                              "\" listed as \"Grandmother's Slow Braised Beef wit\"\n" + in("beef.mmf") +
                              ": imported 1, skipped 0, cut 0\nappended record 1\n");
  const book::Loaded original = book::read(recipeFile(data), 1);
  EXPECT_EQ(original.recipe.title, kTitle);
  EXPECT_EQ(original.recipe.yield, "6 servings");
  EXPECT_EQ(original.recipe.type, "Beef");
  EXPECT_EQ(original.recipe.categories, (std::vector<std::string>{"Stews", "Winter"}));
  EXPECT_EQ(original.recipe.source, "beef.mmf:1");
  EXPECT_EQ(original.recipe.lines.size(), 30u);
  EXPECT_GT(original.recipe.preparation.size(), 1200u);

  const Result shown = run(data, {"show", "--record", "1"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr("NAME:" + kTitle));
  EXPECT_THAT(shown.out, HasSubstr("YIELD:6 servings"));
  EXPECT_THAT(shown.out, HasSubstr("Ingredient number 30"));
  EXPECT_THAT(shown.out, HasSubstr("Serve with Gremolata."));

  // Words past the record's 400 bytes of preparation, and in the 30th line.
  for (const std::vector<std::string> &words :
       {std::vector<std::string>{"gremolata"}, {"winter", "vegetables"}, {"--ingredient", "NUMBER 30"}}) {
    std::vector<std::string> args{"search"};
    args.insert(args.end(), words.begin(), words.end());
    const Result found = run(data, args);
    EXPECT_EQ(found.status, 0) << words.back() << found.err;
    EXPECT_EQ(found.out, "1\tBeef\tGrandmother's Slow Braised Beef wit\n");
  }

  // Each export brought into an empty book gives the same record and the same whole recipe.
  for (const char *format : {"mealmaster", "json", "schema", "html"}) {
    SCOPED_TRACE(format);
    // The site is a folder, which an import reads for its pages.
    const fs::path out = inputs / (std::string("book.") + format);
    const Result exported = run(data, {"export", "--format", format, "-o", out.string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    testsupport::TempDir empty;
    run(empty, {"import", out.string()});
    EXPECT_EQ(readBytes(empty / "recipe.sfn"), readBytes(data / "recipe.sfn"));
    EXPECT_EQ(book::read(recipeFile(empty), 1).recipe, original.recipe);
  }
}

TEST_F(Whole, AJsonBackupRestoresTheRecordsByteForByteAndTheRowsWithTheSameRecipes) {
  const storage::DataFile file = recipeFile(data);
  std::vector<exchange::Recipe> recipes(5);
  recipes[0].name = "Plain Tea";  // fits its record: no row
  recipes[0].type = "Drinks";
  recipes[1].name = "Σουβλάκι";  // a name the record holds as "?"
  recipes[1].type = "Greek";
  recipes[2].name = "Slow Stew";
  recipes[2].type = "Stews";
  recipes[2].preparation = std::string(600, 's') + "\nLast line.";
  recipes[2].yield = "4 servings";
  recipes[2].categories = {"Winter", "Beef"};
  for (int i = 0; i < 25; ++i) recipes[2].lines.push_back({"1 c", "Ingredient " + std::to_string(i)});
  recipes[3].name = "Plain Tea";  // a name twice: a restore keeps both
  recipes[3].type = "Teas";
  recipes[3].date = "12/03/93";
  recipes[4].name = "Bread";
  recipes[4].type = "Breads";
  recipes[4].source = "bread.mmf:12";
  for (const exchange::Recipe &r : recipes) {
    std::vector<std::string> notes;
    book::append(file, book::prepare(r, notes));
  }
  const fs::path backup = inputs / "backup.json";
  ASSERT_EQ(run(data, {"export", "--format", "json", "-o", backup.string()}).status, 0);
  testsupport::TempDir empty;
  const Result restored = run(empty, {"import", backup.string()});
  // The backup holds each record's own name, the title beside it: nothing is cut again.
  EXPECT_THAT(restored.err, HasSubstr(": imported 5, skipped 0, cut 0\n"));
  EXPECT_EQ(readBytes(empty / "recipe.sfn"), readBytes(data / "recipe.sfn"));
  for (std::uint32_t n = 1; n <= recipes.size(); ++n) {
    const book::Loaded before = book::read(file, n), after = book::read(recipeFile(empty), n);
    EXPECT_EQ(after.recipe, before.recipe) << n;
    EXPECT_EQ(after.whole, before.whole) << n;
  }
  EXPECT_TRUE(book::read(recipeFile(empty), 1).whole.empty());
}

TEST_F(Whole, TheSameRecipeRuleComparesWholeRecipes) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  EXPECT_THAT(run(data, {"import", in("beef.mmf")}).err, HasSubstr("the same recipe as record 1\n"));

  // The same record, another last paragraph: another recipe, kept under a new title (skipped with
  // --skip-taken), its record's name made distinct.
  std::string other = bigRecipe();
  other.replace(other.find("Gremolata"), 9, "Horseradish");
  writeBytes(inputs / "beef.mmf", other);
  EXPECT_THAT(run(data, {"import", "--skip-taken", in("beef.mmf")}).err,
              HasSubstr("already in the recipe file as record 1\n"));
  const Result renamed = run(data, {"import", in("beef.mmf")});
  EXPECT_THAT(renamed.err, HasSubstr("renamed \"" + kTitle + "\" as \"" + kTitle +
                                     " (2)\": already in the recipe file as record 1\n"));
  const book::Loaded second = book::read(recipeFile(data), 2);
  EXPECT_EQ(second.recipe.name, "Grandmother's Slow Braised Beef (2)");
  EXPECT_THAT(second.recipe.preparation, HasSubstr("Horseradish"));
  EXPECT_EQ(second.recipe.title, kTitle + " (2)");
  // Imported again, it is the same recipe as the one under the new title.
  EXPECT_THAT(run(data, {"import", in("beef.mmf")}).err, HasSubstr("the same recipe as record 2\n"));
}

TEST_F(Whole, AddIngredientsTakesEveryLineAndSkipsWhatTheIngredientFileCannotHold) {
  writeBytes(
      inputs / "soup.mmf",
      "MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n      Title: Borscht\n Categories: Soups\n"
      "      Yield: 4\n\n      1    Свёкла\n      2 c  Chopped fresh parsley leaves\n\n  Boil.\n\nMMMMM\n");
  const Result r = run(data, {"import", "--add-ingredients", in("soup.mmf")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  storage::scanIngredients({"ingreds.sfn", data / "ingreds.sfn"}, [&](std::uint32_t, const auto &i) {
    names.push_back(std::string(storage::trimRight(i.name())));
    return false;
  });
  // The Cyrillic name is skipped, not stored as "??????"; a long one is stored as its field holds it.
  EXPECT_EQ(names, (std::vector<std::string>{"Chopped fresh parsle"}));
  EXPECT_EQ(book::read(recipeFile(data), 1).recipe.lines[0].ingredient, "Свёкла");
}

TEST_F(Whole, AStoreThatCannotBeReadIsNamedOnceAndTheRecordsAreUsed) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  writeBytes(data / "recipe.db", std::string(4096, 'x'));
  const std::string named = "saffronel-cli: " + (data / "recipe.db").string() + ": ";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const fs::path out = inputs / "out.txt";
  const Case cases[] = {
      {{"list"}, 1},
      {{"show", "--record", "1"}, 1},
      {{"search", "stir"}, 1},
      {{"export", "-o", out.string()}, 1},
      {{"export", "--format", "json", "-o", out.string()}, 1},
      {{"check"}, 1},
      {{"import", "--dry-run", in("beef.mmf")}, 2},  // says that the import is refused
      {{"import", "--rename", in("beef.mmf")}, 2},  // its recipe needs a row
  };
  const std::string recordsBefore = readBytes(data / "recipe.sfn");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Result r = run(data, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::size_t at = r.err.find(named);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(named, at + 1), std::string::npos) << "named twice: " << r.err;
  }
  EXPECT_EQ(readBytes(data / "recipe.sfn"), recordsBefore);
  EXPECT_EQ(readBytes(data / "recipe.db"), std::string(4096, 'x'));
  // The record as it is: its name as the record holds it.
  EXPECT_THAT(run(data, {"show", "--record", "1"}).out,
              HasSubstr("NAME:Grandmother's Slow Braised Beef wit"));

  // A folder in the store's place is named as well, and the list is still the records'.
  fs::remove(data / "recipe.db");
  fs::create_directory(data / "recipe.db");
  const Result listed = run(data, {"list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.out, "1\tBeef\tGrandmother's Slow Braised Beef wit\n");
  EXPECT_THAT(listed.err, HasSubstr(named));
  fs::remove(data / "recipe.db");
  writeBytes(data / "recipe.db", std::string(4096, 'x'));

  // A recipe that fits its record goes on without the store.
  writeBytes(inputs / "tea.json", R"({"recipes": [{"name": "Tea", "type": "Drinks"}]})");
  const Result fits = run(data, {"import", in("tea.json")});
  EXPECT_EQ(fits.status, 1) << fits.err;
  EXPECT_THAT(fits.err, HasSubstr(named));
  EXPECT_THAT(fits.err, HasSubstr(": imported 1, skipped 0, cut 0\n"));
  EXPECT_EQ(storage::recipeCount(recipeFile(data)), 2u);
}

// A dry run says when the import itself would be refused, and exits as it would; a recipe that fits its
// record would go in without the store.
TEST_F(Whole, ADryRunSaysWhenTheImportWouldBeRefused) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  writeBytes(inputs / "tea.json", R"({"recipes": [{"name": "Tea", "type": "Drinks"}]})");
  fs::create_directory(data / "recipe.db");
  const std::string named = "saffronel-cli: " + (data / "recipe.db").string() + ": ";
  const Result dry = run(data, {"import", "--dry-run", in("beef.mmf")});
  EXPECT_EQ(dry.status, 2) << dry.err;
  EXPECT_THAT(dry.err, HasSubstr("the import would be refused: nothing would be imported\n"));
  EXPECT_THAT(dry.err, Not(HasSubstr("would append")));
  const std::size_t at = dry.err.find(named);
  EXPECT_NE(at, std::string::npos) << dry.err;
  EXPECT_EQ(dry.err.find(named, at + 1), std::string::npos) << "named twice: " << dry.err;
  EXPECT_EQ(run(data, {"import", in("beef.mmf")}).status, 2);  // as the import is

  const Result fits = run(data, {"import", "--dry-run", in("tea.json")});
  EXPECT_EQ(fits.status, 1) << fits.err;
  EXPECT_THAT(fits.err, HasSubstr("would append record 1\n"));
}

// A recipe.db that may not be written (which the superuser may write all the same).
TEST_F(Whole, ADryRunSaysThatARecipeDbThatMayNotBeWrittenRefusesTheImport) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes a read-only file";
  writeBytes(inputs / "beef.mmf", bigRecipe());
  writeBytes(inputs / "tea.json", R"({"recipes": [{"name": "Tea", "type": "Drinks"}]})");
  ASSERT_EQ(run(data, {"import", in("tea.json")}).status, 0);
  writeBytes(data / "recipe.db", "");
  fs::permissions(data / "recipe.db", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string named = "saffronel-cli: " + (data / "recipe.db").string() + ": ";
  const Result readOnly = run(data, {"import", "--dry-run", in("beef.mmf")});
  EXPECT_EQ(readOnly.status, 2) << readOnly.err;
  EXPECT_THAT(readOnly.err, HasSubstr(named + std::strerror(EACCES) + "\n"));
  EXPECT_THAT(readOnly.err, HasSubstr("the import would be refused"));
}

// The store found readable at first and failing while the export reads its rows (the part's own
// connection cannot open it): the records alone are exported, and the store named once, as when it cannot
// be read at all.
TEST_F(Whole, AStoreThatFailsWhileItsRowsAreReadIsNamedOnceAndTheRecordsAreExported) {
  testsupport::installFailingVfs();
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  const std::string named = "saffronel-cli: " + (data / "recipe.db").string() + ": ";
  for (const std::string format : {"mealmaster", "json"}) {
    SCOPED_TRACE(format);
    const std::vector<std::string> args = {"export", "--format", format};
    const Result whole = run(data, args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_THAT(whole.out, HasSubstr("Gremolata"));

    int opens = 0;  // the record file's, the store's before the rows and the part's, in that order
    {
      testsupport::FailingLayer counting;
      testsupport::LayerScope scope(counting);
      ASSERT_EQ(run(data, args).out, whole.out);
      opens = counting.calls(testsupport::Op::Open);
    }
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(testsupport::Op::Open, opens, EIO);
    const Result cut = run(data, args);
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_EQ(cut.err, named + std::strerror(EIO) + "\n");
    EXPECT_THAT(cut.out, Not(HasSubstr("Gremolata")));
    EXPECT_THAT(cut.out, HasSubstr("Grandmother's Slow Braised Beef wit"));
  }
}

// A row damaged in the store: every backup is written with the record in its place, says so and exits 1,
// and reads back.
TEST_F(Whole, ABackupWithADamagedRowWritesItsRecordAndReadsBack) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((data / "recipe.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE wholes SET recipe = substr(recipe, 1, 60)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string note = "saffronel-cli: " + (data / "recipe.sfn").string() +
                           ": record 1: the whole recipe cannot be read; the record is written\n";
  const std::string cut = "Grandmother's Slow Braised Beef wit";

  const Result json = run(data, {"export", "--format", "json", "-o", in("backup.json")});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, note);
  std::vector<exchange::Recipe> back;
  std::ifstream file(inputs / "backup.json", std::ios::binary);
  ASSERT_NO_THROW(exchange::readJson(file, [&](exchange::JsonRecipe &&r) { back.push_back(r.recipe); }));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, cut);
  EXPECT_TRUE(back[0].title.empty());
  testsupport::TempDir restored;
  EXPECT_EQ(run(restored, {"import", in("backup.json")}).status, 0);
  EXPECT_EQ(run(restored, {"list"}).out, run(data, {"list"}).out);

  const Result schema = run(data, {"export", "--format", "schema"});
  EXPECT_EQ(schema.status, 1);
  EXPECT_EQ(schema.err, note);
  EXPECT_THAT(schema.out, HasSubstr(cut));
  const Result site = run(data, {"export", "--format", "html", "-o", in("site")});
  EXPECT_EQ(site.status, 1);
  EXPECT_EQ(site.err, note);
}

// A save killed in SQLite's commit leaves recipe.db-journal: the next reading command rolls it back before
// it reads, and sees the book as it was before that save.
TEST_F(Whole, AJournalLeftByAKilledSaveIsRolledBackBeforeShowExportOrCheckRead) {
  testsupport::installFailingVfs();
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  const std::vector<std::vector<std::string>> reads = {
      {"show", "--record", "1"}, {"export", "--format", "json"}, {"check"}};
  std::vector<Result> before;
  for (const auto &args : reads) before.push_back(run(data, args));
  ASSERT_THAT(before[0].out, HasSubstr("Gremolata"));
  const fs::path store = data / "recipe.db", journal = data / "recipe.db-journal";
  const std::string records = readBytes(data / "recipe.sfn"), rows = readBytes(store);
  book::Loaded loaded = book::read(recipeFile(data), 1);
  loaded.recipe.preparation += " And a change.";
  std::vector<std::string> notes;
  const book::Entry changed = book::prepare(loaded.recipe, notes);
  const auto save = [&] { book::rewrite(recipeFile(data), 1, changed); };
  int operations = 0;
  {
    testsupport::FailingLayer counting;
    testsupport::LayerScope scope(counting);
    save();
    operations = counting.calls(testsupport::Op::Any);
  }
  int journals = 0;
  for (int n = 1; n <= operations; ++n) {
    writeBytes(data / "recipe.sfn", records);
    writeBytes(store, rows);
    fs::remove(journal);
    testsupport::runKilled(save, [n](testsupport::Op, int k) { return k == n; });
    // A journal SQLite must roll back: a reader that may not write cannot read the store.
    const auto hot = [&] {
      sqlite3 *db = nullptr;
      sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_extended_result_codes(db, 1);
      const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      return rc == SQLITE_READONLY_ROLLBACK;
    };
    if (!fs::exists(journal) || !hot()) continue;
    ++journals;
    SCOPED_TRACE(testing::Message() << "killed before operation " << n);
    const std::string leftRows = readBytes(store), leftJournal = readBytes(journal);
    for (std::size_t i = 0; i < reads.size(); ++i) {
      writeBytes(store, leftRows);
      writeBytes(journal, leftJournal);
      const Result r = run(data, reads[i]);
      EXPECT_EQ(r.status, before[i].status) << reads[i][0] << ": " << r.err;
      EXPECT_EQ(r.out, before[i].out) << reads[i][0];
      EXPECT_EQ(r.err, before[i].err) << reads[i][0];
      EXPECT_FALSE(fs::exists(journal)) << reads[i][0];
    }
  }
  EXPECT_GT(journals, 0) << "no kill left a journal";
}

// A store of the earlier form, rows by record number, holding a restore's twins: the first command that
// writes converts it, renames the second twin and says so; both stay whole.
TEST_F(Whole, TheFirstWritingCommandConvertsAStoreOfTheEarlierFormAndSaysWhatItRenamed) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  const std::string record = readBytes(data / "recipe.sfn");
  writeBytes(data / "recipe.sfn", record + record);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((data / "recipe.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE recipes (number INTEGER NOT NULL, record BLOB NOT NULL, recipe TEXT NOT "
                         "NULL, PRIMARY KEY (number, record)) WITHOUT ROWID;"
                         "INSERT INTO recipes SELECT 1, record, recipe FROM wholes;"
                         "INSERT INTO recipes SELECT 2, record, replace(recipe, 'Gremolata', 'Salsa verde') FROM "
                         "wholes;"
                         "DROP TABLE wholes",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_THAT(run(data, {"show", "--record", "2"}).out, HasSubstr("Salsa verde"));

  writeBytes(inputs / "tea.mmf",
             "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: Tea\r\n Categories: Drinks\r\n"
             "      Yield: 1\r\n\r\n      1 c  Water\r\n\r\n  Steep.\r\n\r\nMMMMM\r\n");
  const Result imported = run(data, {"import", in("tea.mmf")});
  EXPECT_LE(imported.status, 1) << imported.err;
  EXPECT_THAT(imported.err, HasSubstr("saffronel-cli: " + (data / "recipe.sfn").string() + ": record 2: \""));
  EXPECT_THAT(imported.err, HasSubstr(" (2)\": record 1 holds the very same bytes\n"));
  EXPECT_THAT(run(data, {"show", "--record", "1"}).out, HasSubstr("Gremolata"));
  EXPECT_THAT(run(data, {"show", "--record", "2"}).out, HasSubstr("Salsa verde"));
  // Listed by the record's name, as --rename names a recipe; the whole title stays the recipe's.
  EXPECT_THAT(run(data, {"list"}).out, HasSubstr("\n2\tBeef\tGrandmother's Slow Braised Beef (2)\n"));
  EXPECT_EQ(run(data, {"check"}).out, "no problems found\n");
}

TEST_F(Whole, ReadingCommandsAndADryRunNeverMakeTheStore) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  const Result dry = run(data, {"import", "--dry-run", in("beef.mmf")});
  EXPECT_THAT(dry.err, HasSubstr(": imported 1, skipped 0, cut 0\n"));
  storage::RecipeRecord tea = testsupport::recipe("Tea");
  tea.set(storage::RecipeRecord::Field::Type, "Drinks");
  testsupport::writeRecipes(data / "recipe.sfn", {tea});
  run(data, {"import", "--dry-run", in("beef.mmf")});
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"show", "Tea"}, {"search", "tea"}, {"export"}, {"check"}, {"list"}})
    EXPECT_EQ(run(data, args).status, 0) << args[0];
  EXPECT_FALSE(fs::exists(data / "recipe.db"));
  EXPECT_EQ(storage::recipeCount(recipeFile(data)), 1u);
}

TEST_F(Whole, CheckNamesARecordChangedBehindTheStoresBack) {
  writeBytes(inputs / "beef.mmf", bigRecipe());
  run(data, {"import", in("beef.mmf")});
  EXPECT_EQ(run(data, {"check"}).status, 0);
  // Another program writes the record alone: its date.
  std::string records = readBytes(data / "recipe.sfn");
  records.replace(35, 8, "01/02/03");
  writeBytes(data / "recipe.sfn", records);

  const Result checked = run(data, {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, (data / "recipe.sfn").string() +
                             ": record 1: changed by a program that does not keep whole recipes; the record "
                             "is used; saving the recipe again, or deleting it, drops the whole recipe kept for "
                             "it\n1 problem found\n");
  const Result shown = run(data, {"show", "--record", "1"});
  EXPECT_THAT(shown.out, HasSubstr("DATE:01/02/03"));
  EXPECT_THAT(shown.out, Not(HasSubstr("Gremolata")));
}

}  // namespace
