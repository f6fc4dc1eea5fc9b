/*
 * Reads and writes files of fixed-length records and takes a failed change back. RecordFile checks
 * record numbers and hands the work to its Impl, which gathers neighbouring writes and reads ahead
 * in blocks, then goes through the FileLayer in force: the POSIX one here or one set with
 * setFileLayer. Before a write to a file opened for update, the bytes it will replace are kept, so
 * that undo can cut the file to its old size and write them back. Pending writes are flushed
 * before a read, a mapping or a bulk write, and a change counts as finished only after close. File
 * names are matched against the folder's entries without regard to letter case before they are
 * opened.
 */
#include "storage/recordfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/ansi.h"
#include "storage/error.h"

namespace fs = std::filesystem;

namespace storage {

namespace {

// Takes errno as it stands, so it has to follow the failed call directly; a library call in
// between could replace the code.
[[noreturn]] void throwErrno(const char *action) {
  throw std::system_error(errno, std::generic_category(), action);
}

// Owns the descriptor and at most one mapping. After close() the descriptor is -1, which keeps the
// destructor from closing it twice.
class PosixFile final : public FileLayer::File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throwErrno("cannot read the size");
    return static_cast<std::uint64_t>(st.st_size);
  }

  // pread may return less than asked, so it is repeated until n bytes are in or it returns 0 at
  // the end of the file. With n = 100 and 60 bytes left, the first call gives 60, the second 0,
  // and the result is 60.
  std::size_t read(std::uint64_t off, char *buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(off + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        throwErrno("cannot read");
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  void write(std::uint64_t off, const char *buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t put = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(off + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throwErrno("cannot write");
      }
      // No progress and no error code: without this the loop could spin forever, so it is reported
      // as an I/O error.
      if (put == 0) throw std::system_error(EIO, std::generic_category(), "cannot write");
      done += static_cast<std::size_t>(put);
    }
  }

  // Faulted in whole before it is used, so that a read error shows here (the file is then read instead)
  // and not as a signal during the scan.
  const char *map(std::uint64_t off, std::size_t n) override {
    // One mapping at a time: a pointer from an earlier map() is invalid from here on, even if this
    // call returns nullptr.
    unmap();
    if (n == 0) return nullptr;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap accepts only offsets that are a multiple of the page size. With pages of 4096 and off =
    // 5000, the mapping starts at 4096, is 904 + n bytes long, and the caller gets the address 904
    // bytes into it.
    const std::uint64_t start = off / page * page;
    const std::size_t len = static_cast<std::size_t>(off - start) + n;
    void *p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(start));
    if (p == MAP_FAILED) return nullptr;
    // Recorded before madvise, so that unmap() can release the mapping when the pages cannot be
    // brought in.
    mapped_ = p;
    mappedLen_ = len;
    // EINVAL is what a kernel that does not know this advice answers; the mapping is kept then,
    // and its pages come in as they are touched.
    if (::madvise(p, len, MADV_POPULATE_READ) != 0 && errno != EINVAL) {
      unmap();
      return nullptr;
    }
    return static_cast<const char *>(p) + (off - start);
  }

  void truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
      if (errno != EINTR) throwErrno("cannot truncate");
  }

  unsigned permissions() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throwErrno("cannot read the mode");
    // Drops the file type from st_mode and keeps the permission bits with set-user-ID,
    // set-group-ID and sticky.
    return st.st_mode & 07777;
  }

  void setPermissions(unsigned bits) override {
    if (::fchmod(fd_, static_cast<mode_t>(bits)) != 0) throwErrno("cannot set the mode");
  }

  void sync() override {
    while (::fsync(fd_) != 0)
      if (errno != EINTR) throwErrno("cannot flush to disk");
  }

  void close() override {
    unmap();
    // Given up before the call: once closed, the number may be handed out again, and a second
    // close would hit another file.
    const int fd = std::exchange(fd_, -1);
    // On Linux the descriptor is gone even when close reports EINTR, so only other errors count.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throwErrno("cannot close");
  }

 private:
  void unmap() {
    if (mapped_) ::munmap(mapped_, mappedLen_);
    mapped_ = nullptr;
  }

  int fd_;
  void *mapped_ = nullptr;
  std::size_t mappedLen_ = 0;
};

