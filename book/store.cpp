#include "book/store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "storage/error.h"

namespace book {

namespace {

// A store held by another program makes SQLite wait this long before it gives up; the data lock waits
// three seconds for another program of ours.
constexpr int kBusyMs = 2000;

}  // namespace

const char *const kInterrupted = "an interrupted save is still to be undone; the next save does it";

namespace {

// The path as an SQLite URI: everything outside the unreserved characters and "/" percent-encoded.
std::string uriPath(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Where the store lives, by the case rule of the data files: one spelling of recipe.db and of its journal.
std::filesystem::path resolve(const storage::DataFile &file) {
  const std::filesystem::path dir = file.host.parent_path();
  try {
    const std::string name = storage::matchNoCase(dir, file.host.filename().native());
    storage::matchNoCase(dir, name + "-journal");
    return dir / name;
  } catch (const storage::CaseConflict &e) {
    throw storage::StorageError(file.name, e.what());
  }
}

std::string_view column(sqlite3_stmt *s, int i) {
  const auto *p = static_cast<const char *>(sqlite3_column_blob(s, i));
  return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))};
}

void bindBytes(sqlite3_stmt *s, int i, std::string_view bytes) {
  sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

void bindText(sqlite3_stmt *s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The current form. The rows' own table is a rowid table, the record and the JSON last, so that the
// index by digest holds the listing whole and a lookup reads one row.
constexpr const char *kSchema =
    "CREATE TABLE wholes (digest INTEGER NOT NULL, title TEXT NOT NULL, category TEXT NOT NULL, "
    "record BLOB NOT NULL, recipe TEXT NOT NULL);"
    "CREATE INDEX wholes_by_digest ON wholes (digest, title, category);"
    "CREATE INDEX wholes_by_name ON wholes (substr(record, 1, 35))";

}  // namespace

std::int64_t digestOf(std::string_view record) {
  // Eight bytes at a time, multiplied and folded, then a final mix: the same on every machine (the words
  // are taken little-endian), and fast enough to digest a whole book's records.
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ record.size();
  const char *p = record.data();
  std::size_t n = record.size();
  const auto mix = [&](std::uint64_t w) {
    h = (h ^ w) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  };
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    mix(w);
  }
  std::uint64_t tail = 0;
  for (std::size_t i = n; i-- > 0;) tail = tail << 8 | static_cast<unsigned char>(p[i]);
  mix(tail);
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::int64_t>(h);
}

// A statement in use: reset, and its bindings cleared, however its use ends.
class Store::Step {
 public:
  explicit Step(sqlite3_stmt *s) : s_(s) {}
  ~Step() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Step(const Step &) = delete;
  Step &operator=(const Step &) = delete;

 private:
  sqlite3_stmt *s_;
};

void Store::run(const char *sql, const std::function<void(sqlite3_stmt *)> &bind,
                const std::function<void(sqlite3_stmt *)> &row) {
  // Prepared once per store: an import and a delete run the same statements many times.
  sqlite3_stmt *&s = prepared_[sql];
  if (!s) {
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
  const Step step(s);
  if (bind) bind(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    if (row) row(s);
  if (rc != SQLITE_DONE) fail(rc);
}

std::unique_ptr<Store> Store::open(const storage::DataFile &file, const storage::DataLock &lock, Mode mode) {
  // SQLite counts the memory it uses, under a lock taken on every allocation; nothing here reads the count.
  // It can be turned off only before SQLite's first use (a test that sets up SQLite itself keeps it on).
  static const int uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  static_cast<void>(uncounted);
  const std::filesystem::path host = resolve(file);
  // stat, not open: closing any descriptor of the file would drop SQLite's locks, and a FIFO would hang.
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    if (errno != ENOENT) throw storage::StorageError(file.name, std::generic_category().message(errno));
    if (mode != Mode::Create) return nullptr;
  } else if (!S_ISREG(st.st_mode)) {
    throw storage::StorageError(file.name, storage::notRegularFile().message());
  }
  const bool readOnly = file.readOnly;
  if (file.readOnly && mode != Mode::Read) throw storage::StorageError(file.name, "opened read-only");
  int flags = SQLITE_OPEN_URI | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
  const std::string uri = uriPath(host.native()) + (lock.withoutLocks() ? "?nolock=1" : "");
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  std::unique_ptr<Store> store(new Store(file.name, db, !lock.withoutLocks()));
  if (rc != SQLITE_OK) store->fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyMs);
  if (!readOnly) {
    // The rollback journal, not WAL: a network share may not carry WAL's shared memory.
    store->exec("PRAGMA journal_mode=DELETE");
    store->exec("PRAGMA synchronous=FULL");
  }
  bool &current = store->current_;
  store->run("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('wholes', 'recipes')", {},
             [&](sqlite3_stmt *s) {
               if (column(s, 0) == "wholes") current = true;
               if (column(s, 0) == "recipes") store->old_ = true;
             });
  store->hasTable_ = current || store->old_;
  if (!store->hasTable_ && mode != Mode::Read) store->makeTable();
  return store;
}

