#include "storage/ingredientfile.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recordblock.h"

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

// The new file beside a link's target is "<target>.<host>-<pid>-<n>.new": the host and the process that
// write it, so that a file left by a process that was killed can be told from one still being written,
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

// Removes the new files beside `target` that a rebuild on this host left when it was killed: those whose
// process no longer runs. The files of other hosts and of running processes are kept. Called under the
// ingredient file's lock; a file that cannot be removed is left for a later rebuild.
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

// A new, empty file beside `target`, under a name that nothing had there.
fs::path createBeside(const DataFile &ingredients, const fs::path &target) {
  const std::string prefix = newFilePrefix(target);
  for (int n = 0;; ++n) {
    fs::path fresh =
        target.parent_path() / (prefix + std::to_string(::getpid()) + "-" + std::to_string(n) + ".new");
    std::unique_ptr<FileLayer::File> f;
    try {
      f = fileLayer().open(fresh, FileLayer::Mode::CreateNew);
    } catch (const std::system_error &e) {
      if (e.code() == std::errc::file_exists && n < 99) continue;
      throw StorageError(ingredients.name, e.what());
    }
    try {
      f->close();
    } catch (const std::system_error &e) {
      try {
        fileLayer().remove(fresh);
      } catch (...) {
      }
      throw StorageError(ingredients.name, e.what());
    }
    return fresh;
  }
}

}  // namespace

void scanIngredients(const DataFile &file,
                     const std::function<bool(std::uint32_t, const IngredientRecord &)> &visit) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  eachRecord<IngredientRecord>(f, visit);
  f.close();
}

bool findIngredient(const DataFile &file, std::string_view name) {
  const DataLock lock(file, LockMode::Shared);
  RecordFile f(file, IngredientRecord::kSize);
  IngredientRecord record;
  const bool found = findByName(f, TextKey(name), &record) != 0;
  f.close();
  return found;
}

std::uint32_t appendIngredient(const DataFile &file, const IngredientRecord &record) {
  return appendRecord(file, record);
}

// The new file is written beside the file it replaces: the scratch file in the data folder, or, for an
// ingredient file that is a link to a file elsewhere, a fresh file beside the link's target, so that the
// rename keeps the link. It gets the old file's mode, and the folder is flushed after the rename.
void deleteIngredient(const DataFile &ingredients, const DataFile &scratch, std::uint32_t d) {
  if (ingredients.readOnly || scratch.readOnly)
    throw std::logic_error(ingredients.name + ": opened for reading only");
  const DataLock lock(ingredients, LockMode::Exclusive);
  const DataLock scratchLock(scratch, LockMode::Exclusive);  // the same folder: joins the lock
  const fs::path target = spelledOnDisk(ingredients);
  const fs::path scratchDir = scratch.host.parent_path();
  // Left over by an earlier rebuild that was cut short, in whatever letter case.
  for (const std::string &old : spellingsNoCase(scratchDir, scratch.host.filename().native()))
    checked(scratch.name, [&] { fileLayer().remove(scratchDir / old); });

  std::error_code ec;
  fs::path replaced = target;  // the file the rename replaces
  DataFile written{scratch.name, scratch.host};
  if (fs::is_symlink(target, ec)) {
    replaced = fs::canonical(target, ec);
    if (ec) throw StorageError(ingredients.name, "cannot open: " + ec.message());
    removeAbandoned(replaced);
    written = DataFile{ingredients.name, createBeside(ingredients, replaced)};
  }
  try {
    {
      RecordFile from(ingredients, IngredientRecord::kSize);
      RecordFile to(written, IngredientRecord::kSize, true);
      const std::size_t len = IngredientRecord::kSize;
      RecordBlock<IngredientRecord> block(from.blockRecords());
      char *bytes = block.bytes();
      std::uint32_t kept = 0;
      for (std::uint32_t first = 1; first <= from.count();) {
        std::uint32_t got = from.readRecords(first, from.blockRecords(), bytes);
        const std::uint32_t n = got;
        if (d >= first && d - first < got) {
          const std::size_t at = std::size_t{d - first} * len;
          std::memmove(bytes + at, bytes + at + len, (got - 1 - (d - first)) * len);
          --got;
        }
        to.writeRecords(kept + 1, got, bytes);
        kept += got;
        first += n;
      }
      to.setPermissions(from.permissions());
      to.close();
      from.close();
    }
    // One step: the ingredient file is replaced, never missing.
    checked(ingredients.name, [&] { fileLayer().rename(written.host, replaced); });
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
    throw mayHoldChange(StorageError(ingredients.name, e.what()));
  }
}

}  // namespace storage
