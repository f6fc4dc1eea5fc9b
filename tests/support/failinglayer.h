#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/recordfile.h"

namespace testsupport {

// The kinds of file operation that can be made to fail; Any counts every one of them. Opening a folder
// and locking it are both Lock, as is opening a file for its lock; flushing a folder is Sync.
enum class Op { Open, Read, Write, Sync, Close, Rename, Remove, Lock, Truncate, Chmod, Any };

// A file layer over another (by default the one in place when it is made) that fails chosen operations with a
// chosen errno, as a full disk (ENOSPC), a bad disk (EIO) or a refused access (EACCES) would.
class FailingLayer : public storage::FileLayer {
 public:
  explicit FailingLayer(storage::FileLayer &inner = storage::fileLayer());

  // The nth operation of that kind from now on (1 = the next one) fails; with `sticky`, every later one too.
  // Several such rules can stand at once.
  void failAt(Op op, int nth, int error, bool sticky = false);
  // The nth operation from now on, which must be a write, writes the first half of its bytes and then
  // fails, as a write to a disk that fills up part-way does.
  void shortWriteAt(int nth, int error);
  // Every operation of that kind on a file of that name (in any folder) fails, for as long as the rule
  // stands; it counts as the other operations do.
  void failEach(Op op, const std::string &fileName, int error);
  void clear();  // removes every rule
  // Files cannot be mapped, as on a file system without mmap: the storage layer reads them instead.
  void refuseMaps() { refuseMaps_ = true; }
  bool mapsRefused() const { return refuseMaps_; }

  int calls(Op op) const;  // operations of that kind seen so far, failed ones included
  const std::vector<Op> &log() const { return log_; }  // every operation so far, in order
  int failures() const { return failures_; }
  int failures(Op op) const;  // failed operations of that kind

  // The first operation that failed: its kind, the action as the error states it ("cannot write"), the
  // file it concerned (for a rename, the new name) and its number.
  struct Failure {
    Op op;
    std::string action;
    std::filesystem::path path;
    int n;  // its number among all operations
  };
  const std::optional<Failure> &firstFailure() const { return first_; }

  // Called before every operation with its kind and its number among all operations (from 1); a crash test
  // ends the process here.
  void beforeEach(std::function<void(Op, int)> fn) { beforeEach_ = std::move(fn); }

  std::unique_ptr<File> open(const std::filesystem::path &p, Mode mode) override;
  std::unique_ptr<Directory> openDirectory(const std::filesystem::path &p) override;
  std::unique_ptr<Directory> openLockFile(const std::filesystem::path &p, bool forWriting) override;
  void rename(const std::filesystem::path &from, const std::filesystem::path &to) override;
  void remove(const std::filesystem::path &p) override;
  // Counts as a rename.
  void exchange(const std::filesystem::path &a, const std::filesystem::path &b) override;

  // Counts one operation and throws std::system_error when it is due to fail; for a short write, calls
  // `half` first.
  void check(Op op, const char *action, const std::filesystem::path &path = {},
             const std::function<void()> &half = {});

 private:
  storage::FileLayer &inner_;
  std::array<int, static_cast<std::size_t>(Op::Any) + 1> calls_{};
  std::vector<Op> log_;
  struct Rule {
    Op op;
    int due;  // the count of op at which failing starts
    int error;
    bool sticky;
    bool half = false;
  };
  std::vector<Rule> rules_;
  struct FileRule {
    Op op;
    std::string fileName;
    int error;
  };
  std::vector<FileRule> fileRules_;
  int failures_ = 0;
  std::array<int, static_cast<std::size_t>(Op::Any) + 1> failed_{};
  std::optional<Failure> first_;
  std::function<void(Op, int)> beforeEach_;
  bool refuseMaps_ = false;
};

// Puts a file layer in place for the scope and restores the one before.
class LayerScope {
 public:
  explicit LayerScope(storage::FileLayer &layer);
  ~LayerScope();
  LayerScope(const LayerScope &) = delete;
  LayerScope &operator=(const LayerScope &) = delete;

 private:
  storage::FileLayer *previous_;
};

// Runs `work` in a child process whose file operations go through a FailingLayer, and which is killed
// (SIGKILL) before the first operation for which `kill(op, n)` (its kind, its number from 1) is true; the
// child ends with status 0 when it comes through, 3 when `work` throws. Returns the wait status.
int runKilled(const std::function<void()> &work, const std::function<bool(Op, int)> &kill);

}  // namespace testsupport
