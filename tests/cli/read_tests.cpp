// list, types, show, search and check, where the data is, and what every command does on bad files and
// bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/cli/runcli.h"
#include "tests/host/testenv.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;
using testsupport::Op;

namespace {

// Puts bytes into a field as they are, past the encoding of set().
void setRaw(RecipeRecord &r, Field f, std::string_view bytes) {
  // raw(f) views the record's own bytes, so the difference of the two pointers is the offset of
  // the field. Only as many bytes as are given are written, with no padding and no check against
  // the field's width: "T\x1b" put over "Tea" leaves "T\x1ba", and the caller must keep to the
  // width.
  std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + (r.raw(f).data() - r.bytes.data()));
}

RecipeRecord recipe(std::string_view name, std::string_view type) {
  RecipeRecord r = testsupport::recipe(name);
  r.set(Field::Type, type);
  return r;
}

// Gives each test a data folder of its own. Commands run through run() see that folder only, so
// the tests don't depend on a home directory or on each other.
class Cli : public ::testing::Test {
 protected:
  Result run(std::vector<std::string> args, bool terminal = false) {
    // args is a copy, so lists shared between tests stay as they are. The option goes before the
    // command: {"list"} becomes {"--data", folder, "list"}.
    args.insert(args.begin(), {"--data", dir.path().string()});
    return clitest::runCli(args, terminal);
  }
  void writeRecipes(const std::vector<RecipeRecord> &records) {
    testsupport::writeRecipes(dir / "recipe.sfn", records);
  }
  std::string name(const char *file) const { return (dir / file).string(); }

  testsupport::TempDir dir;
};

TEST_F(Cli, ListShowsEveryRecipeOrOneTypeAsTheFinderComparesTypes) {
  RecipeRecord bread = recipe("Bread", "baking");
  setRaw(bread, Field::Name, "Bread\x1b\x81");  // an ESC from an old archive, a byte the code page lacks
  writeRecipes({recipe("Minestrone", "Soup"), bread, recipe("Leek soup", "SOUP")});

  const Result all = run({"list"});
  EXPECT_EQ(all.status, 0);
  // ESC and byte 0x81 each come out as four visible characters, a backslash, an x and two capital
  // hex digits, so no raw control byte reaches the output.
  EXPECT_EQ(all.out, "1\tSoup\tMinestrone\n2\tbaking\tBread\\x1B\\x81\n3\tSOUP\tLeek soup\n");
  EXPECT_EQ(all.err, "");

  // Letter case and trailing blanks don't count, so each spelling finds records 1 and 3. The
  // numbers are positions in the file and are not counted anew for the filtered list.
  for (const char *type : {"soup", "Soup  ", "SOUP"})
    EXPECT_EQ(run({"list", "--type", type}).out, "1\tSoup\tMinestrone\n3\tSOUP\tLeek soup\n") << type;
  EXPECT_EQ(run({"list", "--type", " Soup"}).out, "");  // leading blanks count
}

TEST_F(Cli, TypesAreListedOnceInTheOrderOfFirstAppearanceAsFirstSpelled) {
  writeRecipes({recipe("A", "Soup"), recipe("B", "Crème"), recipe("C", "SOUP "), recipe("D", "CRÈME"),
                recipe("E", "Bread")});
  const Result r = run({"types"});
  EXPECT_EQ(r.status, 0);
  // Five records give three lines: "SOUP " falls in with "Soup", and "CRÈME" with "Crème",
  // accented letter included. Bread comes last because its record does; nothing is sorted.
  EXPECT_EQ(r.out, "Soup\nCrème\nBread\n");
}

