#pragma once

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "storage/recordfile.h"

namespace testsupport {

// flock as Linux gives it on NFS, where it is made of byte-range locks: an exclusive lock needs a descriptor
// open for writing, so a folder (always open for reading only) cannot be locked exclusively.
class NfsLayer final : public storage::FileLayer {
 public:
  std::unique_ptr<File> open(const std::filesystem::path &p, Mode mode) override {
    return real_.open(p, mode);
  }
  std::unique_ptr<Directory> openDirectory(const std::filesystem::path &p) override {
    return std::make_unique<NfsLock>(real_.openDirectory(p), false);
  }
  std::unique_ptr<Directory> openLockFile(const std::filesystem::path &p, bool forWriting) override {
    if (forWriting && refuseWriting) throw std::system_error(EACCES, std::generic_category(), "cannot open");
    return std::make_unique<NfsLock>(real_.openLockFile(p, forWriting), forWriting);
  }
  void rename(const std::filesystem::path &from, const std::filesystem::path &to) override {
    real_.rename(from, to);
  }
  void remove(const std::filesystem::path &p) override { real_.remove(p); }

  bool refuseWriting = false;  // the recipe file cannot be opened for writing

 private:
  class NfsLock final : public Directory {
   public:
    NfsLock(std::unique_ptr<Directory> inner, bool writable)
        : inner_(std::move(inner)), writable_(writable) {}
    bool tryLock(bool exclusive) override {
      if (exclusive && !writable_) throw std::system_error(EBADF, std::generic_category(), "cannot lock");
      return inner_->tryLock(exclusive);
    }
    void sync() override { inner_->sync(); }

   private:
    std::unique_ptr<Directory> inner_;
    bool writable_;
  };
  storage::FileLayer &real_ = storage::fileLayer();
};

}  // namespace testsupport
