// Taking recipes out of the book: the recipe file rebuilt without their records, the rows of the others
// moved with them, and nothing else changed.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "storage/ansi.h"
#include "tests/book/bookfixture.h"
#include "tests/support/failinglayer.h"
#include "tests/support/nfslayer.h"

namespace booktest {
namespace {

namespace fs = std::filesystem;
using book::Rewritten;
using testsupport::readBytes;
using testsupport::writeBytes;

// Exercises book::remove on a book built with fill, then judges it by what is on disk. taken()
// pairs each number with the record read at that moment, and remove goes through only while the
// file still holds those records, so a test that changes the book in between expects Changed.
// After a successful remove, expectBook() compares the raw record file, the recipes read back, the
// names in the store's rows and the findings of book::check. Refused removals are judged by
// comparing file bytes with a copy taken beforehand.
class BookDelete : public BookTest {
 protected:
  // Each number of the book with its record as it is now.
  std::vector<book::Taken> taken(std::initializer_list<std::uint32_t> numbers) {
    std::vector<book::Taken> out;
    for (const std::uint32_t n : numbers) out.push_back({n, book::read(file, n).record});
    return out;
  }

  // The names in the records of the store's rows: what is kept for which recipe.
  std::multiset<std::string> rows() {
    // A multiset, so that two rows for the same name count twice and a leftover row shows as a
    // difference.
    std::multiset<std::string> out;
    // sqlite3_open would create a missing database, and the SELECT would then fail because the new
    // one has no table.
    if (!fs::exists(storePath())) return out;
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT record FROM wholes", -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) {
      storage::RecipeRecord record;
      std::memcpy(record.bytes.data(), sqlite3_column_blob(s, 0), record.bytes.size());
      // The stored name is filled with spaces to 35 bytes; they come off so that it equals the
      // unpadded recipe name expectBook collects.
      out.emplace(storage::trimRight(record.get(storage::RecipeRecord::Field::Name)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  // The book after a delete is `left` exactly: its records in order, each with its whole recipe, the
  // store holding a row for each record that needs one and nothing else, and nothing for check to name.
  void expectBook(const std::vector<book::Entry> &left) {
    std::string records;
    std::multiset<std::string> wanted;
    for (std::size_t i = 0; i < left.size(); ++i) {
      records += bytesOf(left[i].record);
      if (left[i].needsRow()) wanted.emplace(left[i].recipe.name);
    }
    EXPECT_EQ(readBytes(file.host), records);
    const auto all = readAll();
    // Stops on a different count, since the loop below uses one index for both lists.
    ASSERT_EQ(all.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
      EXPECT_EQ(all[i].recipe, left[i].recipe) << "record " << i + 1;
    EXPECT_EQ(rows(), wanted);
    EXPECT_TRUE(book::check(file).empty());
  }
};

TEST_F(BookDelete, TakesOutTheRecipesAndMovesTheRowsOfTheOthersWithThem) {
  struct Case {
    const char *what;
    std::initializer_list<std::uint32_t> numbers;
  };
  // Records 1, 3 and 5 need rows; 2 and 4 fit.
  const Case cases[] = {
      {"the first", {1}},
      {"the last", {5}},
      {"one that fits, before recipes with rows", {2}},
      {"several, given out of order and twice", {4, 1, 4}},
      {"every recipe", {1, 2, 3, 4, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // fill appends, so without a fresh start the recipes left by the previous case would come
    // first and the numbers 1 to 5 would mean other records.
    fs::remove(file.host);
    fs::remove(storePath());
    const std::vector<book::Entry> before = fill(
        {recipe("One", 700), recipe("Two"), recipe("Three", 900, 30), recipe("Four"), recipe("Five", 500)});
    ASSERT_EQ(book::remove(file, taken(c.numbers)), Rewritten::Done);
    std::vector<book::Entry> left;
    // Numbers count from 1, the list from 0. For {4, 1, 4} this keeps 2, 3 and 5; the repeated 4
    // makes no difference.
    for (std::uint32_t n = 1; n <= before.size(); ++n)
      if (std::find(c.numbers.begin(), c.numbers.end(), n) == c.numbers.end()) left.push_back(before[n - 1]);
    expectBook(left);
  }
}

// No row moves, and the pages of the rows taken out go back to the file system: the store is smaller
// afterwards and holds no free pages.
TEST_F(BookDelete, TheStoreIsNoLargerAfterwardsAndKeepsNoFreePages) {
  std::vector<exchange::Recipe> many;
  for (int i = 0; i < 300; ++i) many.push_back(recipe("Recipe " + std::to_string(i), 3000));
  const std::vector<book::Entry> before = fill(many);
  const auto pagesInUse = [&] {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    int pages = 0;
    // The order matters: page_count is stored while pages is still 0, then freelist_count is taken
    // off it. 12 pages with 2 free give 10.
    for (const char *sql : {"PRAGMA page_count", "PRAGMA freelist_count"}) {
      sqlite3_stmt *s = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
      pages = pages ? pages - sqlite3_column_int(s, 0) : sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return pages;
  };
  const int used = pagesInUse();
  const auto size = fs::file_size(storePath());
  ASSERT_EQ(book::remove(file, taken({1, 150, 300})), Rewritten::Done);
  EXPECT_LE(pagesInUse(), used);
  EXPECT_LT(fs::file_size(storePath()), size);
  // The file's size in pages of 65536 bytes includes free pages, while pagesInUse leaves them out,
  // so the two agree only when none is free.
  EXPECT_EQ(fs::file_size(storePath()) / 65536, static_cast<std::uintmax_t>(pagesInUse()));
  std::vector<book::Entry> left(before.begin() + 1, before.end() - 1);
  // With the first recipe gone, index i holds number i + 2, so number 150 is at 148.
  left.erase(left.begin() + 148);
  expectBook(left);
}

TEST_F(BookDelete, ARecordChangedSinceItWasChosenTakesNothingOut) {
  fill({recipe("One", 700), recipe("Two"), recipe("Three", 900)});
  const std::vector<book::Taken> chosen = taken({2});
  // The new name changes the bytes of record 2, so the copy in chosen no longer matches.
  book::rewrite(file, 2, prepared(recipe("Two, retyped")));
  const std::string records = readBytes(file.host), store = readBytes(storePath());
  EXPECT_EQ(book::remove(file, chosen), Rewritten::Changed);
  EXPECT_EQ(book::remove(file, {{4, chosen[0].record}}), Rewritten::Changed) << "past the end";
  EXPECT_EQ(readBytes(file.host), records);
  EXPECT_EQ(readBytes(storePath()), store);
}

TEST_F(BookDelete, ALinkedRecipeFileStaysALinkWithItsModeAndNoFileIsLeftBeside) {
  testsupport::TempDir elsewhere;
  const fs::path target = elsewhere / "book.sfn";
  const std::vector<book::Entry> before = fill({recipe("One", 700), recipe("Two"), recipe("Three", 800)});
  fs::rename(file.host, target);
  // A rebuilt file renamed onto the link's own path would replace the link and leave target with
  // all three records.
  fs::create_symlink(target, file.host);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  ASSERT_EQ(book::remove(file, taken({2})), Rewritten::Done);
  EXPECT_TRUE(fs::is_symlink(file.host));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expectBook({before[0], before[2]});
  // This folder held nothing but the target, so one entry means no leftover. The data folder also
  // holds the link and the store, so there the search is by extension.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.path()), fs::directory_iterator()), 1);
  for (const auto &entry : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().extension() == ".new") << entry.path();
}

TEST_F(BookDelete, IsRefusedWhereTheRecipeFileHoldsTheFoldersLockOrTheStoreCannotBeRead) {
  fill({recipe("One", 700), recipe("Two")});
  // Taken while the store is still readable, so that both attempts below pass matching records and
  // are refused for the reason under test.
  const std::vector<book::Taken> chosen = taken({1});
  const std::string records = readBytes(file.host), store = readBytes(storePath());
  {
    testsupport::NfsLayer nfs;
    testsupport::LayerScope scope(nfs);
    try {
      book::remove(file, chosen);
      ADD_FAILURE() << "deleted where the recipe file holds the lock";
    } catch (const storage::StorageError &e) {
      // The error carries the program's name for the recipe file, not its host path.
      EXPECT_EQ(e.path(), file.name);
      EXPECT_NE(e.reason().find("a rebuilt recipe file would lose that lock"), std::string::npos)
          << e.reason();
    }
  }
  EXPECT_EQ(readBytes(file.host), records);

  // An unreadable store must stop the delete before either file changes; starting a new store in
  // its place would lose the text beyond the records.
  writeBytes(storePath(), "not a database, but the only copy of the whole recipes");
  EXPECT_THROW(book::remove(file, chosen), storage::StorageError);
  EXPECT_EQ(readBytes(file.host), records);
  EXPECT_EQ(readBytes(storePath()), "not a database, but the only copy of the whole recipes");
}

}  // namespace
}  // namespace booktest