TEST_F(Cli, ShowPrintsTheLinesOfThePrintout) {
  RecipeRecord r = recipe("Minestrone", "Soup");
  r.set(Field::Date, "12/03/93");
  r.set(Field::OvenTemp, "350");
  r.set(Field::CookingType, "Simmer");
  r.set(Field::PrepTime, "20 min");
  r.set(Field::CookTime, "1 hour");
  r.set(Field::Preparation, "Soak.\nSimmer.");
  r.setAmount(0, "2 c");
  r.setIngredient(0, "Dried beans");
  r.setIngredient(2, "Salt");  // line 2 is blank on both sides and not shown
  // A third record whose name differs from Minestrone in case only. Looking up the name must stop
  // at record 2, so this one is reached by its number.
  RecipeRecord second = recipe("minestrone", "Other");
  writeRecipes({recipe("Bread", "Baking"), r, second});

  // Compared byte for byte, spelling and blanks included. The amount is padded to a fixed column,
  // so that Salt, which has no amount, starts under Dried beans.
  const std::string expected =
      "NAME:Minestrone      DATE:12/03/93        TYPE:Soup\n"
      "\n\n\n\n\n"
      "AMT      INGREDENT\n"
      "2 c             Dried beans\n"
      "                Salt\n"
      "\n\n\n"
      "PREPERATION\n"
      "Soak.\n"
      "\n"  // a blank line between paragraphs
      "Simmer.\n"
      "\n\n\n"
      "OVEN TEMP:350             COOKING:Simmer\n"
      "\n"
      "PREPERATION TIME:20 min        TIME:1 hour\n";
  // The first recipe of the name, compared as Edit current recipe compares it.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"show", "MINESTRONE  "},
                                               std::vector<std::string>{"show", "--record", "2"}}) {
    const Result shown = run(args);
    EXPECT_EQ(shown.status, 0) << args[1];
    EXPECT_EQ(shown.out, expected) << args[1];
  }
  // The first 25 characters are enough to tell the records apart: 5 for "NAME:", 10 for the name,
  // 6 blanks and 4 for "DATE". The small m shows that this is record 3 and not record 2.
  EXPECT_EQ(run({"show", "--record", "3"}).out.substr(0, 25), "NAME:minestrone      DATE");
}

TEST_F(Cli, ShowOfARecipeThatIsNotThereSaysSo) {
  writeRecipes({recipe("Bread", "Baking")});
  // Trailing blanks of a name are ignored but leading ones count, so " Bread" is not Bread.
  // Records are numbered from 1, and 0 is answered like any number past the end: status 1 for a
  // record that isn't there, not the 2 of a usage error.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"show", "Cake"}, "saffronel-cli: no recipe named \"Cake\"\n"},
      {{"show", " Bread"}, "saffronel-cli: no recipe named \" Bread\"\n"},
      {{"show", "--record", "2"}, "saffronel-cli: " + name("recipe.sfn") + ": no record 2\n"},
      {{"show", "--record", "0"}, "saffronel-cli: " + name("recipe.sfn") + ": no record 0\n"},
  };
  for (const auto &c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.message) << c.args[1];
  }
}

TEST_F(Cli, SearchFindsRecipesHoldingEveryWordInNameIngredientsOrPreparation) {
  RecipeRecord soup = recipe("Leek and potato soup", "Soup");
  soup.setIngredient(0, "Leeks");
  soup.setIngredient(1, "Potatoes");
  RecipeRecord creme = recipe("Crème brûlée", "Dessert");
  creme.set(Field::Preparation, "Bake in a\nwater bath.");
  RecipeRecord salad = recipe("Salad", "Salad");
  // Potatoes stand here among the ingredients only, whereas the soup has the word in its name as
  // well. A search for "potato" must therefore look beyond names to find both.
  salad.setIngredient(3, "Potatoes");
  salad.setIngredient(4, "Mayonnaise");
  writeRecipes({soup, creme, salad});

  const std::string soupLine = "1\tSoup\tLeek and potato soup\n", cremeLine = "2\tDessert\tCrème brûlée\n",
                    saladLine = "3\tSalad\tSalad\n";
  // Words match parts of words, and all must occur in the same recipe, though not in the same
  // field. "leeks" is in record 1 and "mayonnaise" in record 3, so the pair finds nothing. A word
  // that the code page can't hold empties the result even though "soup" alone would match.
  const struct {
    std::vector<std::string> words;
    std::string expected;
  } cases[] = {
      {{"leek", "POTATO"}, soupLine},
      {{"potato"}, soupLine + saladLine},
      {{"CRÈME"}, cremeLine},          // accented letters compared without case
      {{"water", "bath"}, cremeLine},  // the preparation
      {{"a\nwater"}, ""},              // the stored line break is CR LF
      {{"leeks", "mayonnaise"}, ""},   // every word in one recipe
      {{"soup", "🌶"}, ""},          // nothing stored can hold it
      {{"--ingredient", "potatoes"}, soupLine + saladLine},
      {{"--ingredient", "soup"}, ""},  // in the name only
      {{"--ingredient", "bath"}, ""},  // in the preparation only
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Result r = run(args);
    // Finding nothing is said, with exit status 1.
    EXPECT_EQ(r.status, c.expected.empty() ? 1 : 0) << c.words[0];
    EXPECT_EQ(r.out, c.expected) << c.words[0];
    // Standard error is silent exactly when something was found, so a script can tell an empty
    // result by the status or by the message.
    EXPECT_EQ(r.err.empty(), !c.expected.empty()) << c.words[0] << ": " << r.err;
  }
  // The message repeats the words as typed and depends on where the search looked: whole recipes
  // here, ingredient names with --ingredient.
  EXPECT_EQ(run({"search", "leeks", "mayonnaise"}).err,
            "saffronel-cli: no recipe contains \"leeks\" and \"mayonnaise\"\n");
  EXPECT_EQ(run({"search", "--ingredient", "bath"}).err,
            "saffronel-cli: no ingredient name contains \"bath\"\n");
}

