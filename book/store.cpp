#include "book/store.h"

#include <sqlite3.h>
#include <sys/stat.h>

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

class Statement {
 public:
  Statement(sqlite3 *db, const char *sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement &) = delete;
  Statement &operator=(const Statement &) = delete;
  int prepared() const { return rc_; }
  sqlite3_stmt *get() const { return stmt_; }
  void bindBlob(int i, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void bindText(int i, std::string_view text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  std::string column(int i) const {
    const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt_, i));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
  }

 private:
  sqlite3_stmt *stmt_ = nullptr;
  int rc_;
};

}  // namespace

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
  std::unique_ptr<Store> store(new Store(file.name, db, false, !lock.withoutLocks()));
  if (rc != SQLITE_OK) store->fail(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyMs);
  if (!readOnly) {
    // The rollback journal, not WAL: a network share may not carry WAL's shared memory.
    store->exec("PRAGMA journal_mode=DELETE");
    store->exec("PRAGMA synchronous=FULL");
  }
  {
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'recipes'");
    if (s.prepared() != SQLITE_OK) store->fail(s.prepared());
    const int step = sqlite3_step(s.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE) store->fail(step);
    store->hasTable_ = step == SQLITE_ROW;
  }
  if (!store->hasTable_ && mode != Mode::Read) {
    // A row is some kilobytes: large pages hold one without a chain of overflow pages. Takes effect only
    // while the file is still empty.
    store->exec("PRAGMA page_size=65536");
    store->exec(
        "CREATE TABLE IF NOT EXISTS recipes (number INTEGER NOT NULL, record BLOB NOT NULL, "
        "recipe TEXT NOT NULL, PRIMARY KEY (number, record)) WITHOUT ROWID");
    store->hasTable_ = true;
  }
  return store;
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

std::vector<Row> Store::rows(std::uint32_t number) {
  std::vector<Row> out;
  if (!hasTable_) return out;
  Statement s(db_, "SELECT record, recipe FROM recipes WHERE number = ?");
  if (s.prepared() != SQLITE_OK) fail(s.prepared());
  sqlite3_bind_int64(s.get(), 1, number);
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back({number, s.column(0), s.column(1)});
  if (rc != SQLITE_DONE) fail(rc);
  return out;
}

std::vector<Row> Store::keys() {
  std::vector<Row> out;
  if (!hasTable_) return out;
  Statement s(db_, "SELECT number, record FROM recipes ORDER BY number");
  if (s.prepared() != SQLITE_OK) fail(s.prepared());
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    out.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0)), s.column(1), {}});
  if (rc != SQLITE_DONE) fail(rc);
  return out;
}

void Store::all(const std::function<void(Row &&)> &take) {
  if (!hasTable_) return;
  Statement s(db_, "SELECT number, record, recipe FROM recipes ORDER BY number");
  if (s.prepared() != SQLITE_OK) fail(s.prepared());
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    take({static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0)), s.column(1), s.column(2)});
  if (rc != SQLITE_DONE) fail(rc);
}

void Store::range(std::uint32_t from, std::uint32_t to,
                  const std::function<void(std::uint32_t, std::string_view, std::string_view)> &take) {
  if (!hasTable_) return;
  // A store is some hundreds of megabytes at the most; a larger one is read through the rest of the way.
  if (locked_) exec("PRAGMA mmap_size=1073741824");
  Statement s(db_, "SELECT number, record, recipe FROM recipes WHERE number BETWEEN ? AND ? ORDER BY number");
  if (s.prepared() != SQLITE_OK) fail(s.prepared());
  sqlite3_bind_int64(s.get(), 1, from);
  sqlite3_bind_int64(s.get(), 2, to);
  const auto view = [&](int i) {
    const auto *p = static_cast<const char *>(sqlite3_column_blob(s.get(), i));
    return std::string_view(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), i)));
  };
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    take(static_cast<std::uint32_t>(sqlite3_column_int64(s.get(), 0)), view(1), view(2));
  if (rc != SQLITE_DONE) fail(rc);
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

sqlite3_stmt *Store::statement(const char *sql) {
  // Prepared once per store: an import and a delete run the same statements many times.
  sqlite3_stmt *&s = prepared_[sql];
  if (!s) {
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) fail(rc);
  }
  return s;
}

void Store::run(sqlite3_stmt *s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc != SQLITE_DONE) fail(rc);
}

namespace {

void bindBytes(sqlite3_stmt *s, int i, std::string_view bytes) {
  sqlite3_bind_blob(s, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

}  // namespace

void Store::insert(std::uint32_t number, std::string_view record, std::string_view whole) {
  sqlite3_stmt *s = statement("INSERT OR REPLACE INTO recipes (number, record, recipe) VALUES (?, ?, ?)");
  sqlite3_bind_int64(s, 1, number);
  bindBytes(s, 2, record);
  sqlite3_bind_text(s, 3, whole.data(), static_cast<int>(whole.size()), SQLITE_STATIC);
  run(s);
}

void Store::removeFrom(std::uint32_t number) {
  sqlite3_stmt *s = statement("DELETE FROM recipes WHERE number >= ?");
  sqlite3_bind_int64(s, 1, number);
  run(s);
}

void Store::removeBetween(std::uint32_t from, std::uint32_t to) {
  sqlite3_stmt *s = statement("DELETE FROM recipes WHERE number BETWEEN ? AND ?");
  sqlite3_bind_int64(s, 1, from);
  sqlite3_bind_int64(s, 2, to);
  run(s);
}

void Store::remove(std::uint32_t number) {
  sqlite3_stmt *s = statement("DELETE FROM recipes WHERE number = ?");
  sqlite3_bind_int64(s, 1, number);
  run(s);
}

void Store::removeKey(std::uint32_t number, std::string_view record) {
  sqlite3_stmt *s = statement("DELETE FROM recipes WHERE number = ? AND record = ?");
  sqlite3_bind_int64(s, 1, number);
  bindBytes(s, 2, record);
  run(s);
}

void Store::removeOthers(std::uint32_t number, std::string_view record) {
  sqlite3_stmt *s = statement("DELETE FROM recipes WHERE number = ? AND record <> ?");
  sqlite3_bind_int64(s, 1, number);
  bindBytes(s, 2, record);
  run(s);
}

}  // namespace book