// Holds a descriptor for its flock lock, for a folder as well as for a lock file. The lock belongs
// to the open file description, so closing the descriptor in the destructor releases it.
class PosixDirectory final : public FileLayer::Directory {
 public:
  explicit PosixDirectory(int fd) : fd_(fd) {}
  ~PosixDirectory() override { ::close(fd_); }

  // A call on an object that already holds a lock converts it. flock may drop the old lock before
  // it takes the new one, so after false neither may be held.
  bool tryLock(bool exclusive) override {
    while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) throwErrno("cannot lock");
    }
    return true;
  }

  void sync() override {
    while (::fsync(fd_) != 0)
      if (errno != EINTR) throwErrno("cannot flush to disk");
  }

 private:
  int fd_;
};

int openFlags(FileLayer::Mode mode) {
  switch (mode) {
    case FileLayer::Mode::Update:
      return O_RDWR | O_CREAT;
    case FileLayer::Mode::Truncate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileLayer::Mode::ReadOnly:
      return O_RDONLY;
    case FileLayer::Mode::CreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
  }
  throw std::invalid_argument("no such open mode");
}

class PosixLayer final : public FileLayer {
 public:
  // Opened without waiting, so that a FIFO cannot hang the program before it is refused.
  std::unique_ptr<File> open(const fs::path &p, Mode mode) override {
    int fd;
    do {
      // Permissions 0666 are reduced by the process's umask, and O_CLOEXEC keeps the descriptor
      // out of programs started with exec.
      fd = ::open(p.c_str(), openFlags(mode) | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno("cannot open");
    // Takes over the descriptor before the checks, so that each throw below closes it.
    auto file = std::make_unique<PosixFile>(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) throwErrno("cannot open");
    if (!S_ISREG(st.st_mode)) throw std::system_error(notRegularFile(), "cannot open");
    // Non-blocking mode was wanted for the open alone; the other status flags are kept as they
    // are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throwErrno("cannot open");
    return file;
  }

  std::unique_ptr<Directory> openDirectory(const fs::path &p) override {
    int fd;
    do {
      // The parent path of a bare file name is empty and stands for the current directory.
      fd = ::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno("cannot open");
    return std::make_unique<PosixDirectory>(fd);
  }

  // For reading only, nothing is created and a missing lock file is an error. flock needs no write
  // access, so a read-only descriptor can carry either kind of lock.
  std::unique_ptr<Directory> openLockFile(const fs::path &p, bool forWriting) override {
    int fd;
    do {
      fd = ::open(p.c_str(), (forWriting ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno("cannot open");
    return std::make_unique<PosixDirectory>(fd);
  }

  void rename(const fs::path &from, const fs::path &to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno("cannot rename");
  }

  void remove(const fs::path &p) override {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) throwErrno("cannot remove");
  }
};

class StorageCategory final : public std::error_category {
 public:
  const char *name() const noexcept override { return "storage"; }
  std::string message(int) const override { return "not a regular file"; }
};

// Built on first use, which C++ guarantees to happen once even with several threads. The layer has
// no state of its own, so all callers can share it.
PosixLayer &realLayer() {
  static PosixLayer layer;
  return layer;
}

// Not owned: a layer set here must outlive its use. Null stands for the real layer.
std::atomic<FileLayer *> currentLayer{nullptr};

}  // namespace

void FileLayer::exchange(const fs::path &a, const fs::path &b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    throwErrno("cannot exchange");
}

std::unique_ptr<FileLayer::Directory> FileLayer::openLockFile(const fs::path &, bool) {
  throw std::system_error(ENOLCK, std::generic_category(), "cannot lock");
}

std::error_code notRegularFile() {
  // Error categories are compared by address, so codes from separate calls are equal only because
  // they share this one object. The value is 1 because 0 would mean no error.
  static const StorageCategory category;
  return {1, category};
}

namespace {

// Sorted first, since a folder lists its entries in no fixed order and the message should not vary
// with it. The names c, a and b give "a, b and c".
std::string listNames(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += i + 1 == names.size() ? " and " : ", ";
    s += names[i];
  }
  return s;
}

}  // namespace

CaseConflict::CaseConflict(const std::vector<std::string> &names)
    : std::runtime_error(listNames(names) + " differ only in letter case; keep one of them") {}

std::vector<std::string> spellingsNoCase(const fs::path &dir, const std::string &name) {
  std::vector<std::string> found;
  // Read directly: every operation lists its folder, and std::filesystem would cost a good part of a find.
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  // A folder that cannot be opened gives no matches; matchNoCase then returns the name as given,
  // and the error shows when the file itself is opened.
  if (!d) return found;
  while (const dirent *e = ::readdir(d)) {
    if (equalNoCase(e->d_name, name)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  return found;
}

std::string matchNoCase(const fs::path &dir, const std::string &name) {
  // These are not names to look up in a listing, so they pass through unchanged.
  if (name.empty() || name == "." || name == "..") return name;
  const std::vector<std::string> found = spellingsNoCase(dir, name);
  if (found.size() > 1) throw CaseConflict(found);
  return found.empty() ? name : found.front();
}

fs::path resolveNoCase(const fs::path &p) {
  fs::path out = p.root_path();
  bool missing = false;  // once a component is missing, nothing below it can exist
  for (const fs::path &part : p.relative_path()) {
    if (missing) {
      out /= part;
      continue;
    }
    // Looks in the path built so far, which already has the spellings on disk; the spelling given
    // for a parent might name no folder at all.
    out /= matchNoCase(out, part.native());
    std::error_code ec;
    // The link itself is examined, so a symbolic link without a target still counts as present. An
    // entry that cannot be examined counts as missing.
    missing = !fs::exists(fs::symlink_status(out, ec));
  }
  return out;
}

FileLayer &fileLayer() {
  FileLayer *layer = currentLayer.load();
  return layer ? *layer : realLayer();
}

namespace {
std::atomic<unsigned> layerGeneration{0};
}  // namespace

// The layer is stored before the count goes up, so a thread that sees the new count also gets the
// new layer. Setting the same layer again counts too.
void setFileLayer(FileLayer *layer) {
  currentLayer.store(layer);
  ++layerGeneration;
}

unsigned fileLayerGeneration() {
  return layerGeneration.load();
}

// The state behind a RecordFile. Both buffers hold whole records, and a write drops the read-ahead
// it overlaps, so the two never disagree about a record.
struct RecordFile::Impl {
  DataFile file;
  fs::path host;  // the file's spelling on disk
  FileLayer::Mode mode = FileLayer::Mode::Update;
  std::size_t len;
  std::size_t blockRecords;
  // Null once closed or undone, and also for a missing file opened read-only.
  std::unique_ptr<FileLayer::File> f;
  // Set as soon as a write is accepted, even while it is only buffered; it decides whether close()
  // syncs. touched is set later, when bytes go to the layer, and decides whether there is anything
  // to undo.
  bool written = false;
  // Read-ahead: the bytes at [readAt, readAt + readLen) of the file.
  std::vector<char> readBuf;
  std::uint64_t readAt = 0;
  std::size_t readLen = 0;
  // Pending writes: the bytes of writeBuf go to writeAt.
  std::vector<char> writeBuf;
  std::uint64_t writeAt = 0;
  // What undoing needs: the size when opened and the old bytes of each record written over (of the last
  // one, the bytes up to the old end).
  std::uint64_t oldSize = 0;
  // By record number, and only for records that began before oldSize; what was appended needs no
  // copy, as truncating removes it.
  std::map<std::uint32_t, std::string> oldBytes;
  bool touched = false;            // a write has reached the file layer
  std::optional<bool> undoneWell;  // set once undone: whether that worked

  // Runs fn; when it fails, the file is undone before the error goes on.
  template <typename Fn>
  auto guarded(Fn &&fn) {
    try {
      return checked(file.name, fn);
    } catch (const StorageError &e) {
      // With the file put back, the error goes on as it was; otherwise it is replaced by one that
      // says the file may hold the change.
      if (undo()) throw;
      throw mayHoldChange(e);
    }
  }

  FileLayer::File &open() {
    if (!f) throw std::logic_error(file.name + ": record file is closed");
    return *f;
  }

  void writable() const {
    if (mode == FileLayer::Mode::ReadOnly) throw std::logic_error(file.name + ": opened for reading only");
  }

  // Needs r >= 1. Widened to 64 bits before multiplying, as offsets can pass 4 GB. With records of
  // 1155 bytes, record 3 starts at 2310.
  std::uint64_t offset(std::uint32_t r) const { return std::uint64_t{r - 1} * len; }

  // Keeps the old bytes of records first.. (n of them) that lie within the old size, read before they are
  // written over.
  void keepOldBytes(std::uint32_t first, std::uint32_t n) {
    if (mode != FileLayer::Mode::Update) return;
    // Comparing r - first with n avoids the overflow that first + n could have. With oldSize 2500
    // and records of 1155 bytes, record 3 starts at 2310 and 190 bytes are kept; record 4 starts
    // at 3465 and needs nothing.
    for (std::uint32_t r = first; r - first < n && offset(r) < oldSize; ++r) {
      // The first copy stands: by a second write the file may already hold the changed bytes.
      if (oldBytes.count(r)) continue;
      std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(len, oldSize - offset(r))), '\0');
      readFully(offset(r), bytes.data(), bytes.size());
      oldBytes.emplace(r, std::move(bytes));
    }
  }

  void flushWrites() {
    if (writeBuf.empty()) return;
    std::vector<char> pending;
    pending.swap(writeBuf);  // dropped even when the write fails, so nothing is written twice
    // Set before the write, because one that fails halfway has changed the file as well and must
    // be undone.
    touched = true;
    open().write(writeAt, pending.data(), pending.size());
    pending.clear();
    writeBuf.swap(pending);  // keeps the capacity
  }

  void forgetReadAhead(std::uint64_t at, std::uint64_t n) {
    // The usual overlap test for two half-open ranges; any overlap drops the whole read-ahead
    // rather than patching it.
    if (at < readAt + readLen && readAt < at + n) readLen = 0;
  }

  void readFully(std::uint64_t at, char *out, std::size_t n) {
    const std::size_t got = checked(file.name, [&] { return open().read(at, out, n); });
    // Callers ask only for bytes within the known length, so a short read means that the file was
    // cut meanwhile.
    if (got < n) throw StorageError(file.name, "cannot read: the file ended early");
  }

  // Closes the file; one that was written is first put back as it was when opened, on a descriptor
  // reopened by path when it was already closed. False when that failed.
  bool undo() noexcept {
    // Buffered writes have not reached the file; dropping them is all the undoing they need.
    writeBuf.clear();
    readLen = 0;
    bool ok = true;
    // Tried once: later calls return the first outcome from undoneWell.
    if (mode == FileLayer::Mode::Update && touched && !undoneWell) {
      try {
        std::unique_ptr<FileLayer::File> reopened;
        FileLayer::File *h = f.get();
        if (!h) {
          reopened = fileLayer().open(host, FileLayer::Mode::Update);
          h = reopened.get();
        }
        // Cutting removes appended records, then the old bytes go back. If a file of 2310 bytes
        // had record 1 rewritten and record 3 added, it is cut to 2310 and 1155 bytes are written
        // at 0.
        h->truncate(oldSize);
        for (const auto &[r, bytes] : oldBytes) h->write(offset(r), bytes.data(), bytes.size());
        h->sync();
        if (reopened) reopened->close();
      } catch (...) {
        ok = false;
      }
      undoneWell = ok;
    } else if (undoneWell) {
      ok = *undoneWell;
    }
    if (f) {
      try {
        // A failure here does not alter the result: whatever was restored has been synced already.
        f->close();
      } catch (...) {
      }
      f.reset();
    }
    return ok;
  }
};

RecordFile::RecordFile(DataFile file, std::size_t recordLength, bool truncate)
    : RecordFile(std::move(file), recordLength,
                 truncate ? FileLayer::Mode::Truncate : FileLayer::Mode::Update) {}

RecordFile::RecordFile(DataFile file, std::size_t recordLength, FileLayer::Mode mode)
    : impl_(std::make_unique<Impl>()) {
  if (recordLength == 0) throw std::invalid_argument("record length 0");
  Impl &m = *impl_;
  m.len = recordLength;
  // Records of 1155 bytes give 262144 / 1155 = 226 to a block. A record longer than a block still
  // gets a block of one.
  m.blockRecords = std::max<std::size_t>(1, kBlockBytes / recordLength);
  m.file = std::move(file);
  // The read-only flag wins over the mode asked for, truncation included.
  m.mode = m.file.readOnly ? FileLayer::Mode::ReadOnly : mode;
  try {
    const fs::path &given = m.file.host;
    m.host = given.parent_path() / matchNoCase(given.parent_path(), given.filename().native());
  } catch (const CaseConflict &e) {
    throw StorageError(m.file.name, e.what());
  }
  try {
    m.f = fileLayer().open(m.host, m.mode);
    m.oldSize = m.f->size();
  } catch (const std::system_error &e) {
    // A file that is only read and does not exist reads as empty.
    if (m.mode == FileLayer::Mode::ReadOnly && e.code() == std::errc::no_such_file_or_directory) return;
    throw StorageError(m.file.name, e.what());
  }
  // Bytes after the last whole record are not counted. A file of 2500 bytes with records of 1155
  // has 2 records, and the next append starts at 2310, over the 190 left.
  count_ = static_cast<std::uint32_t>(m.oldSize / recordLength);
}

RecordFile::~RecordFile() {
  if (impl_->f) impl_->undo();  // still open: only read, or written and never closed
}

std::uint32_t RecordFile::blockRecords() const {
  return static_cast<std::uint32_t>(impl_->blockRecords);
}

void RecordFile::read(std::uint32_t r, char *out) {
  if (r < 1 || r > count_) throw std::out_of_range(impl_->file.name + ": no record " + std::to_string(r));
  Impl &m = *impl_;
  // Pending writes go out first, so that a record just written is read back in its new form.
  m.guarded([&] { m.flushWrites(); });
  const std::uint64_t at = m.offset(r);
  // The length is tested first, so the subtraction cannot wrap below zero. With 2310 bytes
  // buffered from 0 and records of 1155, record 2 at 1155 is served from the buffer, while record
  // 3 at 2310 causes a new read.
  if (m.readLen < m.len || at < m.readAt || at > m.readAt + m.readLen - m.len) {
    // Read ahead from this record on, in whole records.
    const std::uint64_t left = (std::uint64_t{count_} - r + 1) * m.len;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m.blockRecords * m.len, left));
    m.readBuf.resize(m.blockRecords * m.len);
    // Marked empty before reading, so that a failed read does not leave half-replaced bytes
    // counted as valid.
    m.readLen = 0;
    m.readFully(at, m.readBuf.data(), want);
    m.readAt = at;
    m.readLen = want;
  }
  std::memcpy(out, m.readBuf.data() + (at - m.readAt), m.len);
}

void RecordFile::write(std::uint32_t r, const char *in) {
  if (r < 1 || r > std::uint64_t{count_} + 1)
    throw std::out_of_range(impl_->file.name + ": cannot write record " + std::to_string(r));
  Impl &m = *impl_;
  m.writable();
  m.open();
  m.guarded([&] {
    m.keepOldBytes(r, 1);
    const std::uint64_t at = m.offset(r);
    m.forgetReadAhead(at, m.len);
    // Only a record that starts exactly where the pending bytes end joins them; anything else, or
    // a full block, sends the buffer out first.
    const bool follows = !m.writeBuf.empty() && at == m.writeAt + m.writeBuf.size();
    if (!follows || m.writeBuf.size() + m.len > m.blockRecords * m.len) {
      m.flushWrites();
      // Moved only after the flush, which still needs the old position.
      m.writeAt = at;
    }
  });
  m.writeBuf.insert(m.writeBuf.end(), in, in + m.len);
  m.written = true;
  // The count includes an appended record while it is still buffered, so the next append gets the
  // following number.
  if (r == std::uint64_t{count_} + 1) ++count_;
}

std::uint32_t RecordFile::readRecords(std::uint32_t first, std::uint32_t n, char *out) {
  if (first < 1 || first > std::uint64_t{count_} + 1)
    throw std::out_of_range(impl_->file.name + ": no record " + std::to_string(first));
  Impl &m = *impl_;
  m.guarded([&] { m.flushWrites(); });
  // With 500 records and blocks of 226, calls from 1, 227 and 453 give 226, 226 and 48. Starting
  // at 501 is allowed and gives 0, which ends a copy loop without a special case.
  const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::uint64_t{count_} - first + 1));
  if (take > 0) m.readFully(m.offset(first), out, std::size_t{take} * m.len);
  return take;
}