TEST_F(Cli, CheckReportsEveryProblemWithItsRecordAndWritesNothing) {
  RecipeRecord clean = recipe("Minestrone", "Soup");
  clean.setAmount(0, "2 c");
  clean.setIngredient(0, "Beans");
  clean.set(Field::Preparation, "Soak.\nSimmer.");
  RecipeRecord noType = recipe("Bread", "");
  RecipeRecord noName = recipe("", "Soup");
  // Equal to the name of record 1 once case and the trailing blank are set aside. The report goes
  // to the later record and points back to the earlier one.
  RecipeRecord twice = recipe("MINESTRONE ", "Soup");
  RecipeRecord control = recipe("Tea", "Drinks");
  // Two bytes over the three of "Tea": the a stays, which is why the report quotes the name as
  // T\x1Ba.
  setRaw(control, Field::Name, "T\x1b");
  // One lone CR, one lone LF and one proper CR LF pair. The pair must not be reported, so this
  // text gives two problems and not four.
  setRaw(control, Field::Preparation, "Boil.\rSteep.\nPour.\r\nDrink.");
  RecipeRecord halves = recipe("Salad", "Salads");
  halves.setAmount(1, "2");
  halves.setIngredient(2, "Salt");
  setRaw(halves, Field::CookTime, "1\x81");
  std::string bytes;
  // The records are joined by hand because a piece of a record has to follow the last whole one.
  for (const RecipeRecord *r : {&clean, &noType, &noName, &twice, &control, &halves})
    bytes.append(r->bytes.data(), r->bytes.size());
  // Six whole records come before these 100 bytes, so the piece is reported as record 7. Blanks
  // make no difference: a tail shorter than 1155 bytes is a partial record whatever it holds.
  bytes += std::string(100, ' ');
  testsupport::writeBytes(dir / "recipe.sfn", bytes);
  std::string ingredients;
  for (const auto &i : {testsupport::ingredient("Salt"), testsupport::ingredient("SALT "),
                        testsupport::ingredient("Pepper\x01"), testsupport::ingredient("")})
    ingredients.append(i.bytes.data(), i.bytes.size());
  ingredients += "Oil";
  testsupport::writeBytes(dir / "ingreds.sfn", ingredients);

  const Result r = run({"check"});
  EXPECT_EQ(r.status, 1);
  // Each line starts with the file as named on the command line and the record number. Nine
  // problems in the recipe file and four in the ingredient file make the 13 of the last line.
  const std::string recipes = name("recipe.sfn") + ": record ", ingreds = name("ingreds.sfn") + ": record ";
  // An ingredient without an amount (line 3 of Salad) is an ordinary line; an amount without one is not.
  EXPECT_EQ(r.out, recipes + "2, \"Bread\": empty type\n" +                                //
                       recipes + "3, \"\": empty name\n" +                                 //
                       recipes + "4, \"MINESTRONE\": name also stored as record 1\n" +     //
                       recipes + "5, \"T\\x1Ba\": control character 0x1B in the name\n" +  //
                       recipes + "5, \"T\\x1Ba\": lone CR in the preparation\n" +          //
                       recipes + "5, \"T\\x1Ba\": lone LF in the preparation\n" +          //
                       recipes + "6, \"Salad\": byte 0x81, undefined in Windows-1252, in the time\n" +
                       recipes + "6, \"Salad\": line 2: blank ingredient\n" +                  //
                       recipes + "7: partial record at the end (100 of 1155 bytes)\n" +        //
                       ingreds + "2, \"SALT\": name also stored as record 1\n" +               //
                       ingreds + "3, \"Pepper\\x01\": control character 0x01 in the name\n" +  //
                       ingreds + "4, \"\": empty name\n" +                                     //
                       ingreds + "5: partial record at the end (3 of 22 bytes)\n" +            //
                       "13 problems found\n");
  // Both files are compared whole, partial records included: check reports and repairs nothing.
  EXPECT_EQ(testsupport::readBytes(dir / "recipe.sfn"), bytes);
  EXPECT_EQ(testsupport::readBytes(dir / "ingreds.sfn"), ingredients);

  // The clean recipe on its own, to show that a stored line break and unused ingredient lines are
  // not taken for problems.
  writeRecipes({clean});
  testsupport::writeIngredients(dir / "ingreds.sfn", {testsupport::ingredient("Beans")});
  const Result fine = run({"check"});
  EXPECT_EQ(fine.status, 0);
  EXPECT_EQ(fine.out, "no problems found\n");
}

