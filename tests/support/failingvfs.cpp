/*
 * Puts a counting layer between SQLite and its "unix" file system, so that database operations can
 * be made to fail by the same rules as other file operations. SQLite calls the vfs functions to
 * open or delete files and the file functions on what was opened; both forward to the real
 * implementation. Opens, writes, truncates, syncs and deletes first pass through checked(), which
 * turns the layer's exception into an SQLite result code. The method tables are shared globals,
 * filled once by installFailingVfs() before SQLite can use them.
 */
#include "tests/support/failingvfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "tests/support/failinglayer.h"

namespace testsupport {

namespace {

sqlite3_vfs *real = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;
// The errno of the failure injected last, which SQLite asks for after the error reaches it.
thread_local int lastErrno = 0;

// SQLite allocates this as raw memory and knows it by its sqlite3_file part, so base must stay the
// first member for the cast in of() to hold. The real file's own structure lies directly behind
// it. The path is a C++ object in that raw memory, built by vfsOpen and destroyed by fileClose.
struct File {
  sqlite3_file base;
  sqlite3_file *inner;
  std::string path;
};

File &of(sqlite3_file *f) {
  return *reinterpret_cast<File *>(f);
}

// Runs the layer's check for one operation; the SQLite error it maps to when the operation is to fail.
int checked(Op op, const char *action, const std::string &path, int error,
            const std::function<void()> &half = {}) {
  // The layer is looked up at each operation, so a LayerScope takes effect even on databases
  // already open. With another kind of layer in place, nothing is counted and the operation goes
  // ahead.
  auto *layer = dynamic_cast<FailingLayer *>(&storage::fileLayer());
  if (!layer) return SQLITE_OK;
  try {
    layer->check(op, action, path, half);
  } catch (const std::system_error &e) {
    lastErrno = e.code().value();
    // SQLite has a separate code for a full disk: ENOSPC on a write or truncate gives SQLITE_FULL,
    // while ENOSPC on a sync gives the caller's error, SQLITE_IOERR_FSYNC.
    return lastErrno == ENOSPC && (op == Op::Write || op == Op::Truncate) ? SQLITE_FULL : error;
  }
  return SQLITE_OK;
}

int fileClose(sqlite3_file *f) {
  const int rc = of(f).inner->pMethods ? of(f).inner->pMethods->xClose(of(f).inner) : SQLITE_OK;
  // SQLite frees the memory without running destructors, so the string has to be destroyed by
  // hand. The close itself is not counted.
  of(f).path.~basic_string();
  return rc;
}
// Reads go straight through, as do size and lock calls, so they take no number in the layer's
// sequence.
int fileRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off) {
  return of(f).inner->pMethods->xRead(of(f).inner, buf, n, off);
}
int fileWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off) {
  File &file = of(f);
  // For a short write of 4096 bytes, the callback puts 2048 on disk before the error is returned.
  const int rc = checked(Op::Write, "cannot write", file.path, SQLITE_IOERR_WRITE,
                         [&] { file.inner->pMethods->xWrite(file.inner, buf, n / 2, off); });
  if (rc != SQLITE_OK) return rc;
  return file.inner->pMethods->xWrite(file.inner, buf, n, off);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size) {
  const int rc = checked(Op::Truncate, "cannot truncate", of(f).path, SQLITE_IOERR_TRUNCATE);
  return rc != SQLITE_OK ? rc : of(f).inner->pMethods->xTruncate(of(f).inner, size);
}
int fileSync(sqlite3_file *f, int flags) {
  const int rc = checked(Op::Sync, "cannot sync", of(f).path, SQLITE_IOERR_FSYNC);
  return rc != SQLITE_OK ? rc : of(f).inner->pMethods->xSync(of(f).inner, flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size) {
  return of(f).inner->pMethods->xFileSize(of(f).inner, size);
}
int fileLock(sqlite3_file *f, int level) {
  return of(f).inner->pMethods->xLock(of(f).inner, level);
}
int fileUnlock(sqlite3_file *f, int level) {
  return of(f).inner->pMethods->xUnlock(of(f).inner, level);
}
int fileReserved(sqlite3_file *f, int *out) {
  return of(f).inner->pMethods->xCheckReservedLock(of(f).inner, out);
}
int fileControl(sqlite3_file *f, int op, void *arg) {
  return of(f).inner->pMethods->xFileControl(of(f).inner, op, arg);
}
int fileSector(sqlite3_file *f) {
  return of(f).inner->pMethods->xSectorSize(of(f).inner);
}
int fileCharacteristics(sqlite3_file *f) {
  return of(f).inner->pMethods->xDeviceCharacteristics(of(f).inner);
}

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
  File &file = of(f);
  // SQLite calls xClose after a failed open if the methods are set. They stay null until the path
  // exists, so fileClose cannot destroy a string that was never built.
  file.base.pMethods = nullptr;
  file.inner = reinterpret_cast<sqlite3_file *>(&file + 1);
  // SQLite passes a null name for a temporary file, which is then counted under an empty path.
  const std::string path = name ? name : "";
  if (const int rc = checked(Op::Open, "cannot open", path, SQLITE_CANTOPEN); rc != SQLITE_OK) return rc;
  const int rc = real->xOpen(real, name, file.inner, flags, outFlags);
  if (rc != SQLITE_OK || !file.inner->pMethods) return rc;
  new (&file.path) std::string(path);
  file.base.pMethods = &methods;
  return rc;
}
int vfsDelete(sqlite3_vfs *, const char *name, int syncDir) {
  if (const int rc = checked(Op::Remove, "cannot remove", name, SQLITE_IOERR_DELETE); rc != SQLITE_OK)
    return rc;
  // The real file system is passed to its own functions, since the wrapper's pAppData is null and
  // its szOsFile differs.
  return real->xDelete(real, name, syncDir);
}
int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out) {
  return real->xAccess(real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out) {
  return real->xFullPathname(real, name, n, out);
}
int vfsRandomness(sqlite3_vfs *, int n, char *out) {
  return real->xRandomness(real, n, out);
}
int vfsSleep(sqlite3_vfs *, int us) {
  return real->xSleep(real, us);
}
int vfsCurrentTime(sqlite3_vfs *, double *out) {
  return real->xCurrentTime(real, out);
}
int vfsLastError(sqlite3_vfs *, int, char *) {
  return lastErrno ? lastErrno : errno;
}
int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) {
  return real->xCurrentTimeInt64(real, out);
}

}  // namespace

void installFailingVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Initialising registers the built-in file systems, so it comes before the lookup by name.
    sqlite3_initialize();
    real = sqlite3_vfs_find("unix");
    methods = {};
    methods.iVersion = 1;  // the rollback journal needs no shared memory and no mapping
    methods.xClose = fileClose;
    methods.xRead = fileRead;
    methods.xWrite = fileWrite;
    methods.xTruncate = fileTruncate;
    methods.xSync = fileSync;
    methods.xFileSize = fileSize;
    methods.xLock = fileLock;
    methods.xUnlock = fileUnlock;
    methods.xCheckReservedLock = fileReserved;
    methods.xFileControl = fileControl;
    methods.xSectorSize = fileSector;
    methods.xDeviceCharacteristics = fileCharacteristics;
    // The copy brings along the fields not replaced below, such as the longest path name allowed.
    vfs = *real;
    // Version 2 is the one that adds xCurrentTimeInt64; the system call hooks of version 3 are not
    // offered.
    vfs.iVersion = 2;
    // Room for both structures in one allocation: a File of 48 bytes and a real one of 120 would
    // make 168. vfsOpen places the inner file by the same layout.
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.zName = "failing";
    vfs.pAppData = nullptr;
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = nullptr;
    vfs.xDlError = nullptr;
    vfs.xDlSym = nullptr;
    vfs.xDlClose = nullptr;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsLastError;
    vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // The 1 makes it the default, used by databases opened from now on without a named file
    // system. SQLite keeps the pointer, so vfs must have static lifetime.
    sqlite3_vfs_register(&vfs, 1);
  });
}

}  // namespace testsupport