const char *RecordFile::mapRecords(std::uint32_t first, std::uint32_t n) {
  if (first < 1 || std::uint64_t{first} + n - 1 > count_)
    throw std::out_of_range(impl_->file.name + ": no record " + std::to_string(first));
  Impl &m = *impl_;
  // The mapping shows the file, not the write buffer, so pending records have to be in the file
  // first.
  m.guarded([&] { m.flushWrites(); });
  if (n == 0) return nullptr;
  return checked(m.file.name, [&] { return m.open().map(m.offset(first), std::size_t{n} * m.len); });
}

void RecordFile::writeRecords(std::uint32_t first, std::uint32_t n, const char *in) {
  if (first < 1 || first > std::uint64_t{count_} + 1)
    throw std::out_of_range(impl_->file.name + ": cannot write record " + std::to_string(first));
  if (std::uint64_t{first} + n - 1 > UINT32_MAX)
    throw std::out_of_range(impl_->file.name + ": too many records");
  Impl &m = *impl_;
  m.writable();
  m.guarded([&] {
    // Keeps the order of writes: an older buffered version of one of these records would otherwise
    // land on top of the new one later.
    m.flushWrites();
    if (n == 0) return;
    m.keepOldBytes(first, n);
    const std::uint64_t at = m.offset(first);
    const std::uint64_t bytes = std::uint64_t{n} * m.len;
    m.forgetReadAhead(at, bytes);
    m.written = true;
    m.touched = true;
    m.open().write(at, in, static_cast<std::size_t>(bytes));
  });
  // Overwriting records in the middle must not lower the count, hence the larger of the two.
  if (n > 0) count_ = std::max(count_, static_cast<std::uint32_t>(first + n - 1));
}

