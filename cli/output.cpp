/*
 * Formats the recipe lines and draws the progress line, which rewrites itself in place on standard
 * error.
 */
#include <filesystem>

#include "cli/context.h"
#include "storage/ansi.h"
#include "storage/error.h"

namespace cli {

std::string recipeLine(std::uint32_t number, const std::string &type, const std::string &name) {
  return std::to_string(number) + '\t' + escapeControls(storage::trimRight(type)) + '\t' +
         escapeControls(storage::trimRight(name));
}

Progress::Progress(const Context &context, std::string what, std::size_t total)
    : err_(context.errIsTerminal ? &context.err : nullptr), what_(std::move(what)), total_(total) {}

void Progress::step(std::size_t n) {
  // With a total of 5000 the line first appears at 1000, with an unknown total at 2000; counts
  // between thousands write nothing.
  if (!err_ || n % 1000 != 0 || (total_ <= kProgressFrom && n < kProgressFrom)) return;
  *err_ << '\r' << what_ << ": " << n;
  if (total_) *err_ << " of " << total_;
  *err_ << std::flush;
  shown_ = true;
}

void Progress::done() {
  if (shown_) *err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace cli
