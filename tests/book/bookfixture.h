#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "book/recipebook.h"
#include "exchange/recipe.h"
#include "tests/support/failingvfs.h"
#include "tests/support/tempdir.h"

namespace booktest {

// A recipe with `extra` bytes of preparation beyond what its record holds and `lines` lines; 0 and up to
// 21 lines make one that fits.
inline exchange::Recipe recipe(const std::string &name, std::size_t extra = 0, std::size_t lines = 2) {
  exchange::Recipe r;
  r.name = name;
  r.date = "12/05/94";
  r.type = "Soup";
  r.preparation = std::string(extra ? 390 : 40, 'p') + "\nStir." + std::string(extra, 'q');
  for (std::size_t i = 0; i < lines; ++i)
    r.lines.push_back({std::to_string(i + 1) + " cup", "Ingredient " + std::to_string(i + 1)});
  return r;
}

inline std::string bytesOf(const storage::RecipeRecord &record) {
  return {record.bytes.data(), record.bytes.size()};
}

inline book::Entry prepared(const exchange::Recipe &r) {
  std::vector<std::string> notes;
  return book::prepare(r, notes);
}

// A data folder holding recipe.sfn as the program names it, with the store beside it.
class BookTest : public testing::Test {
 protected:
  BookTest() { testsupport::installFailingVfs(); }

  std::filesystem::path storePath() const { return dir / "recipe.db"; }
  std::filesystem::path journalPath() const { return dir / "recipe.db-journal"; }

  // Appends each recipe through the book; returns what each is stored as.
  std::vector<book::Entry> fill(const std::vector<exchange::Recipe> &recipes) {
    std::vector<book::Entry> out;
    for (const auto &r : recipes) {
      out.push_back(prepared(r));
      book::append(file, out.back());
    }
    return out;
  }

  // Every record and the recipe read back for it, with nothing wrong with the store.
  std::vector<book::Loaded> readAll() {
    std::vector<book::Loaded> out;
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::filesystem::exists(file.host)
                                       ? std::filesystem::file_size(file.host) / storage::RecipeRecord::kSize
                                       : 0);
    for (std::uint32_t r = 1; r <= n; ++r) {
      out.push_back(book::read(file, r));
      EXPECT_FALSE(out.back().storeProblem) << out.back().storeProblem->reason();
    }
    return out;
  }

  // recipe.db remade in the earlier form, rows keyed by (number, record): a row for each record that has
  // one now, and `extra` rows (number, record bytes, JSON) beside them.
  struct OldRow {
    std::uint32_t number;
    std::string record, whole;
  };
  void makeOldForm(const std::vector<OldRow> &extra = {}) {
    std::map<std::string, std::string> rows;
    sqlite3 *db = nullptr;
    if (std::filesystem::exists(storePath())) {
      ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
      sqlite3_stmt *s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT record, recipe FROM wholes", -1, &s, nullptr), SQLITE_OK);
      while (sqlite3_step(s) == SQLITE_ROW)
        rows.emplace(std::string(static_cast<const char *>(sqlite3_column_blob(s, 0)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(s, 0))),
                     reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
      sqlite3_finalize(s);
      sqlite3_close(db);
      std::filesystem::remove(storePath());
    }
    std::vector<OldRow> all;
    const std::string records = testsupport::readBytes(file.host);
    for (std::size_t at = 0; at + storage::RecipeRecord::kSize <= records.size(); at += storage::RecipeRecord::kSize) {
      const std::string record = records.substr(at, storage::RecipeRecord::kSize);
      if (const auto it = rows.find(record); it != rows.end())
        all.push_back({static_cast<std::uint32_t>(at / storage::RecipeRecord::kSize + 1), record, it->second});
    }
    all.insert(all.end(), extra.begin(), extra.end());
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=65536; CREATE TABLE recipes (number INTEGER NOT NULL, record BLOB "
                           "NOT NULL, recipe TEXT NOT NULL, PRIMARY KEY (number, record)) WITHOUT ROWID",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO recipes VALUES (?, ?, ?)", -1, &s, nullptr), SQLITE_OK);
    for (const OldRow &row : all) {
      sqlite3_bind_int64(s, 1, row.number);
      sqlite3_bind_blob(s, 2, row.record.data(), static_cast<int>(row.record.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, row.whole.data(), static_cast<int>(row.whole.size()), SQLITE_STATIC);
      EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
  }

  // A query of the store that gives one number.
  std::int64_t storeNumber(const char *sql) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }

  testsupport::TempDir dir;
  storage::DataFile file{"C:\\SAFFREL\\RECIPE.SFN", dir / "recipe.sfn"};
  storage::DataFile ingredients{"C:\\SAFFREL\\INGREDS.SFN", dir / "ingreds.sfn"};
};

}  // namespace booktest
