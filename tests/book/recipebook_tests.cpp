// Whole recipes through the book: what reaches recipe.sfn and recipe.db, what reads back, and how the
// book behaves with a store that is missing, damaged, held or out of step with its records.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "storage/recipefile.h"
#include "tests/book/bookfixture.h"
#include "tests/support/failinglayer.h"

namespace booktest {
namespace {

namespace fs = std::filesystem;
using book::Rewritten;
using testsupport::readBytes;
using testsupport::writeBytes;

using Book = BookTest;

// A recipe loaded with an empty `whole` and no storeProblem came from its record alone. That pair
// is how the tests here tell it apart from one read through a row, or one whose row could not be
// read.
TEST_F(Book, ARecipeThatFitsItsRecordIsTheRecordAloneAndMakesNoStore) {
  const exchange::Recipe r = recipe("Leek soup");
  const book::Entry e = prepared(r);
  EXPECT_FALSE(e.needsRow());
  EXPECT_EQ(book::append(file, e), 1u);
  EXPECT_FALSE(fs::exists(storePath()));
  std::vector<std::string> notes;
  // The whole file is compared, not a slice: after one append recipe.sfn holds that record's bytes
  // and nothing before or after them.
  EXPECT_EQ(readBytes(file.host), bytesOf(exchange::toRecord(r, notes)));
  const book::Loaded back = book::read(file, 1);
  EXPECT_EQ(back.recipe, r);
  EXPECT_TRUE(back.whole.empty());
  EXPECT_FALSE(back.storeProblem);
}

TEST_F(Book, WhatTheRecordCutsIsReadBackWhole) {
  // The name is 46 characters long and the record keeps 35, so it is listed as "Swedish meatballs
  // with lingonberrie". The full name survives only as the title, which is what the checks after
  // the loop look for.
  exchange::Recipe longName = recipe("Swedish meatballs with lingonberries and cream");
  exchange::Recipe greek = recipe("Greek salad");
  greek.lines.push_back({"200 g", "φέτα cheese"});
  exchange::Recipe extras = recipe("Bread");
  extras.yield = "2 loaves";
  extras.categories = {"Breads", "Baking"};
  extras.source = "breads.mmf:120";
  // Each case exceeds its record in a different way: text length, number of lines, name length,
  // letters the record cannot hold, and fields it has no place for. The order matters, because
  // longName is third and is read again as record 3 below.
  const exchange::Recipe cases[] = {recipe("Long directions", 1600), recipe("Many lines", 0, 40), longName,
                                    greek, extras};
  for (const exchange::Recipe &r : cases) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> notes;
    const storage::RecipeRecord record = exchange::toRecord(r, notes);
    const book::Entry e = prepared(r);
    ASSERT_TRUE(e.needsRow());
    EXPECT_EQ(e.record.bytes, record.bytes) << "the record is not the one the record rules give";
    const std::uint32_t n = book::append(file, e);
    // Numbers start at 1 and the file grows with each case, so record n begins at (n - 1) * kSize.
    // The slice runs to the end of the file, which also shows that the new record is the last one.
    EXPECT_EQ(readBytes(file.host).substr((n - 1) * storage::RecipeRecord::kSize), bytesOf(record));
    const book::Loaded back = book::read(file, n);
    // The comparison is with the prepared recipe and not with r, since preparing may shorten the
    // name and move the full one to the title. The directions and lines must still equal r's own.
    EXPECT_EQ(back.recipe, e.recipe);
    EXPECT_EQ(back.recipe.preparation, r.preparation);
    EXPECT_EQ(back.recipe.lines, r.lines);
  }
  // A name the record cuts is listed by the record's name and kept as the title.
  const book::Loaded named = book::read(file, 3);
  EXPECT_EQ(named.recipe.name, longName.name.substr(0, 35));
  EXPECT_EQ(named.recipe.title, longName.name);
  EXPECT_TRUE(book::check(file).empty());
}

// A title and categories in any script are kept whole, the first category included; the record is named
// and typed from them in Latin letters, never with "?". A record of the old program, without a row, is
// read and prepared again as it is, "?" included: nothing is renamed that nobody saved.
TEST_F(Book, TitleAndCategoriesAreKeptWholeAndTheRecordNamedFromThem) {
  exchange::Recipe r = recipe("Μουσακάς με μελιτζάνες");
  r.type = "Κυρίως πιάτα της Κυριακής";
  r.categories = {"Ελληνικά", "Φούρνος"};
  const book::Entry e = prepared(r);
  ASSERT_TRUE(e.needsRow());
  EXPECT_EQ(e.record.text(storage::RecipeRecord::Field::Name), "Mousakás me melitzánes");
  EXPECT_EQ(e.record.text(storage::RecipeRecord::Field::Type), "Kyríos piáta tes Kyr");
  EXPECT_EQ(book::append(file, e), 1u);
  const exchange::Recipe back = book::read(file, 1).recipe;
  EXPECT_EQ(exchange::wholeTitle(back), "Μουσακάς με μελιτζάνες");
  EXPECT_EQ(exchange::wholeCategory(back), "Κυρίως πιάτα της Κυριακής");
  EXPECT_EQ(back.categories, r.categories);
  const std::vector<book::Titled> titled = book::wholeTitles(file);
  ASSERT_EQ(titled.size(), 1u);
  EXPECT_EQ(titled[0].number, 1u);
  EXPECT_EQ(titled[0].title, "Μουσακάς με μελιτζάνες");
  EXPECT_EQ(titled[0].category, "Κυρίως πιάτα της Κυριακής");

  storage::RecipeRecord old = e.record;
  old.set(storage::RecipeRecord::Field::Name, "???????? (old)");
  old.set(storage::RecipeRecord::Field::Type, "??????");
  const book::Entry again = prepared(exchange::fromRecord(old));
  EXPECT_FALSE(again.needsRow());
  EXPECT_EQ(again.record.bytes, old.bytes);
}

TEST_F(Book, SaveAsEditedKeepsRecordAndRowInStep) {
  const exchange::Recipe longSoup = recipe("Soup", 500);
  exchange::Recipe longer = longSoup;  // differs beyond the record only
  longer.preparation += " Serve hot.";
  exchange::Recipe shorter = recipe("Soup");
  exchange::Recipe retitled = longSoup;
  retitled.type = "Starter";
  struct Case {
    const char *what;
    exchange::Recipe before, after;
    bool sameRecord;
  };
  const Case cases[] = {
      {"text beyond the record", longSoup, longer, true},
      {"now fits its record", longSoup, shorter, false},
      {"record changes, row stays needed", longSoup, retitled, false},
      {"now needs a row", shorter, longSoup, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file.host);
    fs::remove(storePath());
    fill({recipe("First", 800), c.before, recipe("Third", 900)});
    const std::string recordBefore = readBytes(file.host);
    const book::Entry e = prepared(c.after);
    EXPECT_EQ(book::rewrite(file, 2, e), Rewritten::Done);
    EXPECT_EQ(readBytes(file.host) == recordBefore, c.sameRecord);
    const auto all = readAll();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].recipe, prepared(recipe("First", 800)).recipe);
    EXPECT_EQ(all[1].recipe, e.recipe);
    EXPECT_EQ(all[2].recipe, prepared(recipe("Third", 900)).recipe);
    // No row of the recipe is left beside the one that applies.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM wholes WHERE CAST(substr(record, 1, 5) AS TEXT) = 'Soup '", -1,
                       &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), e.needsRow() ? 1 : 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}

