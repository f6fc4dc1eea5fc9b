#include "storage/recordfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "storage/error.h"

namespace fs = std::filesystem;

namespace storage {

namespace {

bool equalNoCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 0x20);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 0x20);
    if (x != y) return false;
  }
  return true;
}

[[noreturn]] void throwErrno(const char *action) {
  throw std::system_error(errno, std::generic_category(), action);
}

class PosixFile final : public FileLayer::File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throwErrno("cannot read the size");
    return static_cast<std::uint64_t>(st.st_size);
  }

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
      if (put == 0) throw std::system_error(EIO, std::generic_category(), "cannot write");
      done += static_cast<std::size_t>(put);
    }
  }

  void sync() override {
    while (::fsync(fd_) != 0)
      if (errno != EINTR) throwErrno("cannot flush to disk");
  }

  void close() override {
    const int fd = std::exchange(fd_, -1);
    // On Linux the descriptor is gone even when close reports EINTR, so only other errors count.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) throwErrno("cannot close");
  }

 private:
  int fd_;
};

class PosixLayer final : public FileLayer {
 public:
  std::unique_ptr<File> open(const fs::path &p, bool truncate) override {
    int fd;
    do {
      fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno("cannot open");
    return std::make_unique<PosixFile>(fd);
  }

  void rename(const fs::path &from, const fs::path &to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno("cannot rename");
  }

  void remove(const fs::path &p) override {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) throwErrno("cannot remove");
  }
};

PosixLayer &realLayer() {
  static PosixLayer layer;
  return layer;
}

std::atomic<FileLayer *> currentLayer{nullptr};

}  // namespace

fs::path resolveNoCase(const fs::path &p) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(p, ec))) return p;  // the usual case: spelled as it exists, one look-up
  fs::path out = p.root_path();
  bool missing = false;  // once a component is missing, nothing below it can exist
  for (const fs::path &part : p.relative_path()) {
    const std::string name = part.native();
    if (missing || name.empty() || name == "." || name == "..") {
      out /= part;
      continue;
    }
    const fs::path exact = out / part;
    if (fs::exists(fs::symlink_status(exact, ec))) {
      out = exact;
      continue;
    }
    std::string best;
    for (fs::directory_iterator it(out.empty() ? fs::path(".") : out, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string candidate = it->path().filename().native();
      if (equalNoCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
    }
    if (best.empty()) {
      out /= part;
      missing = true;
    } else {
      out /= best;
    }
  }
  return out;
}

FileLayer &fileLayer() {
  FileLayer *layer = currentLayer.load();
  return layer ? *layer : realLayer();
}

void setFileLayer(FileLayer *layer) {
  currentLayer.store(layer);
}

struct RecordFile::Impl {
  DataFile file;
  std::size_t len;
  std::size_t blockRecords;
  std::unique_ptr<FileLayer::File> f;
  bool written = false;
  // Read-ahead: the bytes at [readAt, readAt + readLen) of the file.
  std::vector<char> readBuf;
  std::uint64_t readAt = 0;
  std::size_t readLen = 0;
  // Pending writes: the bytes of writeBuf go to writeAt.
  std::vector<char> writeBuf;
  std::uint64_t writeAt = 0;

  template <typename Fn>
  auto checked(Fn &&fn) {
    try {
      return fn();
    } catch (const std::system_error &e) {
      throw StorageError(file.name, e.what());
    }
  }

  FileLayer::File &open() {
    if (!f) throw std::logic_error(file.name + ": record file is closed");
    return *f;
  }

  std::uint64_t offset(std::uint32_t r) const { return std::uint64_t{r - 1} * len; }

  void flushWrites() {
    if (writeBuf.empty()) return;
    std::vector<char> pending;
    pending.swap(writeBuf);  // dropped even when the write fails, so nothing is written twice
    checked([&] { open().write(writeAt, pending.data(), pending.size()); });
    pending.clear();
    writeBuf.swap(pending);  // keeps the capacity
  }

  void forgetReadAhead(std::uint64_t at, std::uint64_t n) {
    if (at < readAt + readLen && readAt < at + n) readLen = 0;
  }

  void readFully(std::uint64_t at, char *out, std::size_t n) {
    const std::size_t got = checked([&] { return open().read(at, out, n); });
    if (got < n) throw StorageError(file.name, "cannot read: the file ended early");
  }
};

RecordFile::RecordFile(DataFile file, std::size_t recordLength, bool truncate)
    : impl_(std::make_unique<Impl>()) {
  if (recordLength == 0) throw std::invalid_argument("record length 0");
  impl_->len = recordLength;
  impl_->blockRecords = std::max<std::size_t>(1, kBlockBytes / recordLength);
  impl_->file = std::move(file);
  const fs::path host = resolveNoCase(impl_->file.host);
  impl_->checked([&] {
    impl_->f = fileLayer().open(host, truncate);
    count_ = static_cast<std::uint32_t>(impl_->f->size() / recordLength);
  });
}

RecordFile::~RecordFile() {
  if (!impl_->f) return;
  try {
    impl_->flushWrites();
  } catch (...) {
  }
  try {
    impl_->f->close();
  } catch (...) {
  }
}

std::uint32_t RecordFile::blockRecords() const {
  return static_cast<std::uint32_t>(impl_->blockRecords);
}

void RecordFile::read(std::uint32_t r, char *out) {
  if (r < 1 || r > count_) throw std::out_of_range(impl_->file.name + ": no record " + std::to_string(r));
  Impl &m = *impl_;
  m.flushWrites();
  const std::uint64_t at = m.offset(r);
  if (m.readLen < m.len || at < m.readAt || at > m.readAt + m.readLen - m.len) {
    // Read ahead from this record on, in whole records.
    const std::uint64_t left = (std::uint64_t{count_} - r + 1) * m.len;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m.blockRecords * m.len, left));
    m.readBuf.resize(m.blockRecords * m.len);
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
  m.open();
  const std::uint64_t at = m.offset(r);
  m.forgetReadAhead(at, m.len);
  const bool follows = !m.writeBuf.empty() && at == m.writeAt + m.writeBuf.size();
  if (!follows || m.writeBuf.size() + m.len > m.blockRecords * m.len) {
    m.flushWrites();
    m.writeAt = at;
  }
  m.writeBuf.insert(m.writeBuf.end(), in, in + m.len);
  m.written = true;
  if (r == std::uint64_t{count_} + 1) ++count_;
}

