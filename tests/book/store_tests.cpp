// Rows found by their records' bytes: twins that need rows, the conversion of a store of the earlier form,
// saves whose undo failed, what check names after a cut-off delete and an old program's edit, and the
// listing of titles.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "storage/error.h"
#include "storage/recipefile.h"
#include "tests/book/bookfixture.h"
#include "tests/support/failinglayer.h"

namespace booktest {
namespace {

namespace fs = std::filesystem;
using book::Rewritten;
using testsupport::readBytes;
using testsupport::writeBytes;

// Two recipes of one name whose records agree: their texts differ only past the record's 400 bytes of
// preparation.
exchange::Recipe twin(const std::string &tail) {
  exchange::Recipe r = recipe("Twin", 700);
  r.preparation += tail;
  return r;
}

// What the book says while it converts, caught for the test's length.
class Notes {
 public:
  Notes() {
    book::setReporter(
        {[this](const std::string &, std::uint64_t done, std::uint64_t total) { progressed = done == total; },
         {},
         [this](const std::string &file, const std::string &text) { lines.push_back(file + ": " + text); }});
  }
  ~Notes() { book::setReporter({}); }
  std::vector<std::string> lines;
  bool progressed = false;
};

using BookRows = BookTest;

TEST_F(BookRows, ARestoreOfTwinsThatNeedRowsRenamesTheSecondAndKeepsBothWhole) {
  fill({recipe("First", 700)});
  const book::Entry a = prepared(twin(" Served cold.")), b = prepared(twin(" Served hot."));
  ASSERT_EQ(a.record.bytes, b.record.bytes);
  const book::Entry fits = prepared(recipe("Plain"));
  std::vector<book::Renamed> renamed;
  ASSERT_EQ(book::appendAll(file, {&a, &b, &fits, &fits}, ingredients, {}, &renamed), 2u);
  // Records without rows may be alike: the old program's files may hold such.
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].index, 1u);
  EXPECT_EQ(renamed[0].from, "Twin");
  EXPECT_EQ(renamed[0].to, "Twin (2)");
  const auto all = readAll();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[1].recipe, a.recipe);
  exchange::Recipe second = b.recipe;
  second.name = "Twin (2)";
  EXPECT_EQ(all[2].recipe, second);
  EXPECT_NE(all[1].record.bytes, all[2].record.bytes);
  EXPECT_EQ(all[3].recipe, recipe("Plain"));

  // A later save of the same bytes is renamed too, past the names taken; one that fits the bytes of a
  // record that has a row as well.
  std::vector<book::Renamed> again;
  EXPECT_EQ(book::append(file, prepared(twin(" Served warm.")), &again), 6u);
  EXPECT_EQ(book::append(file, prepared(recipe("Twin", 0)), &again), 7u);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].to, "Twin (3)");
  EXPECT_EQ(book::read(file, 6).recipe.name, "Twin (3)");
  EXPECT_EQ(book::check(file),
            std::vector<std::string>{"record 5: the very same bytes as record 4; delete one of them, or save "
                                     "one under another name"});
}

TEST_F(BookRows, TitlesListTheRecordsWhoseRowsApplyWithTheWholeTitleAndFirstCategory) {
  exchange::Recipe titled = recipe("Short", 700);
  titled.title = "A title far longer than any record's name can hold";
  titled.type = "Soup";
  titled.categories = {"Winter"};
  exchange::Recipe longName = recipe("A name much longer than the thirty-five bytes of its field", 10);
  fill({titled, recipe("Fits"), longName, recipe("Changed", 800)});
  storage::RecipeRecord edited = book::read(file, 4).record;
  edited.set(storage::RecipeRecord::Field::Date, "03/03/03");
  storage::rewriteRecipe(file, 4, edited);
  EXPECT_EQ(
      book::titles(file),
      (std::vector<book::Titled>{{1, "A title far longer than any record's name can hold", "Soup"},
                                 {3, "A name much longer than the thirty-five bytes of its field", "Soup"}}));
  // The same from a store of the earlier form, not yet converted.
  makeOldForm();
  ASSERT_EQ(storeNumber("SELECT count(*) FROM sqlite_master WHERE name = 'recipes'"), 1);
  EXPECT_EQ(book::titles(file).size(), 2u);
}

// A store of the earlier form: rows by (number, record), a restore's twins each with a row of its own
// number, an old program's edit of record 5, and rows that saves and deletes cut off left.
class BookConvert : public BookTest {
 protected:
  void SetUp() override {
    a = prepared(twin(" Served cold."));
    b = prepared(twin(" Served hot."));
    before = fill({recipe("First", 700), recipe("Other"), recipe("Third", 900), recipe("Changed", 800)});
    std::string records = readBytes(file.host);
    records.insert(storage::RecipeRecord::kSize, bytesOf(a.record) + bytesOf(b.record));
    writeBytes(file.host, records);  // First, Twin, Twin, Other, Third, Changed
    const std::string changedWas = records.substr(5 * storage::RecipeRecord::kSize);
    makeOldForm({{2, bytesOf(a.record), a.whole},
                 {3, bytesOf(b.record), b.whole},
                 {0, bytesOf(before[2].record), before[2].whole},  // a cut-off delete's copy
                 {9, bytesOf(prepared(recipe("Gone", 800)).record), prepared(recipe("Gone", 800)).whole}});
    storage::RecipeRecord edited;
    std::copy(changedWas.begin(), changedWas.end(), edited.bytes.begin());
    edited.set(storage::RecipeRecord::Field::Date, "03/03/03");
    storage::rewriteRecipe(file, 6, edited);
  }