TEST_F(Book, SaveAsEditedRefusesWhatChangedSinceItWasLoaded) {
  fill({recipe("Soup", 500)});
  const book::Loaded loaded = book::read(file, 1);
  exchange::Recipe mine = loaded.recipe;
  mine.date = "01/01/95";

  // Someone else saved a longer text beyond the record: the record is the same, the row is not.
  exchange::Recipe theirs = loaded.recipe;
  theirs.preparation += " Theirs.";
  ASSERT_EQ(book::rewrite(file, 1, prepared(theirs)), Rewritten::Done);
  const std::string between = readBytes(file.host);
  // Passing the loaded copy is what asks for the comparison. The record bytes are still those that
  // were loaded, so only comparing the row's text as well can tell that the other save took place.
  EXPECT_EQ(book::rewrite(file, 1, prepared(mine), &loaded), Rewritten::Changed);
  EXPECT_EQ(readBytes(file.host), between);
  EXPECT_EQ(book::read(file, 1).recipe, prepared(theirs).recipe);

  // Loaded again, the save goes through.
  const book::Loaded again = book::read(file, 1);
  EXPECT_EQ(book::rewrite(file, 1, prepared(mine), &again), Rewritten::Done);
  EXPECT_EQ(book::read(file, 1).recipe, prepared(mine).recipe);

  // A record changed behind the book's back is a change as well.
  const book::Loaded last = book::read(file, 1);
  storage::RecipeRecord edited = last.record;
  edited.set(storage::RecipeRecord::Field::CookTime, "1 hour");
  // This goes straight to the record file and leaves the row as it was, so here the record differs
  // from the loaded copy while the row does not.
  storage::rewriteRecipe(file, 1, edited);
  EXPECT_EQ(book::rewrite(file, 1, prepared(mine), &last), Rewritten::Changed);
}