bool Store::hasJournal(const storage::DataFile &file) {
  const std::filesystem::path dir = file.host.parent_path();
  std::error_code ec;
  try {
    return std::filesystem::exists(
        dir / storage::matchNoCase(dir, resolve(file).filename().native() + "-journal"), ec);
  } catch (const std::exception &) {
    return false;  // the store's own opening says what is wrong
  }
}

std::unique_ptr<Store> Store::createAt(const std::string &name, const std::filesystem::path &path) {
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(uriPath(path.native()).c_str(), &db,
                                 SQLITE_OPEN_URI | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<Store> store(new Store(name, db, true));
  if (rc != SQLITE_OK) store->fail(rc);
  sqlite3_extended_result_codes(db, 1);
  store->exec("PRAGMA journal_mode=OFF");
  store->exec("PRAGMA synchronous=OFF");
  store->makeTable();
  return store;
}

void Store::makeTable() {
  // A row is some kilobytes: large pages hold one without a chain of overflow pages. Both take effect
  // only while the file is still empty; pages that deletes free go back to the file system (reclaim()).
  exec("PRAGMA page_size=65536");
  exec("PRAGMA auto_vacuum=INCREMENTAL");
  exec("BEGIN IMMEDIATE");
  current_ = true;
  const int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const storage::StorageError e = error(rc);
    rollback();
    throw e;
  }
  commit();
  hasTable_ = true;
}

void Store::finish() {
  // The commit of a change flushes the file: the header's user version is that change.
  exec("PRAGMA synchronous=FULL");
  exec("BEGIN IMMEDIATE; PRAGMA user_version=1; COMMIT");
}

Store::~Store() {
  for (const auto &[sql, statement] : prepared_) sqlite3_finalize(statement);
  sqlite3_close_v2(db_);
}

storage::StorageError Store::error(int rc) const {
  const int primary = rc & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return {name_, "in use by another program"};
  // A journal left by a save that was cut off, which a reader that may not write cannot roll back.
  if (rc == SQLITE_READONLY_ROLLBACK || rc == SQLITE_READONLY_RECOVERY) return {name_, kInterrupted};
  // SQLite keeps the system's error number for a failing statement, not for a failing commit; its own
  // words stand then.
  const int sys = db_ ? sqlite3_system_errno(db_) : 0;
  if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && sys != 0)
    return {name_, std::generic_category().message(sys)};
  if (primary == SQLITE_FULL) return {name_, std::generic_category().message(ENOSPC)};
  return {name_, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
}

void Store::exec(const char *sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

std::optional<std::string> Store::whole(std::uint32_t number, std::string_view record) {
  std::optional<std::string> out;
  if (!hasTable_) return out;
  if (old_) {
    run(
        "SELECT recipe FROM recipes WHERE number = ? AND record = ?",
        [&](sqlite3_stmt *s) {
          sqlite3_bind_int64(s, 1, number);
          bindBytes(s, 2, record);
        },
        [&](sqlite3_stmt *s) { out = std::string(column(s, 0)); });
  } else {
    run(
        "SELECT record, recipe FROM wholes WHERE digest = ?",
        [&](sqlite3_stmt *s) { sqlite3_bind_int64(s, 1, digestOf(record)); },
        [&](sqlite3_stmt *s) {
          if (column(s, 0) == record) out = std::string(column(s, 1));
        });
  }
  return out;
}

void Store::applying(std::span<const storage::RecipeRecord> records, std::size_t from, std::size_t to,
                     const std::function<void(std::size_t, std::string_view)> &take) {
  if (!hasTable_ || from >= to) return;
  const auto bytesAt = [&](std::size_t i) {
    return std::string_view(records[i].bytes.data(), records[i].bytes.size());
  };
  // A store is some hundreds of megabytes at the most; a larger one is read through the rest of the way.
  if (locked_) exec("PRAGMA mmap_size=1073741824");
  if (old_) {
    // At most one row of a number applies; the others are passed over.
    std::size_t next = from;
    run(
        "SELECT number, record, recipe FROM recipes WHERE number BETWEEN ? AND ? ORDER BY number",
        [&](sqlite3_stmt *s) {
          sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(from + 1));
          sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(to));
        },
        [&](sqlite3_stmt *s) {
          const auto i = static_cast<std::size_t>(sqlite3_column_int64(s, 0) - 1);
          if (i < next || column(s, 1) != bytesAt(i)) return;
          take(i, column(s, 2));
          next = i + 1;
        });
    return;
  }
  // One read transaction for all the lookups: each statement on its own would take SQLite's lock and
  // look for a journal anew.
  const bool outer = sqlite3_get_autocommit(db_) != 0;
  if (outer) exec("BEGIN");
  struct End {
    Store &store;
    bool outer;
    ~End() {
      if (outer) store.rollback();  // a read: nothing to keep
    }
  } end{*this, outer};
  for (std::size_t i = from; i < to; ++i) {
    const std::string_view record = bytesAt(i);
    run(
        "SELECT record, recipe FROM wholes WHERE digest = ?",
        [&](sqlite3_stmt *s) { sqlite3_bind_int64(s, 1, digestOf(record)); },
        [&](sqlite3_stmt *s) {
          if (column(s, 0) == record) take(i, column(s, 1));
        });
  }
}