  // The book as it reads, whichever form the store has.
  void expectTwinsWhole(bool renamed) {
    const auto all = readAll();
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all[0].recipe, before[0].recipe);
    EXPECT_EQ(all[1].recipe, a.recipe);
    exchange::Recipe second = b.recipe;
    if (renamed) second.name = "Twin (2)";
    EXPECT_EQ(all[2].recipe, second);
    EXPECT_EQ(all[4].recipe, before[2].recipe);
    EXPECT_TRUE(all[5].whole.empty());
  }

  book::Entry a, b;
  std::vector<book::Entry> before;
};

TEST_F(BookConvert, ReadersReadTheEarlierFormAndTheFirstWriterConvertsItOnce) {
  expectTwinsWhole(false);
  EXPECT_EQ(book::check(file),
            (std::vector<std::string>{
                "record 3: the very same bytes as record 2; delete one of them, or save one under another "
                "name",
                "record 6: changed by a program that does not keep whole recipes; the record is used; saving "
                "the recipe again, or deleting it, drops the whole recipe kept for it",
                "a whole recipe kept for \"Gone\", which no record holds, is not used; a save of a recipe of "
                "that name drops it"}));
  const std::string untouched = readBytes(storePath());

  Notes notes;
  EXPECT_EQ(book::append(file, prepared(recipe("Added"))), 7u);
  EXPECT_EQ(notes.lines,
            std::vector<std::string>{"C:\\SAFFREL\\RECIPE.SFN: record 3: \"Twin\" renamed \"Twin "
                                     "(2)\": record 2 holds the very same bytes"});
  EXPECT_TRUE(notes.progressed);
  expectTwinsWhole(true);
  EXPECT_EQ(storeNumber("SELECT count(*) FROM sqlite_master WHERE name = 'recipes'"), 0);
  EXPECT_EQ(storeNumber("PRAGMA auto_vacuum"), 2);  // incremental
  // The applying rows, and the edited record's, which check names as before; nothing that applied to no
  // record of its name.
  EXPECT_EQ(storeNumber("SELECT count(*) FROM wholes"), 5);
  EXPECT_EQ(book::check(file),
            std::vector<std::string>{
                "record 6: changed by a program that does not keep whole recipes; the record is used; saving "
                "the recipe again, or deleting it, drops the whole recipe kept for it"});
  EXPECT_EQ(book::titles(file),
            (std::vector<book::Titled>{
                {1, "First", "Soup"}, {2, "Twin", "Soup"}, {3, "Twin (2)", "Soup"}, {5, "Third", "Soup"}}));
  for (const auto &e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".new") << e.path();

  // Once only.
  const std::string converted = readBytes(storePath());
  EXPECT_EQ(book::rewrite(file, 6, prepared(recipe("Changed", 800))), Rewritten::Done);
  EXPECT_EQ(notes.lines.size(), 1u);
  EXPECT_TRUE(book::check(file).empty());
  EXPECT_NE(untouched, converted);
}

TEST_F(BookConvert, AConversionKilledAtAnyStepLeavesTheOldStoreOrTheNewAndTheNextWriterFinishesIt) {
  const std::string records = readBytes(file.host), store = readBytes(storePath());
  int operations = 0;
  {
    testsupport::FailingLayer counting;
    testsupport::LayerScope scope(counting);
    book::rewrite(file, 1, before[0]);
    operations = counting.calls(testsupport::Op::Any);
  }
  ASSERT_GT(operations, 10);
  for (int n = 1; n <= operations; ++n) {
    SCOPED_TRACE(testing::Message() << "killed before operation " << n << " of " << operations);
    writeBytes(file.host, records);
    writeBytes(storePath(), store);
    fs::remove(journalPath());
    const int status = testsupport::runKilled([&] { book::rewrite(file, 1, before[0]); },
                                              [n](testsupport::Op, int k) { return k == n; });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Twins each read with their own text, the second renamed or not.
    const auto all = readAll();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1].recipe, a.recipe);
    EXPECT_EQ(all[2].recipe.preparation, b.recipe.preparation);
    EXPECT_TRUE(all[2].recipe.name == "Twin" || all[2].recipe.name == "Twin (2)") << all[2].recipe.name;
    EXPECT_EQ(all[4].recipe, before[2].recipe);
    // The next writer converts what is left and removes what the killed one left beside the store.
    ASSERT_NO_THROW(book::rewrite(file, 1, before[0]));
    expectTwinsWhole(true);
    EXPECT_EQ(storeNumber("SELECT count(*) FROM sqlite_master WHERE name = 'recipes'"), 0);
    for (const auto &e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".new") << e.path();
    if (HasFatalFailure()) return;
  }
}

