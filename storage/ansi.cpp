#include "storage/ansi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "storage/error.h"

namespace storage {

namespace {

// 0x80-0x9F; the unassigned bytes stand for the C1 control of the same value.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t decodeByte(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
}

std::optional<unsigned char> encodeChar(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

constexpr std::array<unsigned char, 256> makeUpper() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 0x20);
  t[0x9A] = 0x8A;  // š
  t[0x9C] = 0x8C;  // œ
  t[0x9E] = 0x8E;  // ž
  t[0xFF] = 0x9F;  // ÿ
  return t;
}

constexpr std::array<unsigned char, 256> kUpper = makeUpper();

constexpr char32_t kMalformed = 0xFFFD;

// Decodes one UTF-8 sequence at s[i], advancing i; nullopt for a malformed sequence (i then skips one byte).
std::optional<char32_t> nextChar(std::string_view s, std::size_t &i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  if (s.size() - i < len) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += len;
  return c;
}

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Program text folded by the comparison rule, as code points. Characters outside the code page stay as
// they are (they can only equal themselves); malformed bytes become values no character has.
std::vector<char32_t> fold(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t at = i;
    const auto c = nextChar(utf8, i);
    if (!c) {
      out.push_back(0x110000 + static_cast<unsigned char>(utf8[at]));
    } else if (const auto b = encodeChar(*c)) {
      out.push_back(decodeByte(kUpper[*b]));
    } else {
      out.push_back(*c);
    }
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

}  // namespace

std::size_t asciiRun(std::string_view s) {
  std::size_t n = 0;
  // Eight bytes at a time: most text is ASCII.
  for (std::uint64_t w; n + 8 <= s.size(); n += 8) {
    std::memcpy(&w, s.data() + n, 8);
    if (w & 0x8080808080808080) break;
  }
  while (n < s.size() && static_cast<unsigned char>(s[n]) < 0x80) ++n;
  return n;
}

std::string fromAnsi(std::string_view bytes) {
  if (asciiRun(bytes) == bytes.size()) return std::string(bytes);  // the most of any text
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = asciiRun(bytes);
    out.append(bytes.data(), n);
    if (n == bytes.size()) break;
    appendUtf8(out, decodeByte(static_cast<unsigned char>(bytes[n])));
    bytes.remove_prefix(n + 1);
  }
  return out;
}

bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (!nextChar(s, i)) return false;
  return true;
}

std::string toAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::size_t n = asciiRun(utf8.substr(i))) {
      out.append(utf8.data() + i, n);
      i += n;
      continue;
    }
    const auto c = nextChar(utf8, i);
    if (!c) throw UnmappableText(kMalformed);
    const auto b = encodeChar(*c);
    if (!b) throw UnmappableText(*c);
    out += static_cast<char>(*b);
  }
  return out;
}

unsigned char ansiUpper(unsigned char c) {
  return kUpper[c];
}

std::string codePointName(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::ranges::equal(a, b, {}, upper, upper);
}

std::string_view trimRight(std::string_view s) {
  std::size_t n = s.size();
  // Eight bytes at a time: a field is mostly padding. In the first word that is not all blanks, the blanks
  // after its last other byte are counted at once.
  for (std::uint64_t w; n >= 8; n -= 8) {
    std::memcpy(&w, s.data() + n - 8, 8);
    if (const std::uint64_t other = w ^ 0x2020202020202020) {
      const int blankBits =
          std::endian::native == std::endian::little ? std::countl_zero(other) : std::countr_zero(other);
      return s.substr(0, n - static_cast<std::size_t>(blankBits / 8));
    }
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

bool sameText(std::string_view a, std::string_view b) {
  return fold(a) == fold(b);
}

TextKey::TextKey(std::string_view utf8) : mappable_(true) {
  try {
    key_ = toAnsi(trimRight(utf8));
  } catch (const UnmappableText &) {
    mappable_ = false;
    return;
  }
  for (char &c : key_) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
  first_[0] = first_[1] = key_.empty() ? ' ' : static_cast<unsigned char>(key_[0]);
  for (int b = 0; b < 256; ++b)
    if (kUpper[b] == first_[0] && b != first_[0]) first_[1] = static_cast<unsigned char>(b);
}

bool TextKey::matches(std::string_view storedAnsi) const {
  const std::size_t n = key_.size();
  if (!mappable_ || storedAnsi.size() < n) return false;
  const auto *s = reinterpret_cast<const unsigned char *>(storedAnsi.data());
  const auto *k = reinterpret_cast<const unsigned char *>(key_.data());
  for (std::size_t i = 0; i < n; ++i)
    if (kUpper[s[i]] != k[i]) return false;
  for (std::size_t i = n; i < storedAnsi.size(); ++i)
    if (s[i] != ' ') return false;
  return true;
}

std::size_t TextKey::findIn(const char *fields, std::size_t count, std::size_t stride,
                            std::size_t width) const {
  if (!mappable_ || width < key_.size()) return count;
  // Eight fields at a time: their first bytes go into one word, which is tested for a byte that can start
  // a match (the letter in either case; the mask may let a few other bytes through, which the full
  // comparison then rejects). Only such a group is compared field by field.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const unsigned mask = first_[0] ^ first_[1];
  const std::uint64_t masks = kOnes * mask, wanted = kOnes * (first_[0] | mask);
  const auto *p = reinterpret_cast<const unsigned char *>(fields);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const unsigned char *q = p + i * stride;
    const auto at = [&](int k) { return std::uint64_t{q[k * stride]} << (8 * k); };
    // Combined as a tree, not a chain, so the loads and shifts overlap.
    const std::uint64_t word = ((at(0) | at(1)) | (at(2) | at(3))) | ((at(4) | at(5)) | (at(6) | at(7)));
    const std::uint64_t v = (word | masks) ^ wanted;  // a zero byte where a match can start
    if (((v - kOnes) & ~v & (kOnes << 7)) == 0) continue;
    for (int k = 0; k < 8; ++k)
      if (matches({fields + (i + k) * stride, width})) return i + k;
  }
  for (; i < count; ++i)
    if (matches({fields + i * stride, width})) return i;
  return count;
}

}  // namespace storage