TEST_F(Book, ARecordRewrittenBehindTheStoresBackIsUsedNamedAndMended) {
  fill({recipe("First", 700), recipe("Second", 700), recipe("Third")});
  storage::RecipeRecord edited = book::read(file, 2).record;
  edited.set(storage::RecipeRecord::Field::Date, "03/03/03");
  storage::rewriteRecipe(file, 2, edited);

  const book::Loaded shown = book::read(file, 2);
  EXPECT_EQ(shown.recipe, exchange::fromRecord(edited));
  EXPECT_TRUE(shown.whole.empty());
  EXPECT_FALSE(shown.storeProblem);
  EXPECT_EQ(book::check(file),
            std::vector<std::string>{"record 2: changed by a program that does not keep whole recipes; the "
                                     "record is used; saving the recipe again, or deleting it, drops the "
                                     "whole recipe kept for it"});

  const exchange::Recipe saved = recipe("Second", 900);
  ASSERT_EQ(book::rewrite(file, 2, prepared(saved), &shown), Rewritten::Done);
  EXPECT_EQ(book::read(file, 2).recipe, prepared(saved).recipe);
  EXPECT_TRUE(book::check(file).empty());
}

TEST_F(Book, RowsOfRecordsNoLongerThereAreNamedUntilASaveOfTheirNameAndApplyWhenTheRecordIsBack) {
  fill({recipe("First", 700), recipe("Second", 700), recipe("Third", 700)});
  const std::string all = readBytes(file.host);
  writeBytes(file.host, all.substr(0, storage::RecipeRecord::kSize));  // cut behind the store's back
  const std::vector<std::string> named{
      "a whole recipe kept for \"Second\", which no record holds, is not used; a save of a recipe of that "
      "name drops it",
      "a whole recipe kept for \"Third\", which no record holds, is not used; a save of a recipe of that "
      "name drops it"};
  EXPECT_EQ(book::check(file), named);
  // A row applies by its record's bytes alone: the same record put back by a program that keeps only
  // records has it again.
  writeBytes(file.host, all.substr(0, 2 * storage::RecipeRecord::kSize));
  EXPECT_TRUE(book::read(file, 2).recipe == prepared(recipe("Second", 700)).recipe);
  EXPECT_TRUE(book::read(file, 2).recipe == prepared(recipe("Second", 700)).recipe);
  writeBytes(file.host, all.substr(0, storage::RecipeRecord::kSize));
  // A save of another recipe leaves what check names; one of that name drops it.
  book::append(file, prepared(recipe("Fits")));
  EXPECT_EQ(book::read(file, 2).recipe, recipe("Fits"));
  EXPECT_EQ(book::check(file), named);
  book::append(file, prepared(recipe("Second")));
  EXPECT_EQ(book::check(file), std::vector<std::string>{named[1]});
}

