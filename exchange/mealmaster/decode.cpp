// A line's bytes to characters, in each encoding the reader takes.

#include "exchange/mealmaster/read.h"
#include "exchange/mealmaster/text.h"

namespace exchange::mealmaster {

using namespace text;

namespace {

// Bytes to characters, in blocks of 16, which the compiler does a block at a time.
void widen(const char *__restrict in, std::size_t n, char32_t *__restrict out) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16)
    for (std::size_t j = 0; j < 16; ++j) out[k + j] = static_cast<unsigned char>(in[k + j]);
  for (; k < n; ++k) out[k] = static_cast<unsigned char>(in[k]);
}

}  // namespace

Marks decode(Encoding encoding, std::string_view raw, bool firstLine, std::u32string &line) {
  Marks marks;
  line.clear();
  line.reserve(raw.size());
  const auto put = [&](char32_t c) {
    if (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0))
      line.push_back(c);
    else if (c == '\t')
      line.append(line.size() < maxLineBytes ? 8 - line.size() % 8 : 1, U' ');
    else if (c == 0x14)
      line.push_back(kParagraph), marks.paragraph = true;
    else if (c >= 0x80 && c < 0xA0 && encoding == Encoding::Cp1252)  // 0x81, 0x8D, 0x8F, 0x90, 0x9D
      line.push_back(U' '), marks.undefined = true;
    else if (c != 0x1A)
      line.push_back(U' '), marks.control = true;
  };
  // Runs of printable ASCII, the same in every encoding, go in whole.
  const auto run = [&](std::size_t &i) {
    const std::size_t from = i;
    i = printableAsciiEnd(raw, i);
    const std::size_t at = line.size();
    line.resize(at + (i - from));
    widen(raw.data() + from, i - from, line.data() + at);
    return i < raw.size();
  };
  std::size_t i = 0;
  if (encoding == Encoding::Utf8) {
    if (firstLine && raw.starts_with("\xEF\xBB\xBF")) i = 3;  // a byte order mark
    while (run(i)) put(nextUtf8(raw, i));
  } else {
    const auto &table = codePage(encoding);
    while (run(i)) put(table[static_cast<unsigned char>(raw[i++])]);
  }
  return marks;
}

}  // namespace exchange::mealmaster
