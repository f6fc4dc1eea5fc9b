// delete: which recipes it takes out, how it asks, what it says of what it did not find, and taking an
// import out again by the records its log names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/cli/runcli.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// A MealMaster recipe; `long` gives it directions longer than its record holds, so that it has a row.
std::string recipe(const std::string &title, const std::string &category, bool longer = false) {
  // With longer set, 40 sentences of 33 characters follow the 14 of the first, 1334 in all, which
  // is more than a whole record of 1155 bytes.
  std::string directions = "Simmer gently.";
  if (longer)
    for (int i = 0; i < 40; ++i) directions += " Stir now and then, and taste it.";
  // The text closes with its own end mark, so recipes can be joined with + into one import file.
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: " + title +
         "\n Categories: " + category + "\n      Yield: 4\n\n      1 c  Water\n\n  " + directions +
         "\n\nMMMMM\n";
}

// Each test gets a fresh book of six recipes, imported through the command line. Records 1, 4 and
// 5 have the long directions, so deletions touch recipes with a row as well as recipes without
// one.
class Delete : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two recipes are named Tea and two types differ in letter case alone, for the tests of how
    // names and types are matched. With --rename the second Tea is kept as "Tea (2)" instead of
    // being skipped.
    writeBytes(inputs / "book.mmf", recipe("Leek soup", "Soups", true) + recipe("Tea", "Drinks") +
                                        recipe("Onion soup", "SOUPS") + recipe("Tea", "Breakfast", true) +
                                        recipe("Bread", "Breads", true) + recipe("Lemonade", "Drinks"));
    // A fatal failure here keeps the test body from running on a book that was not filled.
    ASSERT_EQ(run({"import", "--rename", (inputs / "book.mmf").string()}).status, 0);
  }
  // The arguments are taken by value because --data is put in front of them, ahead of the command
  // name. A null `in` and a false `terminal` stand for a run that nobody can answer.
  Result run(std::vector<std::string> args, std::istream *in = nullptr, bool terminal = false) {
    args.insert(args.begin(), {"--data", data.path().string()});
    return clitest::runCli(args, false, in, terminal);
  }
  std::string list() { return run({"list"}).out; }
  // Everything the book holds, whole recipes included.
  std::string backup() { return run({"export", "--format", "json"}).out; }

  // The import files lie apart from the data folder, so the command finds nothing there but its
  // own files.
  testsupport::TempDir data, inputs;
};

// What list prints after SetUp: record number, type and name between tabs. The number is the place
// in the file, so it shifts down when an earlier record goes.
const char *const kBook =
    "1\tSoups\tLeek soup\n2\tDrinks\tTea\n3\tSOUPS\tOnion soup\n4\tBreakfast\tTea (2)\n5\tBreads\tBread\n"
    "6\tDrinks\tLemonade\n";

TEST_F(Delete, TakesOutTheNamedRecipesTheRecordsOrATypeAndNamesWhatItDidNotFind) {
  // `deleted` is the expected standard output, with the record numbers from before the deletion;
  // `left` is what list prints afterwards, numbered anew from 1.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string deleted, err, left;
  };
  const std::string file = (data / "recipe.sfn").string();
  // Status 1 means that something asked for was not found, even where the rest was deleted.
  // Overlapping records count once: "1", "4-5" and "5" delete three recipes, not four.
  const Case cases[] = {
      {{"tea  ", "BREAD"},  // as show finds a name: the first of it, letter case and trailing blanks aside
       0,
       "2\tDrinks\tTea\n5\tBreads\tBread\n",
       "saffronel-cli: deleted 2 recipes\n",
       "1\tSoups\tLeek soup\n2\tSOUPS\tOnion soup\n3\tBreakfast\tTea (2)\n4\tDrinks\tLemonade\n"},
      {{"--record", "1", "4-5", "5"},
       0,
       "1\tSoups\tLeek soup\n4\tBreakfast\tTea (2)\n5\tBreads\tBread\n",
       "saffronel-cli: deleted 3 recipes\n",
       "1\tDrinks\tTea\n2\tSOUPS\tOnion soup\n3\tDrinks\tLemonade\n"},
      {{"--type", "soups"},
       0,
       "1\tSoups\tLeek soup\n3\tSOUPS\tOnion soup\n",
       "saffronel-cli: deleted 2 recipes\n",
       "1\tDrinks\tTea\n2\tBreakfast\tTea (2)\n3\tBreads\tBread\n4\tDrinks\tLemonade\n"},
      {{"Lemonade", "Pie"},
       1,
       "6\tDrinks\tLemonade\n",
       "saffronel-cli: no recipe named \"Pie\"\nsaffronel-cli: deleted 1 recipe\n",
       "1\tSoups\tLeek soup\n2\tDrinks\tTea\n3\tSOUPS\tOnion soup\n4\tBreakfast\tTea "
       "(2)\n5\tBreads\tBread\n"},
      {{"--record", "6-9"},
       1,
       "6\tDrinks\tLemonade\n",
       "saffronel-cli: " + file +
           ": no records 7-9; the file holds 6 recipes\nsaffronel-cli: deleted 1 recipe\n",
       "1\tSoups\tLeek soup\n2\tDrinks\tTea\n3\tSOUPS\tOnion soup\n4\tBreakfast\tTea "
       "(2)\n5\tBreads\tBread\n"},
      {{"--type", "Pies"},
       1,
       "",
       "saffronel-cli: no recipe of type \"Pies\"\nsaffronel-cli: nothing was deleted\n",
       kBook},
  };
  // Both files are kept as they are after SetUp and put back before each case. Otherwise the
  // second case would start from the four recipes the first one leaves, and its record numbers
  // would name others.
  const std::string before = readBytes(data / "recipe.sfn");
  const std::string store = readBytes(data / "recipe.db");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    writeBytes(data / "recipe.sfn", before);
    writeBytes(data / "recipe.db", store);
    // Without --yes these runs would be refused, since run() is given no terminal here.
    std::vector<std::string> args{"delete", "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.deleted);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list(), c.left);
    // The list shows just the names and types; check also has to accept the data files after the
    // deletion.
    EXPECT_EQ(run({"check"}).status, 0);
  }
}

