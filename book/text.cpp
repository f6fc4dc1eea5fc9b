/*
 * Copies UTF-8 text byte by byte, spelling control characters as \xNN, and words a span of record
 * numbers.
 */
#include "book/text.h"

#include <cstdio>

namespace book {

namespace {

void appendEscape(std::string &out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", code);
  out += buf;
}

}  // namespace

std::string escapeControls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      appendEscape(out, c);
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // The bytes C2 85 become \x85: the lead byte is dropped, and ++i consumes the second so that
      // the next turn does not copy it again.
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

}  // namespace book