TEST_F(BookRows, ASaveWhoseUndoFailedKeepsItsRowsSoTheRecordReadsBackWholeOrAsItWas) {
  const exchange::Recipe retyped = [] {
    exchange::Recipe r = recipe("Second", 700);
    r.type = "Starter";
    return r;
  }();
  struct Case {
    const char *what;
    std::function<void()> save;
    std::vector<book::Entry> old, now;  // the book as it was, and as saved
  };
  const std::vector<book::Entry> old = {prepared(recipe("First", 700)), prepared(recipe("Second", 700))};
  const book::Entry added = prepared(recipe("Added", 1316 - 400)), edited = prepared(retyped);
  std::vector<book::Entry> withAdded = old, withEdited = old;
  withAdded.push_back(added);
  withEdited[1] = edited;
  const Case cases[] = {
      {"append", [&] { book::append(file, added); }, old, withAdded},
      {"import", [&] { book::appendAll(file, {&added}, ingredients, {testsupport::ingredient("Salt")}); },
       old, withAdded},
      {"save as edited", [&] { book::rewrite(file, 2, edited); }, old, withEdited},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file.host);
    fs::remove(storePath());
    fill({recipe("First", 700), recipe("Second", 700)});
    {
      // recipe.sfn can be written but neither flushed nor cut back: a record's write fails, and so does
      // its undo.
      testsupport::FailingLayer layer;
      layer.failEach(testsupport::Op::Sync, "recipe.sfn", EIO);
      layer.failEach(testsupport::Op::Truncate, "recipe.sfn", EIO);
      testsupport::LayerScope scope(layer);
      try {
        c.save();
        ADD_FAILURE() << "the save went through";
      } catch (const storage::StorageError &e) {
        EXPECT_TRUE(e.reason().ends_with(storage::kMayHoldChange)) << e.reason();
      }
    }
    const auto all = readAll();
    const auto same = [&](const std::vector<book::Entry> &side) {
      if (all.size() != side.size()) return false;
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].record.bytes != side[i].record.bytes || all[i].recipe != side[i].recipe) return false;
      return true;
    };
    EXPECT_TRUE(same(c.old) || same(c.now)) << "a record that holds the change reads back cut";
    // Nothing is taken for a change by another program; at most the row of the side not taken is named.
    for (const std::string &finding : book::check(file))
      EXPECT_NE(finding.find("a whole recipe kept for another version of the record is not used"),
                std::string::npos)
          << finding;
  }
}

TEST_F(BookRows, CheckNamesAnOldProgramsEditAfterACutOffDeleteUntilTheRecordIsSavedAgain) {
  const std::vector<book::Entry> before =
      fill({recipe("One", 700), recipe("Two", 700), recipe("Three", 700), recipe("Four", 700),
            recipe("Five", 700), recipe("Six", 700)});
  // A delete of record 2 killed at its rename.
  const int status = testsupport::runKilled(
      [&] {
        book::remove(file, {{2, before[1].record}});
      },
      [](testsupport::Op op, int) { return op == testsupport::Op::Rename; });
  ASSERT_TRUE(WIFSIGNALED(status));
  // An old program's edit of record 5, below the cut.
  storage::RecipeRecord edited = before[4].record;
  edited.set(storage::RecipeRecord::Field::Date, "03/03/03");
  storage::rewriteRecipe(file, 5, edited);
  const std::vector<std::string> found = book::check(file);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0],
            "record 5: changed by a program that does not keep whole recipes; the record is used; saving the "
            "recipe again, or deleting it, drops the whole recipe kept for it");
  EXPECT_TRUE(found[1].starts_with("recipe.sfn.")) << found[1];
  EXPECT_TRUE(found[1].ends_with(".new: a new file that a save cut off left; the next save removes it"))
      << found[1];

  // An unrelated delete removes the leftover and leaves what check named about record 5.
  ASSERT_EQ(book::remove(file, {{1, before[0].record}}), Rewritten::Done);
  EXPECT_EQ(
      book::check(file),
      std::vector<std::string>{"record 4: changed by a program that does not keep whole recipes; the record "
                               "is used; saving the recipe again, or deleting it, drops the whole recipe "
                               "kept for it"});
  EXPECT_EQ(book::read(file, 5).recipe, before[5].recipe);
  // Saved again, it is whole again.
  const book::Loaded shown = book::read(file, 4);
  ASSERT_EQ(book::rewrite(file, 4, prepared(recipe("Five", 900)), &shown), Rewritten::Done);
  EXPECT_TRUE(book::check(file).empty());
}

}  // namespace
}  // namespace booktest