// Every reading command on missing files, on a folder in a file's place and on a failing disk.
const std::vector<std::vector<std::string>> kReadingCommands = {
    {"list"},
    {"types"},
    {"show", "Bread"},
    {"search", "bread"},
    {"check"},
    {"export"},
    {"export", "--format", "json"},
};

TEST_F(Cli, ReadingCommandsReadMissingFilesAsEmptyAndCreateNone) {
  for (const auto &args : kReadingCommands) {
    const Result r = run(args);
    // show and search find nothing in an empty book, and say so.
    const bool finds = args[0] == "show" || args[0] == "search";
    EXPECT_EQ(r.status, finds ? 1 : 0) << args[0] << r.err;
    EXPECT_EQ(r.err.empty(), !finds) << args[0] << ": " << r.err;
    // The folder is shared by the whole loop and must stay quite empty, so a lock or temporary
    // file left behind would fail here too.
    EXPECT_TRUE(fs::is_empty(dir.path())) << args[0] << " created a file";
  }
}

TEST_F(Cli, AFolderInTheRecipeFilesPlaceIsAFailureNamingIt) {
  fs::create_directory(dir / "recipe.sfn");
  for (const auto &args : kReadingCommands) {
    const Result r = run(args);
    // Status 2 for show and search as well, which end with 1 on a missing file: a file that can't
    // be read is not an empty book.
    EXPECT_EQ(r.status, 2) << args[0];
    // One line: the file as named and the reason.
    EXPECT_EQ(r.err.rfind("saffronel-cli: " + name("recipe.sfn") + ": ", 0), 0u) << args[0] << ": " << r.err;
    // The first line break must be the last character. This relies on the check above: on an empty
    // text both sides would be npos and compare equal.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args[0] << ": " << r.err;
  }
}

TEST_F(Cli, TwoRecipeFilesWhoseNamesDifferOnlyInCaseAreRefused) {
  writeRecipes({recipe("Bread", "Baking")});
  // Needs a file system that tells letter case apart; elsewhere both names would mean one file.
  testsupport::writeRecipes(dir / "RECIPE.SFN", {recipe("Cake", "Baking")});
  for (const auto &args : kReadingCommands) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    // Nothing may be printed from either file, since a list from one of them would hide the
    // recipes of the other.
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.rfind("saffronel-cli: " + name("recipe.sfn") + ": ", 0), 0u) << args[0] << ": " << r.err;
  }
}

TEST_F(Cli, AFailingReadIsAFailureNamingTheFileAndTheReason) {
  // The file has to exist, because a missing one counts as empty and the commands would succeed.
  // It is written before a failing layer is in place.
  writeRecipes({recipe("Bread", "Baking")});
  for (const auto &args : kReadingCommands) {
    // A new layer for each command, so that none inherits the state of the one before. It is
    // declared ahead of the scope that uses it and so outlives it.
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(Op::Read, 1, EIO, true);
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find(name("recipe.sfn") + ": "), std::string::npos) << args[0] << ": " << r.err;
    // strerror gives the wording of the platform's own C library, so the test doesn't depend on
    // one spelling of the reason.
    EXPECT_NE(r.err.find(std::strerror(EIO)), std::string::npos) << args[0] << ": " << r.err;
  }
}

