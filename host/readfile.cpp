/*
 * Reads a whole file into memory under a byte limit and reports every refusal or system error as
 * ReadError. The type and size checks use the open descriptor, not the path, so the file checked
 * is the one read even if the path is replaced meanwhile.
 */
#include "host/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace host {

namespace {

// Closes the descriptor on every way out, including the throws; a copy would close it twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void fail(int error) {
  throw ReadError(std::strerror(error));
}

[[noreturn]] void tooLarge(std::size_t maxBytes) {
  throw ReadError("It is larger than " + std::to_string(maxBytes / 1024) + " KiB.");
}

}  // namespace

std::string readRegularFile(const std::filesystem::path &p, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail(errno);
  const Descriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno);
  if (S_ISDIR(st.st_mode)) fail(EISDIR);
  if (!S_ISREG(st.st_mode)) throw ReadError("It is not a regular file.");
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) tooLarge(maxBytes);

  // The file may grow while it is read: one byte past the bound tells.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  // Reads until read() returns 0, since one call may deliver less than asked. A 100-byte file gets
  // a 101-byte buffer; if it has grown to fill that, the buffer doubles to 202, capped at maxBytes
  // + 1.
  for (;;) {
    if (have == bytes.size()) {
      if (have > maxBytes) tooLarge(maxBytes);
      bytes.resize(std::min(have * 2, maxBytes + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(errno);
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have > maxBytes) tooLarge(maxBytes);
  // Drops the unused zero bytes at the end.
  bytes.resize(have);
  return bytes;
}

}  // namespace host