// What an export reads in parts: for each record, in order and once, the row that applies to it, as a
// recipe read alone finds it, however the book is split; rows that do not apply are passed over.
TEST_F(Book, PartsHandOnEachRecordWithTheRowThatAppliesToIt) {
  fill({recipe("One", 700), recipe("Two"), recipe("Three", 800), recipe("Four", 900), recipe("Five", 600),
        recipe("Six"), recipe("Seven", 700)});
  storage::RecipeRecord edited = book::read(file, 3).record;  // its row no longer applies
  edited.set(storage::RecipeRecord::Field::Date, "03/03/03");
  storage::rewriteRecipe(file, 3, edited);
  {
    // Leftovers of saves that were cut off: other records' rows beside an applying one, beside none, and
    // past the end of the file.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO wholes VALUES (1, '', '', x'00', '{}'), (2, '', '', x'ff', '{}'), "
                           "(3, '', '', x'01', '{}'), (4, '', '', x'02', '{}')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  std::vector<std::string> expected;
  for (const book::Loaded &l : readAll()) expected.push_back(l.whole);
  ASSERT_FALSE(expected[3].empty());
  ASSERT_TRUE(expected[2].empty());

  for (const std::size_t size : {1, 2, 3, 7, 50}) {
    SCOPED_TRACE(size);
    std::vector<std::size_t> order;
    std::vector<std::string> got;
    book::withParts(file, [&](const book::Parts &parts) {
      EXPECT_FALSE(parts.storeProblem);
      ASSERT_EQ(parts.records.size(), expected.size());
      for (std::size_t at = 0; at < parts.records.size(); at += size)
        parts.read(at, at + size, [&](std::size_t i, std::string_view whole) {
          order.push_back(i);
          got.emplace_back(whole);
        });
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(got, expected);
  }
}

TEST_F(Book, PartsOfABookWithADamagedStoreHandOnTheRecordsAlone) {
  fill({recipe("First", 700), recipe("Second")});
  // The text lacks the header SQLite expects, so the store is rejected as a whole. The problem is
  // handed over in parts.storeProblem, not thrown, and each record is still passed on, with an
  // empty text.
  writeBytes(storePath(), std::string(3000, 'x'));
  std::vector<std::string> got;
  book::withParts(file, [&](const book::Parts &parts) {
    ASSERT_TRUE(parts.storeProblem);
    EXPECT_EQ(parts.storeProblem->reason(), "file is not a database");
    parts.read(0, 2, [&](std::size_t, std::string_view whole) { got.emplace_back(whole); });
  });
  EXPECT_EQ(got, (std::vector<std::string>{"", ""}));
}

TEST_F(Book, AnImportAppendsEveryRowThenEveryRecord) {
  fill({recipe("Before", 700)});
  std::vector<book::Entry> entries;
  // Every third recipe has long directions and every fifth has 30 lines, so 14 of the 30 exceed
  // their records: 10 plus 6, less numbers 0 and 15, which do both. Recipes with and without rows
  // are thus mixed within one import.
  for (int i = 0; i < 30; ++i)
    entries.push_back(prepared(recipe("Imported " + std::to_string(i), i % 3 ? 0 : 600 + i, i % 5 ? 3 : 30)));
  std::vector<const book::Entry *> pointers;
  // The addresses are taken only after the vector is filled. Adding to `entries` later could move
  // its elements and leave these pointers dangling.
  for (const auto &e : entries) pointers.push_back(&e);
  // The result is the number of the first record added: one recipe was there before, so the import
  // starts at 2, and entries[i] is found at all[i + 1].
  EXPECT_EQ(book::appendAll(file, pointers, ingredients, {testsupport::ingredient("Salt")}), 2u);
  const auto all = readAll();
  ASSERT_EQ(all.size(), 31u);
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(all[i + 1].recipe, entries[i].recipe) << i;
  const storage::IngredientRecord salt = testsupport::ingredient("Salt");
  EXPECT_EQ(readBytes(ingredients.host), std::string(salt.bytes.data(), salt.bytes.size()));
}

TEST_F(Book, ADamagedStoreIsNeverWrittenAndOnlySavesThatNeedNoRowGoOn) {
  fill({recipe("First", 700), recipe("Second")});
  const std::string records = readBytes(file.host);
  const std::string garbage(3000, 'x');
  writeBytes(storePath(), garbage);

  const book::Loaded first = book::read(file, 1);
  ASSERT_TRUE(first.storeProblem);
  EXPECT_EQ(first.storeProblem->path(), "C:\\SAFFREL\\recipe.db");
  EXPECT_EQ(first.storeProblem->reason(), "file is not a database");
  EXPECT_EQ(first.recipe, exchange::fromRecord(first.record));

  // Neither the old nor the new record 2 needs a row, but a rewrite is refused all the same,
  // unlike the append of a fitting recipe further down, which goes through.
  EXPECT_THROW(book::rewrite(file, 2, prepared(recipe("Second changed"))), storage::StorageError);
  EXPECT_THROW(book::append(file, prepared(recipe("Long", 700))), storage::StorageError);
  EXPECT_THROW(book::check(file), storage::StorageError);
  EXPECT_EQ(readBytes(file.host), records);
  EXPECT_EQ(book::append(file, prepared(recipe("Fits"))), 3u);
  EXPECT_EQ(book::read(file, 3).recipe, recipe("Fits"));
  EXPECT_EQ(readBytes(storePath()), garbage);
  EXPECT_FALSE(fs::exists(journalPath()));
}

TEST_F(Book, AStoreThatIsNotARegularFileIsRefusedWithoutOpeningIt) {
  fill({recipe("First", 700)});
  fs::remove(storePath());
  ASSERT_EQ(::mkfifo(storePath().c_str(), 0600), 0);  // opening it would hang
  // Reading reports the problem and still returns, whereas an append that needs a row throws.
  const book::Loaded r = book::read(file, 1);
  ASSERT_TRUE(r.storeProblem);
  EXPECT_EQ(r.storeProblem->reason(), "not a regular file");
  EXPECT_THROW(book::append(file, prepared(recipe("Long", 700))), storage::StorageError);
}

TEST_F(Book, ReadingNeverMakesTheStore) {
  fill({recipe("First")});
  storage::DataFile readOnly = file;
  readOnly.readOnly = true;
  EXPECT_EQ(book::read(readOnly, 1).recipe, recipe("First"));
  EXPECT_EQ(book::read(file, 1).recipe, recipe("First"));
  EXPECT_TRUE(book::check(readOnly).empty());
  EXPECT_FALSE(fs::exists(storePath()));
  // fill adds to the book that is there, so this is record 2. It creates the store, after which a
  // read-only file can read rows from it.
  fill({recipe("Long", 700)});
  EXPECT_EQ(book::read(readOnly, 2).recipe, prepared(recipe("Long", 700)).recipe);
}

TEST_F(Book, AStoreHeldByAnotherProgramIsInUse) {
  fill({recipe("First", 700)});
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
  // A second connection in the same process stands in for the other program. Its exclusive
  // transaction shuts out other connections until the rollback.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    book::append(file, prepared(recipe("Second", 700)));
    ADD_FAILURE() << "the append went on";
  } catch (const storage::StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\recipe.db");
    EXPECT_EQ(e.reason(), "in use by another program");
  }
  // The file is still one record long: a save whose row cannot be stored must not leave its record
  // behind.
  EXPECT_EQ(fs::file_size(file.host), storage::RecipeRecord::kSize);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST_F(Book, NamesThatDifferOnlyInLetterCaseAreRefused) {
  fill({recipe("First", 700)});
  // This needs a host file system that tells letter case apart, so that both names can exist. The
  // copy has the same rows, which is why the recipe can still be read whole once the lower-case
  // file is removed.
  fs::copy_file(storePath(), dir / "RECIPE.DB");
  try {
    book::append(file, prepared(recipe("Second", 700)));
    ADD_FAILURE() << "the append went on";
  } catch (const storage::StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\recipe.db");
    EXPECT_NE(e.reason().find("differ only in letter case"), std::string::npos) << e.reason();
  }
  fs::remove(storePath());
  EXPECT_EQ(book::read(file, 1).recipe, prepared(recipe("First", 700)).recipe) << "RECIPE.DB is the store";
}

}  // namespace
}  // namespace booktest

namespace booktest {
namespace {

TEST_F(BookTest, AFolderThatMayNotBeWrittenRefusesOnlyASaveThatNeedsARow) {
  fill({recipe("First")});
  const std::string before = readBytes(file.host);
  testsupport::FailingLayer layer;
  testsupport::LayerScope scope(layer);
  layer.failAt(testsupport::Op::Open, 1, EACCES, true);  // recipe.db cannot be made
  try {
    book::append(file, prepared(recipe("Long", 700)));
    ADD_FAILURE() << "the append went on";
  } catch (const storage::StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\recipe.db");
    EXPECT_EQ(e.reason(), std::strerror(EACCES));
  }
  EXPECT_EQ(readBytes(file.host), before);
  layer.clear();
  // The record file opens to be read and to be written; nothing else may be opened.
  layer.failAt(testsupport::Op::Open, 3, EACCES, true);
  EXPECT_EQ(book::append(file, prepared(recipe("Fits"))), 2u);
}

TEST_F(BookTest, WhereTheFolderCannotBeLockedTheStoreIsOpenedWithoutLocksToo) {
  fill({recipe("First", 700)});
  // Another program holds the store; on a file system without locks nobody can tell, as the data lock
  // cannot either, and the save goes on.
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(testsupport::Op::Lock, 2, ENOLCK);  // opening the folder works; locking it does not
    // With working locks the same held store makes an append fail as "in use by another program".
    // Here the failed folder lock makes the store open without locks as well, so the other
    // transaction does not stop the save.
    EXPECT_EQ(book::append(file, prepared(recipe("Second", 700))), 2u);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(book::read(file, 2).recipe, prepared(recipe("Second", 700)).recipe);
}

}  // namespace
}  // namespace booktest

namespace booktest {
namespace {

TEST_F(BookTest, ADamagedRowShowsTheRecordAndNamesIt) {
  fill({recipe("First", 700)});
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE wholes SET recipe = '{\"name\": '", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const book::Loaded r = book::read(file, 1);
  ASSERT_TRUE(r.storeProblem);
  EXPECT_EQ(r.storeProblem->path(), "C:\\SAFFREL\\recipe.db");
  EXPECT_EQ(r.storeProblem->reason().rfind("the whole recipe of record 1 cannot be read: ", 0), 0u)
      << r.storeProblem->reason();
  EXPECT_EQ(r.recipe, exchange::fromRecord(r.record));
  // Saving it again puts a sound row in its place.
  ASSERT_EQ(book::rewrite(file, 1, prepared(recipe("First", 800)), &r), book::Rewritten::Done);
  EXPECT_EQ(book::read(file, 1).recipe, prepared(recipe("First", 800)).recipe);
}

}  // namespace
}  // namespace booktest
