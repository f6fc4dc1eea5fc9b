#include "storage/rebuild.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/error.h"

namespace fs = std::filesystem;

namespace storage {

namespace {

fs::path spelledOnDisk(const DataFile &file) {
  try {
    return file.host.parent_path() / matchNoCase(file.host.parent_path(), file.host.filename().native());
  } catch (const CaseConflict &e) {
    throw StorageError(file.name, e.what());
  }
}

// A fresh new file beside the file it replaces is "<target>.<host>-<pid>-<n>.new": the host and the process
// that write it, so that a file left by a process that was killed can be told from one still being written,
// also when the folder is shared between machines.
std::string thisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  std::string host = name;
  std::replace(host.begin(), host.end(), '/', '_');
  return host;
}

std::string newFilePrefix(const fs::path &target) {
  return target.filename().native() + "." + thisHost() + "-";
}

}  // namespace

void removeAbandoned(const fs::path &target) {
  const std::string prefix = newFilePrefix(target);
  const std::string suffix = ".new";
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    // What is between: "<pid>-<n>", both decimal.
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size() - suffix.size();
    pid_t pid = 0;
    unsigned n = 0;
    const auto [dash, pidError] = std::from_chars(first, last, pid);
    if (pidError != std::errc() || pid <= 0 || dash == last || *dash != '-') continue;
    const auto [rest, nError] = std::from_chars(dash + 1, last, n);
    if (nError != std::errc() || rest != last) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running, or not ours to tell
    try {
      fileLayer().remove(it->path());
    } catch (const std::system_error &) {
    }
  }
}

fs::path createBeside(const DataFile &file, const fs::path &target) {
  const std::string prefix = newFilePrefix(target);
  for (int n = 0;; ++n) {
    fs::path fresh =
        target.parent_path() / (prefix + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new");
    std::unique_ptr<FileLayer::File> f;
    try {
      f = fileLayer().open(fresh, FileLayer::Mode::CreateNew);
    } catch (const std::system_error &e) {
      if (e.code() == std::errc::file_exists && n < 99) continue;
      throw StorageError(file.name, e.what());
    }
    try {
      f->close();
    } catch (const std::system_error &e) {
      try {
        fileLayer().remove(fresh);
      } catch (...) {
      }
      throw StorageError(file.name, e.what());
    }
    return fresh;
  }
}

bool isNewFileOf(const fs::path &target, const std::string &name) {
  const std::string prefix = target.filename().native() + ".";
  return name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".new");
}

namespace {

// Writes the records of `from` to `to` in blocks, without those numbered in `left`.
void copyWithout(RecordFile &from, std::size_t len, const std::vector<std::uint32_t> &left, RecordFile &to) {
  std::vector<char> block(std::size_t{from.blockRecords()} * len);
  auto skip = left.begin();
  for (std::uint32_t first = 1; first <= from.count();) {
    const std::uint32_t got = from.readRecords(first, from.blockRecords(), block.data());
    // The runs of records between those left out, written as they are.
    std::uint32_t run = first;
    const auto flush = [&](std::uint32_t end) {
      if (end > run)
        to.writeRecords(to.count() + 1, end - run, block.data() + std::size_t{run - first} * len);
    };
    for (; skip != left.end() && *skip < first + got; ++skip) {
      if (*skip < run) continue;
      flush(*skip);
      run = *skip + 1;
    }
    flush(first + got);
    first += got;
  }
}

}  // namespace

void rebuildWithout(const DataFile &file, std::size_t recordLength, const std::vector<std::uint32_t> &left,
                    const DataFile *scratch, const std::function<void()> &beforeRename) {
  if (file.readOnly) throw std::logic_error(file.name + ": opened for reading only");
  const fs::path target = spelledOnDisk(file);
  std::error_code ec;
  fs::path replaced = target;  // the file the rename replaces
  DataFile written;
  if (fs::is_symlink(target, ec)) {
    replaced = fs::canonical(target, ec);
    if (ec) throw StorageError(file.name, "cannot open: " + ec.message());
  }
  if (scratch && replaced == target) {
    written = {scratch->name, scratch->host};
  } else {
    removeAbandoned(replaced);
    written = {file.name, createBeside(file, replaced)};
  }
  try {
    {
      RecordFile from(file, recordLength);
      RecordFile to(written, recordLength, true);
      copyWithout(from, recordLength, left, to);
      to.setPermissions(from.permissions());
      to.close();
      from.close();
    }
    if (beforeRename) beforeRename();
    // One step: the file is replaced, never missing.
    checked(file.name, [&] { fileLayer().rename(written.host, replaced); });
  } catch (...) {
    try {
      fileLayer().remove(written.host);
    } catch (...) {
    }
    throw;
  }
  // Until the folder is on the disk, a power cut can bring the old file back.
  try {
    fileLayer().openDirectory(replaced.parent_path())->sync();
  } catch (const std::system_error &e) {
    throw mayHoldChange(StorageError(file.name, e.what()));
  }
}

}  // namespace storage
