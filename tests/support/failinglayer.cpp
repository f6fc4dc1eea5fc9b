#include "tests/support/failinglayer.h"

#include <system_error>
#include <utility>

namespace testsupport {

namespace {

class FailingFile final : public storage::FileLayer::File {
 public:
  FailingFile(FailingLayer &layer, std::unique_ptr<File> inner, std::filesystem::path path)
      : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}

  std::uint64_t size() override { return inner_->size(); }
  std::size_t read(std::uint64_t off, char *buf, std::size_t n) override {
    layer_.check(Op::Read, "cannot read", path_);
    return inner_->read(off, buf, n);
  }
  void write(std::uint64_t off, const char *buf, std::size_t n) override {
    layer_.check(Op::Write, "cannot write", path_);
    inner_->write(off, buf, n);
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

}  // namespace

FailingLayer::FailingLayer(storage::FileLayer &inner) : inner_(inner) {}

void FailingLayer::failAt(Op op, int nth, int error, bool sticky) {
  rules_.push_back({op, calls(op) + nth, error, sticky});
}

void FailingLayer::clear() {
  rules_.clear();
}

int FailingLayer::calls(Op op) const {
  return calls_[static_cast<std::size_t>(op)];
}

int FailingLayer::failures(Op op) const {
  return failed_[static_cast<std::size_t>(op)];
}

void FailingLayer::check(Op op, const char *action, const std::filesystem::path &path) {
  if (beforeEach_) beforeEach_(op, calls(Op::Any) + 1);
  ++calls_[static_cast<std::size_t>(op)];
  ++calls_[static_cast<std::size_t>(Op::Any)];
  for (const Rule &rule : rules_) {
    if (rule.op != Op::Any && rule.op != op) continue;
    const int seen = calls(rule.op);
    if (seen == rule.due || (rule.sticky && seen > rule.due)) {
      ++failures_;
      ++failed_[static_cast<std::size_t>(op)];
      if (!first_) first_ = Failure{op, action, path};
      throw std::system_error(rule.error, std::generic_category(), action);
    }
  }
}

std::unique_ptr<storage::FileLayer::File> FailingLayer::open(const std::filesystem::path &p, bool truncate) {
  check(Op::Open, "cannot open", p);
  return std::make_unique<FailingFile>(*this, inner_.open(p, truncate), p);
}

void FailingLayer::rename(const std::filesystem::path &from, const std::filesystem::path &to) {
  check(Op::Rename, "cannot rename", to);
  inner_.rename(from, to);
}

void FailingLayer::remove(const std::filesystem::path &p) {
  check(Op::Remove, "cannot remove", p);
  inner_.remove(p);
}

LayerScope::LayerScope(storage::FileLayer &layer) : previous_(&storage::fileLayer()) {
  storage::setFileLayer(&layer);
}

LayerScope::~LayerScope() {
  storage::setFileLayer(previous_);
}

}  // namespace testsupport
