#include "storage/lock.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "storage/error.h"

namespace fs = std::filesystem;

namespace storage {

namespace {

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(3);
std::atomic<std::chrono::milliseconds::rep> patienceMs{kPatience.count()};
constexpr char kRecipeFileName[] = "recipe.sfn";

// What each folder was found to need, by file layer and folder.
std::map<std::pair<unsigned, std::string>, bool> &known() {
  static std::map<std::pair<unsigned, std::string>, bool> m;
  return m;
}
std::mutex &knownMutex() {
  static std::mutex m;
  return m;
}

// The folder part of a data file's name as the user gave it: "C:\SAFFREL\RECIPE.SFN" -> "C:\SAFFREL".
std::string directoryName(const std::string &fileName) {
  const std::size_t cut = fileName.find_last_of("\\/");
  if (cut == std::string::npos) {
    if (fileName.size() >= 2 && fileName[1] == ':') return fileName.substr(0, 2);
    return ".";
  }
  if (cut == 0 || (cut == 2 && fileName[1] == ':')) return fileName.substr(0, cut + 1);  // a root
  return fileName.substr(0, cut);
}

// Whether the folder's lock cannot be had here: where flock is made of byte-range locks (NFS), an
// exclusive lock needs a descriptor open for writing, which a folder never has, and fails with EBADF.
// Found out once per folder, file layer (fileLayerGeneration) and process, by one attempt at an exclusive lock (a reader then
// holds what it got as a shared lock); a folder held by another program tells nothing, and is tried again
// the next time. Null: not known yet.
std::optional<bool> knownFileLock(const fs::path &dir) {
  const std::lock_guard<std::mutex> guard(knownMutex());
  const auto it = known().find({fileLayerGeneration(), dir.native()});
  if (it == known().end()) return std::nullopt;
  return it->second;
}

bool needsFileLock(const fs::path &dir, FileLayer::Directory &folder, bool exclusive) {
  if (const std::optional<bool> needs = knownFileLock(dir)) return *needs;
  bool needs = false;
  try {
    if (!folder.tryLock(true)) return false;  // held: the lock loop waits for it
    if (!exclusive) folder.tryLock(false);
  } catch (const std::system_error &e) {
    if (e.code() != std::errc::bad_file_descriptor) throw;
    needs = true;
  }
  const std::lock_guard<std::mutex> guard(knownMutex());
  known()[{fileLayerGeneration(), dir.native()}] = needs;
  return needs;
}

// The lock of the recipe file in the folder, which every program on the folder takes then: found by the
// case rule and opened for writing (created when missing), or for reading only for a shared lock. None
// (unlocked) for a reader that finds no recipe file and for a writer that cannot open it for writing:
// never refusing every write matters more than the lock.
std::unique_ptr<FileLayer::Directory> openRecipeFileLock(const fs::path &dir, bool exclusive) {
  fs::path recipes = dir / kRecipeFileName;
  try {
    recipes = dir / matchNoCase(dir, kRecipeFileName);
  } catch (const CaseConflict &) {
    // The file's own operation says which names are in conflict.
  }
  try {
    return fileLayer().openLockFile(recipes, exclusive);
  } catch (const std::system_error &e) {
    if (exclusive || e.code() == std::errc::no_such_file_or_directory) return nullptr;
    throw;
  }
}

}  // namespace

std::chrono::milliseconds setLockPatience(std::chrono::milliseconds patience) {
  return std::chrono::milliseconds(patienceMs.exchange(patience.count()));
}

// One lock of one folder, shared by every DataLock of this thread on it. Another thread's lock is a
// separate open description of the folder, so the two exclude each other as two programs do.
struct DataLock::Held {
  fs::path dir;
  LockMode mode;
  std::unique_ptr<FileLayer::Directory> handle;  // null where the folder could not be opened
  bool withoutLocks = false;
  bool onRecipeFile = false;
};

DataLock::DataLock(const DataFile &file, LockMode mode) {
  const fs::path dir = file.host.parent_path().lexically_normal();
  thread_local std::vector<std::weak_ptr<Held>> held;
  std::erase_if(held, [](const std::weak_ptr<Held> &h) { return h.expired(); });
  for (const auto &weak : held) {
    auto h = weak.lock();
    if (h->dir != dir) continue;
    if (mode == LockMode::Exclusive && h->mode == LockMode::Shared)
      throw std::logic_error(file.name + ": an exclusive lock asked for while only a shared one is held");
    held_ = std::move(h);
    return;
  }

  auto h = std::make_shared<Held>(Held{dir, mode, nullptr, false});
  const std::string name = directoryName(file.name);
  const bool exclusive = mode == LockMode::Exclusive;
  try {
    try {
      h->handle = fileLayer().openDirectory(dir);
    } catch (const std::system_error &e) {
      // A folder that is not there: the file's own operation says so.
      if (e.code() != std::errc::no_such_file_or_directory && e.code() != std::errc::not_a_directory) throw;
    }
    if (h->handle && needsFileLock(dir, *h->handle, exclusive)) {
      h->handle = openRecipeFileLock(dir, exclusive);
      h->onRecipeFile = true;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs.load());
    auto pause = std::chrono::milliseconds(1);
    while (h->handle && !h->handle->tryLock(exclusive)) {
      if (std::chrono::steady_clock::now() >= giveUp) throw StorageError(name, "in use by another program");
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
  } catch (const std::system_error &e) {
    // A file system without locks is used as it is.
    if (e.code() != std::errc::no_lock_available && e.code() != std::errc::operation_not_supported)
      throw StorageError(name, e.what());
    h->withoutLocks = true;
  }
  held.push_back(h);
  held_ = std::move(h);
}

DataLock::~DataLock() = default;

bool DataLock::withoutLocks() const {
  return held_->withoutLocks;
}

bool DataLock::onRecipeFile() const {
  return held_->onRecipeFile;
}

}  // namespace storage
