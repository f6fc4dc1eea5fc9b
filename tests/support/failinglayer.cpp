/*
 * Puts a counting and failing step in front of another file layer. Most operations on the layer,
 * and on the files and directories it hands out, first go through check(), which numbers the
 * operation, compares it with the rules in force and throws when one is due. The inner layer is
 * called after that, so a failure other than a short write or a close never reaches it. Files and
 * directories share the counts of the layer that opened them through a reference, so that layer
 * has to outlive them. runKilled() uses the same numbering to end a child process at a chosen
 * point.
 */
#include "tests/support/failinglayer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace testsupport {

namespace {

class FailingFile final : public storage::FileLayer::File {
 public:
  FailingFile(FailingLayer &layer, std::unique_ptr<File> inner, std::filesystem::path path)
      : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}

  // Neither this nor permissions() goes through check(), so such calls take no number and cannot
  // be made to fail.
  std::uint64_t size() override { return inner_->size(); }
  std::size_t read(std::uint64_t off, char *buf, std::size_t n) override {
    layer_.check(Op::Read, "cannot read", path_);
    return inner_->read(off, buf, n);
  }
  // Counts as a Read even when maps are refused, so a caller that gets nullptr and then calls
  // read() uses up two numbers.
  const char *map(std::uint64_t off, std::size_t n) override {
    layer_.check(Op::Read, "cannot read", path_);
    return layer_.mapsRefused() ? nullptr : inner_->map(off, n);
  }
  void write(std::uint64_t off, const char *buf, std::size_t n) override {
    // The lambda runs only when a short write is due: of 7 bytes, 3 then reach the inner layer
    // before the error. It calls inner_ directly, so the half takes no number of its own.
    layer_.check(Op::Write, "cannot write", path_, [&] { inner_->write(off, buf, n / 2); });
    inner_->write(off, buf, n);
  }
  void truncate(std::uint64_t size) override {
    layer_.check(Op::Truncate, "cannot truncate", path_);
    inner_->truncate(size);
  }
  unsigned permissions() override { return inner_->permissions(); }
  void setPermissions(unsigned bits) override {
    layer_.check(Op::Chmod, "cannot set the mode", path_);
    inner_->setPermissions(bits);
  }
  void sync() override {
    layer_.check(Op::Sync, "cannot flush to disk", path_);
    inner_->sync();
  }
  void close() override {
    // The descriptor goes either way, as with a real close that reports an error.
    try {
      layer_.check(Op::Close, "cannot close", path_);
    } catch (...) {
      inner_->close();
      throw;
    }
    inner_->close();
  }

 private:
  FailingLayer &layer_;
  std::unique_ptr<File> inner_;
  std::filesystem::path path_;
};

class FailingDirectory final : public storage::FileLayer::Directory {
 public:
  FailingDirectory(FailingLayer &layer, std::unique_ptr<Directory> inner, std::filesystem::path path)
      : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}

  // Opening the folder has already counted as one Lock, so failAt(Op::Lock, 2, ...) set just
  // before the opening lets that through and fails the first tryLock().
  bool tryLock(bool exclusive) override {
    layer_.check(Op::Lock, "cannot lock", path_);
    return inner_->tryLock(exclusive);
  }
  void sync() override {
    layer_.check(Op::Sync, "cannot flush to disk", path_);
    inner_->sync();
  }

 private:
  FailingLayer &layer_;
  std::unique_ptr<Directory> inner_;
  std::filesystem::path path_;
};

}  // namespace

FailingLayer::FailingLayer(storage::FileLayer &inner) : inner_(inner) {}

// Turns the relative nth into an absolute count: with 4 writes seen, nth = 1 gives due = 5, the
// next write.
void FailingLayer::failAt(Op op, int nth, int error, bool sticky) {
  rules_.push_back({op, calls(op) + nth, error, sticky});
}

void FailingLayer::shortWriteAt(int nth, int error) {
  rules_.push_back({Op::Any, calls(Op::Any) + nth, error, false, true});
}

void FailingLayer::failEach(Op op, const std::string &fileName, int error) {
  fileRules_.push_back({op, fileName, error});
}

// The counts, the log, the first failure and the refusal of maps all stay, so numbering simply
// goes on.
void FailingLayer::clear() {
  rules_.clear();
  fileRules_.clear();
}

