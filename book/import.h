#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// What differs between the front ends of an import (saffronel-cli import and the windows' Import recipes...):
// how its progress is shown, how it is stopped, and where the lines of its log go. The import runs every
// call on its own thread, the one that reads the inputs and holds the lock.
namespace book {

class ImportListener {
 public:
  virtual ~ImportListener() = default;
  // An input begins to be read; `input` is its name as the log gives it.
  virtual void reading(const std::string &input) { (void)input; }
  // `found` recipes of that input read so far: called for each.
  virtual void found(std::size_t found) { (void)found; }
  // Whether the import is to stop, leaving the book as it was: asked for each recipe read, after the
  // reading and once more under the lock, just before the append.
  virtual bool cancelled() { return false; }
  // The append begins: from here on the import is not stopped. A cancel that came since cancelled() was
  // last asked throws ImportCancelled here, and nothing is written.
  virtual void appending() {}
  // The records the import appended, `first` to `first + count - 1`, still under its lock, right after the
  // append (not called when it appended none, nor for a dry run). Throws nothing.
  virtual void appended(std::uint32_t first, std::uint32_t count) {
    (void)first;
    (void)count;
  }
  // One line of the log, without its newline.
  virtual void logLine(const std::string &line) = 0;
};

// Thrown out of an import that its listener cancelled: no data file was written.
class ImportCancelled : public std::exception {
 public:
  const char *what() const noexcept override { return "the import was cancelled"; }
};

}  // namespace book
