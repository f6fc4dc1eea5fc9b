#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recordfile.h"
#include "storage/records.h"

struct sqlite3;
struct sqlite3_stmt;

// recipe.db, the table of whole recipes, open for one operation of the book. A row is found by the bytes
// of the record it was written with: an index on a digest of them, the bytes compared after it, and each
// bytes at most once. Beside the whole recipe's JSON a row keeps its title and first category, so that
// the book can be listed without reading the JSON. A store of the earlier form (rows keyed by the
// record's number and bytes) is read as it is until a writer converts it. Failures throw
// storage::StorageError naming the store as the user named it.
namespace book {

// Why a reader that may not write cannot read the store after a save was cut off.
extern const char *const kInterrupted;

// The digest of a record's bytes that rows are looked up by.
std::int64_t digestOf(std::string_view record);

// What a row keeps beside the JSON.
struct Listing {
  std::string_view title, category;
};

class Store {
 public:
  enum class Mode { Read, Write, Create };
  // The store for one operation under `lock`: Read opens it as the file says (read-only with a read-only
  // file), Write read-write, Create read-write and made when absent. Null when it is absent and not to be
  // made. It must be a regular file, which is checked on its path without opening it.
  static std::unique_ptr<Store> open(const storage::DataFile &file, const storage::DataLock &lock, Mode mode);
  // A new, empty store of the current form at `path` (a fresh file), named `name` in messages, written
  // without a journal: a file that is cut off is never renamed into place.
  static std::unique_ptr<Store> createAt(const std::string &name, const std::filesystem::path &path);
  // A journal lies beside the store: a save was cut off, and SQLite rolls it back when the store is next
  // opened by a connection that may write.
  static bool hasJournal(const storage::DataFile &file);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // The store is of the earlier form: a writer converts it first.
  bool oldForm() const { return old_; }

  // The JSON of the row that applies to `record`, record number `number`.
  std::optional<std::string> whole(std::uint32_t number, std::string_view record);
  // For each record from..to-1 (index from 0, record number index + 1) with a row that applies, in
  // order: take(index, json), the JSON valid during the call.
  void applying(std::span<const storage::RecipeRecord> records, std::size_t from, std::size_t to,
                const std::function<void(std::size_t, std::string_view)> &take);
  // Every row's record bytes and, in the earlier form, number (0 in the current form).
  void keys(const std::function<void(std::uint32_t, std::string_view record)> &take);
  // Every row of the earlier form whole: number, record, JSON.
  void oldRows(const std::function<void(std::uint32_t, std::string_view, std::string_view)> &take);
  // Every row of the current form, whole (also in a store of both forms, which a program of the earlier
  // form made by writing rows of its own into a converted store).
  void currentRows(const std::function<void(std::string_view record, std::string_view whole)> &take);
  // Every row's digest, title and category, from their index alone (the current form).
  void listing(const std::function<void(std::int64_t, std::string_view, std::string_view)> &take);

  // One transaction: a failure rolls back all of it.
  void begin();
  void commit();
  void rollback() noexcept;

  // The row of `record` (the current form) and its digest, replacing the one of those bytes unless the
  // caller knows there is none (`mayExist` false).
  void put(std::string_view record, std::int64_t digest, std::string_view whole, const Listing &listing,
           bool mayExist);
  // The row of those bytes goes, if there is one.
  void drop(std::string_view record);
  // The record bytes of every row whose record has the name field `name` (its first bytes as stored).
  std::vector<std::string> named(std::string_view name);
  // The name fields of all rows' records, once each.
  std::unordered_set<std::string> names();
  // The earlier form's row of record `number` and `record` (a conversion's renames).
  void putOld(std::uint32_t number, std::string_view record, std::string_view whole);
  // Gives the pages that rows no longer use back to the file system.
  void reclaim();
  // Makes the file's content durable and closes nothing: for a store written without a journal.
  void finish();

 private:
  Store(std::string name, sqlite3 *db, bool locked) : name_(std::move(name)), db_(db), locked_(locked) {}
  storage::StorageError error(int rc) const;
  [[noreturn]] void fail(int rc) const { throw error(rc); }
  void exec(const char *sql);
  void makeTable();

  // The one way a statement runs: prepared once per store and kept, bound by `bind`, stepped, each row
  // handed to `row` (columns read during the call), reset however it ends.
  class Step;
  void run(const char *sql, const std::function<void(sqlite3_stmt *)> &bind,
           const std::function<void(sqlite3_stmt *)> &row = {});

  std::string name_;
  sqlite3 *db_;
  bool locked_;  // SQLite's own locks are taken: nothing can cut the file while it is read
  bool hasTable_ = false;
  bool old_ = false;
  bool current_ = false;                             // the current form's table is there
  std::map<const char *, sqlite3_stmt *> prepared_;  // by the address of their text
};

}  // namespace book
