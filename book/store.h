#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recordfile.h"
#include "storage/records.h"

struct sqlite3;
struct sqlite3_stmt;

// recipe.db, the table of whole recipes, open for one operation of the book. Failures throw
// storage::StorageError naming the store as the user named it.
namespace book {

// Why a reader that may not write cannot read the store after a save was cut off.
extern const char *const kInterrupted;

struct Row {
  std::uint32_t number;
  std::string record;  // the record's bytes when the row was written
  std::string whole;   // the recipe's JSON
};

class Store {
 public:
  enum class Mode { Read, Write, Create };
  // The store for one operation under `lock`: Read opens it as the file says (read-only with a read-only
  // file), Write read-write, Create read-write and made when absent. Null when it is absent and not to be
  // made. It must be a regular file, which is checked on its path without opening it.
  static std::unique_ptr<Store> open(const storage::DataFile &file, const storage::DataLock &lock, Mode mode);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  std::vector<Row> rows(std::uint32_t number);
  // Every row's number and record, by number.
  std::vector<Row> keys();
  // Every row whole, by number, handed on one at a time: one pass over the table.
  void all(const std::function<void(Row &&)> &take);
  // The rows numbered from..to, by number, handed on as views valid during the call: one scan of that part
  // of the table, the file mapped rather than each page copied (unless the store is opened without locks,
  // where a file cut by another program while mapped would end this one).
  void range(std::uint32_t from, std::uint32_t to,
             const std::function<void(std::uint32_t, std::string_view record, std::string_view whole)> &take);

  // One transaction: a failure rolls back all of it.
  void begin();
  void commit();
  void rollback() noexcept;

  void insert(std::uint32_t number, std::string_view record, std::string_view whole);  // replaces its key
  void removeFrom(std::uint32_t number);                                               // n and above
  void removeBetween(std::uint32_t from, std::uint32_t to);                          // from..to
  void remove(std::uint32_t number);
  void removeKey(std::uint32_t number, std::string_view record);
  void removeOthers(std::uint32_t number, std::string_view record);

 private:
  Store(std::string name, sqlite3 *db, bool hasTable, bool locked)
      : name_(std::move(name)), db_(db), hasTable_(hasTable), locked_(locked) {}
  storage::StorageError error(int rc) const;
  [[noreturn]] void fail(int rc) const { throw error(rc); }
  void exec(const char *sql);
  sqlite3_stmt *statement(const char *sql);  // prepared once, kept until the store closes
  void run(sqlite3_stmt *s);                  // a change: stepped once, then reset

  std::string name_;
  sqlite3 *db_;
  bool hasTable_;
  bool locked_;  // SQLite's own locks are taken: nothing can cut the file while it is read
  std::map<const char *, sqlite3_stmt *> prepared_;  // by the address of their text
};

}  // namespace book