void RecordFile::close() {
  Impl &m = *impl_;
  if (!m.f) return;
  m.guarded([&] {
    m.flushWrites();
    // Syncing must come before closing, while there is still a descriptor; a file that was only
    // read skips the cost.
    if (m.written) m.f->sync();
    // Cleared first: a descriptor whose close failed is gone all the same.
    const auto f = std::move(m.f);
    // If this fails, the member is already null, so undo reopens the file by its path.
    f->close();
  });
}

bool RecordFile::undo() noexcept {
  return impl_->undo();
}

unsigned RecordFile::permissions() {
  return checked(impl_->file.name, [&] { return impl_->open().permissions(); });
}

std::filesystem::path onDisk(const DataFile &file) {
  const std::filesystem::path folder = file.host.parent_path();
  try {
    return folder / matchNoCase(folder, file.host.filename().native());
  } catch (const CaseConflict &e) {
    throw StorageError(file.name, e.what());
  }
}

std::optional<PartialRecord> partialRecord(const DataFile &file, std::size_t recordLength) {
  std::error_code ec;
  const std::filesystem::path host = onDisk(file);
  if (!std::filesystem::is_regular_file(host, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(host, ec);
  // A failed size query gives no result instead of an error. For 2500 bytes and records of 1155
  // the result is record 3 with 190 bytes. recordLength must not be 0.
  if (ec || size % recordLength == 0) return std::nullopt;
  return PartialRecord{static_cast<std::uint32_t>(size / recordLength + 1),
                       static_cast<std::size_t>(size % recordLength)};
}

void RecordFile::setPermissions(unsigned bits) {
  checked(impl_->file.name, [&] { impl_->open().setPermissions(bits); });
}

}  // namespace storage