std::uint32_t RecordFile::readRecords(std::uint32_t first, std::uint32_t n, char *out) {
  if (first < 1 || first > std::uint64_t{count_} + 1)
    throw std::out_of_range(impl_->file.name + ": no record " + std::to_string(first));
  Impl &m = *impl_;
  m.flushWrites();
  const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::uint64_t{count_} - first + 1));
  if (take > 0) m.readFully(m.offset(first), out, std::size_t{take} * m.len);
  return take;
}

void RecordFile::writeRecords(std::uint32_t first, std::uint32_t n, const char *in) {
  if (first < 1 || first > std::uint64_t{count_} + 1)
    throw std::out_of_range(impl_->file.name + ": cannot write record " + std::to_string(first));
  if (std::uint64_t{first} + n - 1 > UINT32_MAX)
    throw std::out_of_range(impl_->file.name + ": too many records");
  Impl &m = *impl_;
  m.flushWrites();
  if (n == 0) return;
  const std::uint64_t at = m.offset(first);
  const std::uint64_t bytes = std::uint64_t{n} * m.len;
  m.forgetReadAhead(at, bytes);
  m.written = true;
  m.checked([&] { m.open().write(at, in, static_cast<std::size_t>(bytes)); });
  count_ = std::max(count_, static_cast<std::uint32_t>(first + n - 1));
}

void RecordFile::close() {
  Impl &m = *impl_;
  if (!m.f) return;
  try {
    m.flushWrites();
    if (m.written) m.checked([&] { m.f->sync(); });
  } catch (...) {
    try {
      m.f->close();
    } catch (...) {
    }
    m.f.reset();
    throw;
  }
  auto f = std::move(m.f);
  m.checked([&] { f->close(); });
}

}  // namespace storage
