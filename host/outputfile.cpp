#include "host/outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "host/hostpaths.h"
#include "storage/ansi.h"
#include "storage/error.h"

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;

std::atomic<OutputFile::AccessCheck> accessCheck{nullptr};

// The names that a chain of links starting at `name` passes through, the name itself first and the name
// where the chain ends (which may not exist) last.
std::vector<fs::path> linkChain(fs::path name) {
  std::vector<fs::path> chain{name};
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(name, ec); ++hops) {
    const fs::path to = fs::read_symlink(name, ec);
    if (ec) break;
    name = (to.is_absolute() ? to : name.parent_path() / to).lexically_normal();
    chain.push_back(name);
  }
  return chain;
}

// Whether a link leads through /proc, as /dev/stdout and /dev/fd/N do: such a name stands for a descriptor
// of this process and is written in place.
bool leadsToDescriptor(const fs::path &name) {
  for (const fs::path &hop : linkChain(name))
    if (hop.string().starts_with("/proc/")) return true;
  return false;
}

}  // namespace

void OutputFile::setAccessCheck(AccessCheck check) {
  accessCheck.store(check);
}

OutputFile::OutputFile(std::string name) : name_(std::move(name)), target_(name_), stream_(&buffer_) {
  struct stat st {};
  const bool exists = ::lstat(name_.c_str(), &st) == 0;
  bool inPlace = exists && !S_ISREG(st.st_mode);
  if (exists && S_ISLNK(st.st_mode)) {
    if (::stat(name_.c_str(), &st) != 0) {
      if (errno != ENOENT) fail("cannot write", errno);
      throw storage::StorageError(name_, "cannot write: a link to a file that does not exist");
    }
    inPlace = !S_ISREG(st.st_mode) || leadsToDescriptor(name_);
    std::error_code ec;
    if (!inPlace) target_ = fs::canonical(name_, ec).string();
    if (ec) fail("cannot write", ec.value());
  }
  if (inPlace) {
    // A regular file behind /dev/stdout is emptied first, as a shell's ">" would.
    buffer_.fd = ::open(name_.c_str(), O_WRONLY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_TRUNC : 0));
    if (buffer_.fd < 0) fail("cannot write", errno);
    return;
  }
  // The rename would replace a file whose permissions refuse the user.
  const AccessCheck check = accessCheck.load();
  if (exists && (check ? check(target_.c_str(), W_OK) : ::access(target_.c_str(), W_OK)) != 0)
    fail("cannot write", errno);
  std::string pattern = target_ + ".XXXXXX";
  buffer_.fd = ::mkstemp(pattern.data());  // a fresh name, O_EXCL
  if (buffer_.fd < 0) fail("cannot write", errno);
  temporary_ = pattern;
  // The file keeps its permissions; a new one gets what the user's umask leaves of rw-rw-rw-.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(buffer_.fd, mode) != 0) fail("cannot write", errno);
}

OutputFile::~OutputFile() {
  if (buffer_.fd >= 0) ::close(buffer_.fd);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void OutputFile::fail(const char *action, int error) {
  throw storage::StorageError(name_, std::string(action) + ": " + std::strerror(error));
}

void OutputFile::commit() {
  stream_.flush();
  if (buffer_.error) fail("cannot write", buffer_.error);
  if (!temporary_.empty() && ::fsync(buffer_.fd) != 0) fail("cannot flush to disk", errno);
  const int fd = std::exchange(buffer_.fd, -1);
  if (::close(fd) != 0) fail("cannot write", errno);
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot rename", errno);
  temporary_.clear();
}

bool OutputFile::Buffer::drain(const char *s, std::size_t n) {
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
  const auto bytes = static_cast<std::size_t>(n);
  if (pending_.size() + bytes >= kBufferBytes && !pending_.empty() && sync() != 0) return 0;
  if (bytes >= kBufferBytes) return drain(s, bytes) ? n : 0;  // large enough to write without a copy
  pending_.insert(pending_.end(), s, s + n);
  return n;
}

int OutputFile::Buffer::sync() {
  const bool ok = drain(pending_.data(), pending_.size());
  pending_.clear();
  return ok ? 0 : -1;
}

namespace {

// The files of the data directory that the program keeps, now or with whole recipes.
constexpr const char *kKept[] = {host::kRecipeFile, host::kIngredientFile, host::kScratchFile,
                                 host::kHelpFile,   "recipe.db",           "recipe.db-journal"};

std::optional<struct stat> statOf(const fs::path &p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

fs::path folderOf(const fs::path &p) {
  return p.has_parent_path() ? p.parent_path() : fs::path(".");
}

bool sameFolder(const fs::path &a, const fs::path &b) {
  const std::optional<struct stat> x = statOf(a), y = statOf(b);
  if (x && y) return sameFile(*x, *y);
  std::error_code ec;
  return !x && !y &&
         fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

// The kept file that a name in the data directory stands for, by the lookup without regard to case.
const char *keptName(const fs::path &name) {
  for (const char *kept : kKept)
    if (storage::equalNoCase(name.filename().native(), kept)) return kept;
  return nullptr;
}

// A path made absolute and without "." and "..", and without a trailing "/".
fs::path plain(const fs::path &p) {
  std::error_code ec;
  fs::path out = fs::absolute(p, ec).lexically_normal();
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// The output, or a folder on its way, names the data folder or one of the folders above it in another
// letter case, which the program's lookup would take for it: a new folder or file "Saffrel" beside
// "SAFFREL" makes every later command refuse the data folder.
void refuseDataFolderTwins(const std::string &output, const fs::path &dataDir,
                           const std::function<void(const std::string &)> &refuse) {
  std::vector<fs::path> folders;  // the data folder and those above it
  for (fs::path p = plain(dataDir); p.has_relative_path(); p = p.parent_path()) folders.push_back(p);
  const fs::path out = plain(output);
  fs::path q;
  for (const fs::path &part : out) {
    q /= part;
    if (!q.has_relative_path()) continue;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const fs::path &p = folders[i];
      if (!storage::equalNoCase(q.filename().native(), p.filename().native()) ||
          !sameFolder(folderOf(q), folderOf(p)))
        continue;
      const std::optional<struct stat> a = statOf(q), b = statOf(p);
      // The folders themselves are the writers' to refuse, or to go through.
      if (a && b && sameFile(*a, *b)) continue;
      refuse((i == 0 ? "the data folder " : "the folder above the data folder ") + p.string() +
             " in another letter case");
    }
  }
}

}  // namespace

void refuseKeptOrInput(const std::string &option, const std::string &output, const fs::path &dataDir,
                       const std::vector<std::string> &inputs) {
  const auto refuse = [&](const std::string &what) {
    throw storage::StorageError(output, option + " names " + what + "; nothing was written");
  };
  refuseDataFolderTwins(output, dataDir, refuse);
  // The name as given, and every name its links lead through (a link that leads nowhere yet names a place).
  for (const fs::path &place : linkChain(output))
    if (const char *kept = keptName(place); kept && sameFolder(folderOf(place), dataDir))
      refuse(std::string("the data file ") + kept);

  const std::optional<struct stat> out = statOf(output);
  if (!out) return;
  for (const char *kept : kKept)
    for (const std::string &spelling : storage::spellingsNoCase(dataDir, kept))
      if (const std::optional<struct stat> st = statOf(dataDir / spelling); st && sameFile(*st, *out))
        refuse(std::string("the data file ") + kept);
  for (const std::string &input : inputs)
    if (const std::optional<struct stat> st = statOf(input);
        st && S_ISREG(st->st_mode) && sameFile(*st, *out))
      refuse("the input " + input);
}

}  // namespace host