int FailingLayer::calls(Op op) const {
  return calls_[static_cast<std::size_t>(op)];
}

int FailingLayer::failures(Op op) const {
  return failed_[static_cast<std::size_t>(op)];
}

void FailingLayer::check(Op op, const char *action, const std::filesystem::path &path,
                         const std::function<void()> &half) {
  // Runs before the counters move, hence the + 1; a process killed here has not begun the
  // operation.
  if (beforeEach_) beforeEach_(op, calls(Op::Any) + 1);
  ++calls_[static_cast<std::size_t>(op)];
  ++calls_[static_cast<std::size_t>(Op::Any)];
  log_.push_back(op);
  // File rules come before numbered ones, so their errno wins when both apply. The count has
  // already gone up, so a one-time numbered rule due at this operation will not fire later.
  for (const FileRule &rule : fileRules_) {
    if (rule.op != op || path.filename() != rule.fileName) continue;
    ++failures_;
    ++failed_[static_cast<std::size_t>(op)];
    if (!first_) first_ = Failure{op, action, path, calls(Op::Any)};
    throw std::system_error(rule.error, std::generic_category(), action);
  }
  for (const Rule &rule : rules_) {
    // Without this test a Write rule with due = 3 would also fire at a read that follows the third
    // write, since the write count still stands at 3.
    if (rule.op != Op::Any && rule.op != op) continue;
    const int seen = calls(rule.op);
    if (seen == rule.due || (rule.sticky && seen > rule.due)) {
      ++failures_;
      ++failed_[static_cast<std::size_t>(op)];
      if (!first_) first_ = Failure{op, action, path, calls(Op::Any)};
      if (rule.half) {
        if (!half) throw std::logic_error("a short write is due at an operation that is not a write");
        half();
      }
      throw std::system_error(rule.error, std::generic_category(), action);
    }
  }
}

std::unique_ptr<storage::FileLayer::File> FailingLayer::open(const std::filesystem::path &p, Mode mode) {
  check(Op::Open, "cannot open", p);
  return std::make_unique<FailingFile>(*this, inner_.open(p, mode), p);
}

std::unique_ptr<storage::FileLayer::Directory> FailingLayer::openDirectory(const std::filesystem::path &p) {
  check(Op::Lock, "cannot open", p);
  return std::make_unique<FailingDirectory>(*this, inner_.openDirectory(p), p);
}

std::unique_ptr<storage::FileLayer::Directory> FailingLayer::openLockFile(const std::filesystem::path &p,
                                                                          bool forWriting) {
  check(Op::Lock, "cannot open", p);
  return std::make_unique<FailingDirectory>(*this, inner_.openLockFile(p, forWriting), p);
}

void FailingLayer::rename(const std::filesystem::path &from, const std::filesystem::path &to) {
  // The new name is the one that failEach() rules are matched against.
  check(Op::Rename, "cannot rename", to);
  inner_.rename(from, to);
}

void FailingLayer::exchange(const std::filesystem::path &a, const std::filesystem::path &b) {
  check(Op::Rename, "cannot exchange", b);
  inner_.exchange(a, b);
}

void FailingLayer::remove(const std::filesystem::path &p) {
  check(Op::Remove, "cannot remove", p);
  inner_.remove(p);
}

int runKilled(const std::function<void()> &work, const std::function<bool(Op, int)> &kill) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Made in the child, so it wraps the layer in place at the fork and its numbers start from 1.
    static FailingLayer layer;  // the child never returns
    layer.beforeEach([&kill](Op op, int n) {
      if (kill(op, n)) ::raise(SIGKILL);
    });
    storage::setFileLayer(&layer);
    // The code goes to _exit(), which skips exit handlers and does not flush stdio buffers
    // inherited from the parent, whose text could otherwise appear twice.
    int code = 0;
    try {
      work();
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // This is the raw status: WIFSIGNALED and WTERMSIG tell a kill, WIFEXITED and WEXITSTATUS an
  // ordinary end.
  return status;
}

LayerScope::LayerScope(storage::FileLayer &layer) : previous_(&storage::fileLayer()) {
  storage::setFileLayer(&layer);
}

LayerScope::~LayerScope() {
  storage::setFileLayer(previous_);
}

}  // namespace testsupport
