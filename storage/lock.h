#pragma once

#include <chrono>
#include <memory>

#include "storage/recordfile.h"

namespace storage {

enum class LockMode { Shared, Exclusive };

// How long a lock waits for another program before it says the folder is in use; a few seconds unless
// set. The program never sets it: a test whose programs write at once sets a wait of its own, so that
// a loaded machine cannot make one give up. Returns the wait set before; a process started later with
// fork keeps the wait of its parent.
std::chrono::milliseconds setLockPatience(std::chrono::milliseconds patience);

// The advisory lock of the directory that holds a data file, held for one storage operation: shared while
// it reads, exclusive while it writes. Every storage function takes it itself; a caller whose operation
// reads and then writes (a save with its duplicate check, an import) takes it exclusive around the whole
// operation, and the functions it calls join that lock instead of taking a second one. Asking for an
// exclusive lock while this process holds only a shared one is a std::logic_error. Locks are joined within
// one thread (the program's storage runs on its main thread); another thread's lock excludes this one as
// another program's does.
// When another program holds the directory, waits a few seconds and then throws StorageError naming the
// directory as the user named it ("C:\SAFFREL\RECIPE.SFN" -> "C:\SAFFREL"): "...: in use by another
// program". A directory that cannot be opened is reported the same way with the system's reason, except a
// missing one (the file's own operation then says what is missing). A file system without locks is used
// unlocked. Where a folder cannot be locked exclusively (NFS, whose flock needs a descriptor open for
// writing), the recipe file of the folder is locked instead, by readers and writers alike.
class DataLock {
 public:
  DataLock(const DataFile &file, LockMode mode);
  ~DataLock();
  DataLock(const DataLock &) = delete;
  DataLock &operator=(const DataLock &) = delete;

  // The folder's file system has no locks and the operation goes on unlocked: files beside the data files
  // that lock themselves (recipe.db) are then opened without locks too.
  bool withoutLocks() const;
  // The folder cannot be locked here, and the recipe file is locked in its place: replacing that file
  // would drop the lock.
  bool onRecipeFile() const;

 private:
  struct Held;
  std::shared_ptr<Held> held_;
};

}  // namespace storage
