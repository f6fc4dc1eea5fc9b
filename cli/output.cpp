#include <cstdio>
#include <filesystem>

#include "book/search.h"
#include "cli/context.h"
#include "storage/ansi.h"
#include "storage/error.h"

namespace cli {

namespace {

void appendEscape(std::string &out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", code);
  out += buf;
}

}  // namespace

std::string storedKey(std::string_view ansi) {
  return book::storedKey(ansi);
}

std::string escapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      appendEscape(out, c);
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      appendEscape(out, static_cast<unsigned char>(s[++i]));  // U+0080 to U+009F
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string recordSpan(std::uint32_t first, std::uint32_t last) {
  if (first == last) return "record " + std::to_string(first);
  return "records " + std::to_string(first) + "-" + std::to_string(last);
}

std::string recipeLine(std::uint32_t number, const std::string &type, const std::string &name) {
  return std::to_string(number) + '\t' + escapeControls(storage::trimRight(type)) + '\t' +
         escapeControls(storage::trimRight(name));
}

Progress::Progress(const Context &context, std::string what, std::size_t total)
    : err_(context.errIsTerminal ? &context.err : nullptr), what_(std::move(what)), total_(total) {}

void Progress::step(std::size_t n) {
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