TEST(CliArguments, BadArgumentsAreUsageErrors) {
  // Among them are a recipe chosen by name and number at once, a blank search word beside a good
  // one, and an encoding given for JSON. The folder of the last case must not exist: a missing
  // folder is an error, while a missing file in an existing folder is not.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"cook"},
      {"list", "--colour"},
      {"list", "extra"},
      {"show"},
      {"show", "Bread", "--record", "1"},
      {"show", "--record", "one"},
      {"search"},
      {"search", ""},
      {"search", "bread", "  "},
      {"export", "--format", "xml"},
      {"export", "--format", "json", "--encoding", "utf-8"},
      {"export", "--encoding", "ebcdic"},
      {"import"},
      {"import", "--encoding", "cp1250", "a.mmf"},
      {"--data", "no-such-folder", "list"},
  };
  for (const auto &args : cases) {
    const Result r = clitest::runCli(args);
    // The label for failure messages. args[0] may be read only after the test for the empty list,
    // which is itself one of the cases.
    const std::string what = args.empty() ? "(none)" : args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err.rfind("saffronel-cli: ", 0), 0u) << what << ": " << r.err;
  }
}

TEST(CliArguments, HelpAndVersionGoToStandardOutput) {
  const Result version = clitest::runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "saffronel-cli 1.0\n");

  const Result help = clitest::runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char *command :
       {"list", "types", "show", "search", "check", "export", "import", "--data", "Exit status"})
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  // The description above the usage line is wrapped as the text below it.
  const std::string opening = help.out.substr(0, help.out.find("\nUsage:"));
  std::size_t longest = 0;
  // The bound is <= and end is capped at the size so that the last line, which has no line break,
  // is measured too. For "ab\ncde" the lines run from 0 to 2 and from 3 to 6, longest is 3, and
  // start becomes 7, which ends the loop.
  for (std::size_t start = 0, end = 0; start <= opening.size(); start = end + 1) {
    end = std::min(opening.find('\n', start), opening.size());
    longest = std::max(longest, end - start);
  }
  EXPECT_LE(longest, 100u) << opening;

  const struct {
    const char *command;
    std::vector<const char *> options;
  } commands[] = {
      {"list", {"--type"}},
      {"show", {"NAME", "--record"}},
      {"search", {"WORDS", "--ingredient"}},
      {"export", {"--format", "--encoding", "--type", "--output", "NAME"}},
      {"import", {"--format", "--encoding", "--type", "--add-ingredients", "--dry-run", "--log", "FILE"}},
  };
  for (const auto &c : commands) {
    // --help wins over missing arguments: "show --help" succeeds, although a bare "show" is a
    // usage error.
    const Result r = clitest::runCli({c.command, "--help"});
    EXPECT_EQ(r.status, 0) << c.command;
    for (const char *option : c.options)
      EXPECT_NE(r.out.find(option), std::string::npos) << c.command << option;
  }
}

// Without --data: the data directory the program uses, from SAFFRONEL_HOME and WIN.INI.
TEST(CliDataDirectory, IsTheProgramsOwn) {
  // Without WIN.INI the folder is saffrel on drive C. With it, Path decides: a drive letter leads
  // to that drive's folder below the home, and a relative path starts at the current folder. Case
  // is ignored in the section, the key, the folders and the file name, and a final backslash or
  // trailing blanks do no harm.
  const struct {
    const char *winIni;  // nullptr: none
    const char *file;  // where the recipe file is, below the home or (for a relative path) the current folder
    bool relative;
  } cases[] = {
      {nullptr, "drive_c/saffrel/RECIPE.SFN", false},
      {"[SAFFREL]\r\nPath=D:\\Recipes\\\r\n", "drive_d/RECIPES/Recipe.sfn", false},
      {"[saffrel]\npath=books\\  \n", "books/recipe.sfn", true},
  };
  for (const auto &c : cases) {
    // The folders are declared before env and cwd and are therefore destroyed after them, so the
    // process is not left to stand in a folder already removed.
    testsupport::TempDir home, work;
    testsupport::EnvVar env("SAFFRONEL_HOME", home.path().string());
    host_test::CurrentDir cwd(work.path());
    if (c.winIni) host_test::writeFile(home / "drive_c/WINDOWS/WIN.INI", c.winIni);
    const fs::path file = (c.relative ? work.path() : home.path()) / c.file;
    fs::create_directories(file.parent_path());
    testsupport::writeRecipes(file, {recipe("Bread", "Baking")});

    const Result r = clitest::runCli({"list"});
    EXPECT_EQ(r.status, 0) << c.file << r.err;
    // This is the line that proves the right file was found: with no recipe file in the folder,
    // list would also end with status 0, but print nothing.
    EXPECT_EQ(r.out, "1\tBaking\tBread\n") << c.file;
  }
}

}  // namespace
