/*
 * Writes an output to a temporary file and renames it to its final name on commit, so a regular
 * file already there stays as it was until then. Bytes gather in a buffer that keeps the first
 * write error, which commit throws as a StorageError. Without a commit the destructor removes the
 * temporary file. An existing name that is not a regular file, such as a device or a link, is
 * written in place.
 */
#include "cli/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "storage/error.h"

namespace cli {

namespace {
constexpr std::size_t kBufferBytes = 256 * 1024;
}

OutputFile::OutputFile(std::string name) : name_(std::move(name)), stream_(&buffer_) {
  struct stat st {};
  const bool exists = ::lstat(name_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // In place; through a link to a regular file the file is emptied first, as a shell's ">" would.
    struct stat target {};
    const bool regular = ::stat(name_.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    buffer_.fd = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (buffer_.fd < 0) fail(errno);
    return;
  }
  // Made in the same folder, since rename cannot move a file to another file system.
  std::string pattern = name_ + ".XXXXXX";
  buffer_.fd = ::mkstemp(pattern.data());
  if (buffer_.fd < 0) fail(errno);
  temporary_ = pattern;
  // The file keeps its permissions; a new one gets what the user's umask leaves of rw-rw-rw-.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    // umask can only be read by setting it, so the old value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(buffer_.fd, mode) != 0) fail(errno);
}

OutputFile::~OutputFile() {
  if (buffer_.fd >= 0) ::close(buffer_.fd);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(int error) {
  throw storage::StorageError(name_, std::strerror(error));
}

void OutputFile::commit() {
  stream_.flush();
  if (buffer_.error) fail(buffer_.error);
  // The data reaches the disk before the rename, so a crash does not leave the name on a
  // half-written file.
  if (!temporary_.empty() && ::fsync(buffer_.fd) != 0) fail(errno);
  // Set to -1 first, so the destructor does not close it again when close fails.
  const int fd = std::exchange(buffer_.fd, -1);
  if (::close(fd) != 0) fail(errno);
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) fail(errno);
  temporary_.clear();
}

bool OutputFile::Buffer::drain(const char *s, std::size_t n) {
  // write may take fewer bytes than asked, so the rest is tried again; an error other than EINTR
  // sticks and stops later writes.
  while (n > 0 && error == 0) {
    const ssize_t w = ::write(fd, s, n);
    if (w < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
  return error == 0;
}

std::streambuf::int_type OutputFile::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : traits_type::eof();
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize OutputFile::Buffer::xsputn(const char *s, std::streamsize n) {
  if (error) return 0;
  pending_.insert(pending_.end(), s, s + n);
  if (pending_.size() >= kBufferBytes && sync() != 0) return 0;
  return n;
}

int OutputFile::Buffer::sync() {
  const bool ok = drain(pending_.data(), pending_.size());
  pending_.clear();
  return ok ? 0 : -1;
}

}  // namespace cli
