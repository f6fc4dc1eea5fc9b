#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace storage {

// A data file: the name as the user named it (used in error messages) and where it lives on this host.
struct DataFile {
  std::string name;
  std::filesystem::path host;
  // Opened read-only: a missing file reads as empty and is not created; a write is an error.
  bool readOnly = false;
};

// The one rule for finding a name without regard to letter case, for folders and data files alike: the one
// entry of `dir` whose name differs from `name` only in letter case (or equals it), or `name` itself when
// there is none. Throws CaseConflict when there are several.
std::string matchNoCase(const std::filesystem::path &dir, const std::string &name);
// Every entry of `dir` whose name differs from `name` only in letter case, or equals it, as spelt on disk.
std::vector<std::string> spellingsNoCase(const std::filesystem::path &dir, const std::string &name);

// Several entries of one folder whose names differ only in letter case. what() is the message, naming
// them as they are spelt on disk: "X and Y differ only in letter case; keep one of them".
class CaseConflict : public std::runtime_error {
 public:
  explicit CaseConflict(const std::vector<std::string> &names);
};

// Where a data file is on the disk: its folders as they stand, its name found without regard to letter case.
// Throws StorageError naming the file when several names differ only in case.
std::filesystem::path onDisk(const DataFile &file);

// The bytes after the last whole record of a data file, and the number that record would have; nothing for
// a missing file or one of whole records.
struct PartialRecord {
  std::uint32_t number;
  std::size_t bytes;
};
std::optional<PartialRecord> partialRecord(const DataFile &file, std::size_t recordLength);

// matchNoCase for each component of p in turn; components below one that does not exist keep the
// spelling given.
std::filesystem::path resolveNoCase(const std::filesystem::path &p);

// The file-system operations under the record files; tests replace it to inject failures.
class FileLayer {
 public:
  enum class Mode {
    Update,     // reading and writing; an absent file is created empty
    Truncate,   // reading and writing; the file is emptied, or created
    ReadOnly,   // reading only; an absent file is an error (ENOENT)
    CreateNew,  // reading and writing; a file of that name must not exist (EEXIST)
  };
  class File {
   public:
    virtual ~File() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to n bytes at off; returns how many were read (fewer only at the end of the file).
    virtual std::size_t read(std::uint64_t off, char *buf, std::size_t n) = 0;
    // The n bytes at off (all within the file) to read in place, until the next map() or close(); nullptr
    // where the file cannot be mapped, and the caller reads them instead.
    virtual const char *map(std::uint64_t off, std::size_t n) = 0;
    virtual void write(std::uint64_t off, const char *buf, std::size_t n) = 0;
    virtual void truncate(std::uint64_t size) = 0;
    virtual unsigned permissions() = 0;  // the permission bits of the file's mode
    virtual void setPermissions(unsigned bits) = 0;
    virtual void sync() = 0;  // to the disk
    virtual void close() = 0;
  };
  // A folder held open: for its advisory lock and to flush its entries to the disk. A file held open only
  // for its lock (openLockFile) is one too.
  class Directory {
   public:
    virtual ~Directory() = default;  // closing releases the lock
    // One attempt that does not wait: false when another open description of the folder holds a lock that
    // conflicts. A file system without locks throws ENOLCK or EOPNOTSUPP.
    virtual bool tryLock(bool exclusive) = 0;
    virtual void sync() = 0;
  };
  virtual ~FileLayer() = default;
  // A file that is not a regular file (a FIFO, a device, a folder) is refused with notRegularFile().
  virtual std::unique_ptr<File> open(const std::filesystem::path &p, Mode mode) = 0;
  std::unique_ptr<File> open(const std::filesystem::path &p, bool truncate) {
    return open(p, truncate ? Mode::Truncate : Mode::Update);
  }
  virtual std::unique_ptr<Directory> openDirectory(const std::filesystem::path &p) = 0;
  // A file held open for its advisory lock where the folder's cannot be had: for writing (created when
  // missing), or for reading only. A layer without it throws ENOLCK, and the folder is used unlocked.
  virtual std::unique_ptr<Directory> openLockFile(const std::filesystem::path &p, bool forWriting);
  virtual void rename(const std::filesystem::path &from, const std::filesystem::path &to) = 0;
  virtual void remove(const std::filesystem::path &p) = 0;  // an absent file is no error
  // Swaps two existing entries in one step, as a folder is replaced whole (the real layer uses renameat2
  // with RENAME_EXCHANGE). A file system that cannot throws EINVAL (or ENOSYS, EOPNOTSUPP).
  virtual void exchange(const std::filesystem::path &a, const std::filesystem::path &b);
  // Every operation reports a failure by throwing std::system_error with the system's error code.
};

// The error code of a data file that is not a regular file; its message is "not a regular file".
std::error_code notRegularFile();

FileLayer &fileLayer();
// Replaces the file layer until called again; nullptr restores the real one.
void setFileLayer(FileLayer *layer);
// Counts the replacements of the file layer: what was found out about folders through one layer holds
// until it is replaced.
unsigned fileLayerGeneration();

// A file of fixed-length records numbered from 1, without header, open while the object lives.
// Failures throw StorageError naming file.name. A file opened for update keeps what it held when opened:
// a write that fails, and one never closed, is undone (the file is cut back to its old size and the bytes
// it overwrote are written back); when that fails too, the error's reason ends with kMayHoldChange.
class RecordFile {
 public:
  RecordFile(DataFile file, std::size_t recordLength, bool truncate = false);
  // Opened as `mode` says; a read-only DataFile is always opened ReadOnly.
  RecordFile(DataFile file, std::size_t recordLength, FileLayer::Mode mode);
  ~RecordFile();  // closes; a file written and not closed is undone, and errors there are lost
  RecordFile(const RecordFile &) = delete;
  RecordFile &operator=(const RecordFile &) = delete;

  // Whole records only: file length div record length.
  std::uint32_t count() const { return count_; }
  // 1 <= r <= count(); fills recordLength bytes.
  void read(std::uint32_t r, char *out);
  // 1 <= r <= count() + 1; r = count() + 1 appends.
  void write(std::uint32_t r, const char *in);

  // Bulk transfer for scans and copies, straight between the file and the caller's buffer.
  // Reads records first.. (at most n, fewer at the end) into out; returns how many. 1 <= first <= count()
  // + 1.
  std::uint32_t readRecords(std::uint32_t first, std::uint32_t n, char *out);
  // Records first.. (n of them, all in the file) to read in place, until the next call or close();
  // nullptr when they cannot be mapped (then readRecords reads them). A scan that looks at a few bytes of
  // each record saves the copy.
  const char *mapRecords(std::uint32_t first, std::uint32_t n);
  // Writes n records from first on; 1 <= first <= count() + 1, and the file grows as needed.
  void writeRecords(std::uint32_t first, std::uint32_t n, const char *in);
  // How many records make one block of buffered I/O: the size worth passing to readRecords.
  std::uint32_t blockRecords() const;
  // Large enough that a scan costs about what one sequential read of the file costs.
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  // Writes everything to the disk and closes; a record file is only known to be written after this.
  void close();
  // Puts the file back as it was when opened, also after close(); false when that failed (the file may
  // hold the change). Does nothing for a file that was not written or was opened to be truncated.
  bool undo() noexcept;

  // The permission bits of the file's mode, and setting them.
  unsigned permissions();
  void setPermissions(unsigned bits);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint32_t count_ = 0;
};

}  // namespace storage