TEST_F(Delete, AsksOnATerminalAndWithoutOneDeletesOnlyWithYes) {
  struct Case {
    const char *what;
    std::string answer;
    bool terminal;
    std::vector<std::string> extra;
    int status;
    std::string err;
  };
  // The question ends without a line break, so the message that comes next is expected on the same
  // line.
  const std::string asked = "Delete 2 recipes? [y/N] ";
  // An input that ends without an answer counts as no. The last two cases have a "y" waiting that
  // must not count: without a terminal the command refuses with status 2, and a dry run does not
  // ask.
  const Case cases[] = {
      {"answered no", "n\n", true, {}, 1, asked + "saffronel-cli: nothing was deleted\n"},
      {"not answered", "", true, {}, 1, asked + "saffronel-cli: nothing was deleted\n"},
      {"no terminal",
       "y\n",
       false,
       {},
       2,
       "saffronel-cli: nothing was deleted: standard input is not a terminal to ask on; give --yes to delete "
       "without being asked\n"},
      {"a dry run", "y\n", true, {"--dry-run"}, 0, "saffronel-cli: dry run: 2 recipes would be deleted\n"},
  };
  const std::string before = readBytes(data / "recipe.sfn"), store = readBytes(data / "recipe.db");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.answer);
    std::vector<std::string> args{"delete", "Tea", "Bread"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = run(args, &in, c.terminal);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "2\tDrinks\tTea\n5\tBreads\tBread\n") << "what it would delete is listed first";
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readBytes(data / "recipe.sfn"), before);
    EXPECT_EQ(readBytes(data / "recipe.db"), store);
  }
  // The same request, now answered yes. It comes after the loop because it changes the book that
  // the cases compare with.
  std::istringstream yes("y\n");
  const Result r = run({"delete", "Tea", "Bread"}, &yes, true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, asked + "saffronel-cli: deleted 2 recipes\n");
  EXPECT_EQ(list(),
            "1\tSoups\tLeek soup\n2\tSOUPS\tOnion soup\n3\tBreakfast\tTea (2)\n4\tDrinks\tLemonade\n");
}

TEST_F(Delete, WhatItIsGivenIsCheckedBeforeAnythingIsRead) {
  // In turn: nothing chosen, a name together with a type, a record below 1, a range that runs
  // backwards, and a word for a number.
  const std::vector<std::vector<std::string>> usages = {
      {"delete", "--yes"},           {"delete", "Tea", "--type", "Drinks"}, {"delete", "--record", "0"},
      {"delete", "--record", "5-3"}, {"delete", "--record", "two"},
  };
  for (const auto &args : usages) {
    SCOPED_TRACE(args.back());
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Run 'saffronel-cli delete --help'"), std::string::npos) << r.err;
  }
  EXPECT_EQ(list(), kBook);
}

TEST_F(Delete, BytesAfterTheLastWholeRecordAreDroppedAndSaidSo) {
  const std::string records = readBytes(data / "recipe.sfn");
  // 300 bytes are less than one record of 1155, so they cannot be taken for a seventh recipe.
  writeBytes(data / "recipe.sfn", records + std::string(300, 'x'));
  const std::string note = "the last 300 bytes of the recipe file are not a whole record; they ";
  // The dry run leaves the extra bytes in place, which is why the real deletion after it reports
  // them again.
  const Result dry = run({"delete", "--dry-run", "Tea"});
  EXPECT_EQ(dry.err, "saffronel-cli: " + note +
                         "would be dropped\nsaffronel-cli: dry run: 1 recipe would be deleted\n");
  const Result r = run({"delete", "--yes", "Lemonade"});
  EXPECT_EQ(r.err, "saffronel-cli: " + note + "were dropped\nsaffronel-cli: deleted 1 recipe\n");
  // Lemonade was record 6, the last, so the first five records must remain unchanged, 5 * 1155 =
  // 5775 bytes, with the extra bytes gone.
  EXPECT_EQ(readBytes(data / "recipe.sfn"), records.substr(0, 5 * 1155));
}

TEST_F(Delete, TheRecordsAnImportLogsTakeItOutAgain) {
  const std::string records = readBytes(data / "recipe.sfn"), whole = backup();
  // Long, short, long: the range to be taken out mixes recipes that have a row with one that has
  // none.
  writeBytes(inputs / "more.mmf", recipe("Pancakes", "Breakfast", true) + recipe("Toast", "Breakfast") +
                                      recipe("Porridge", "Breakfast", true));
  const Result imported = run({"import", (inputs / "more.mmf").string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  std::smatch range;
  // The match points into imported.err, so `imported` has to outlive `range`. The captured text
  // goes to --record below just as the log wrote it.
  ASSERT_TRUE(std::regex_search(imported.err, range, std::regex("appended records ([0-9]+-[0-9]+)\n")))
      << imported.err;
  EXPECT_EQ(range[1], "7-9");

  const Result r = run({"delete", "--record", range[1], "--yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readBytes(data / "recipe.sfn"), records);
  // The record file is compared byte for byte, the rest through a JSON export, which shows whole
  // recipes with their long directions.
  EXPECT_EQ(backup(), whole);
  EXPECT_EQ(run({"check"}).status, 0);
}

}  // namespace