void Store::keys(const std::function<void(std::uint32_t, std::string_view)> &take) {
  if (!hasTable_) return;
  if (old_)
    run("SELECT number, record FROM recipes ORDER BY number", {},
        [&](sqlite3_stmt *s) { take(static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)), column(s, 1)); });
  else
    run("SELECT record FROM wholes", {}, [&](sqlite3_stmt *s) { take(0, column(s, 0)); });
}

void Store::oldRows(const std::function<void(std::uint32_t, std::string_view, std::string_view)> &take) {
  if (!old_) return;
  run("SELECT number, record, recipe FROM recipes ORDER BY number", {}, [&](sqlite3_stmt *s) {
    take(static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)), column(s, 1), column(s, 2));
  });
}

void Store::currentRows(const std::function<void(std::string_view, std::string_view)> &take) {
  if (!current_) return;
  run("SELECT record, recipe FROM wholes", {}, [&](sqlite3_stmt *s) { take(column(s, 0), column(s, 1)); });
}

void Store::listing(const std::function<void(std::int64_t, std::string_view, std::string_view)> &take) {
  if (!hasTable_ || old_) return;
  run("SELECT digest, title, category FROM wholes INDEXED BY wholes_by_digest", {},
      [&](sqlite3_stmt *s) { take(sqlite3_column_int64(s, 0), column(s, 1), column(s, 2)); });
}

std::vector<std::string> Store::named(std::string_view name) {
  std::vector<std::string> out;
  if (!hasTable_ || old_) return out;
  run(
      "SELECT record FROM wholes WHERE substr(record, 1, 35) = ?",
      [&](sqlite3_stmt *s) { bindBytes(s, 1, name); },
      [&](sqlite3_stmt *s) { out.emplace_back(column(s, 0)); });
  return out;
}

std::unordered_set<std::string> Store::names() {
  std::unordered_set<std::string> out;
  if (!hasTable_ || old_) return out;
  run("SELECT DISTINCT substr(record, 1, 35) FROM wholes", {},
      [&](sqlite3_stmt *s) { out.emplace(column(s, 0)); });
  return out;
}

void Store::begin() {
  // Takes the write lock at once, so a store held by another program is found before anything is done.
  exec("BEGIN IMMEDIATE");
}

void Store::commit() {
  const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    const storage::StorageError e = error(rc);  // before the rollback replaces what SQLite holds of it
    rollback();
    throw e;
  }
}

void Store::rollback() noexcept {
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Store::put(std::string_view record, std::int64_t digest, std::string_view whole, const Listing &listing,
                bool mayExist) {
  if (mayExist)
    run("DELETE FROM wholes WHERE digest = ? AND record = ?", [&](sqlite3_stmt *s) {
      sqlite3_bind_int64(s, 1, digest);
      bindBytes(s, 2, record);
    });
  run("INSERT INTO wholes (digest, title, category, record, recipe) VALUES (?, ?, ?, ?, ?)",
      [&](sqlite3_stmt *s) {
        sqlite3_bind_int64(s, 1, digest);
        bindText(s, 2, listing.title);
        bindText(s, 3, listing.category);
        bindBytes(s, 4, record);
        bindText(s, 5, whole);
      });
}

void Store::drop(std::string_view record) {
  run("DELETE FROM wholes WHERE digest = ? AND record = ?", [&](sqlite3_stmt *s) {
    sqlite3_bind_int64(s, 1, digestOf(record));
    bindBytes(s, 2, record);
  });
}

void Store::putOld(std::uint32_t number, std::string_view record, std::string_view whole) {
  run("INSERT OR REPLACE INTO recipes (number, record, recipe) VALUES (?, ?, ?)", [&](sqlite3_stmt *s) {
    sqlite3_bind_int64(s, 1, number);
    bindBytes(s, 2, record);
    bindText(s, 3, whole);
  });
}

void Store::reclaim() {
  exec("PRAGMA incremental_vacuum");
}

}  // namespace book
