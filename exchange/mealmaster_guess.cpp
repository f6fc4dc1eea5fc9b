// The encoding `auto` takes for a MealMaster file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "exchange/mealmaster.h"
#include "exchange/mealmaster_text.h"

namespace exchange::mealmaster {

using namespace text;

namespace {

// Characters recipes hold: Latin letters, degree sign, fractions, quotes and dashes.
bool isRecipeChar(char32_t c) {
  // U+00D7 and U+00F7 are the multiplication and division signs, which sit among the Latin
  // letters.
  if ((c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7)) return true;
  for (const char32_t k : U"°½¼¾‘’‚“”„«»‹›–—")
    if (c == k) return true;
  return false;
}

std::optional<Encoding> exportedEncoding(std::string_view firstLine) {
  if (firstLine.ends_with('\r')) firstLine.remove_suffix(1);
  constexpr std::string_view kStart = "Exported by Saffronel ", kEncoding = ", encoding ";
  // The last match counts, so the text between may itself hold ", encoding "; the name must then
  // fill the rest of the line exactly.
  const auto at = firstLine.rfind(kEncoding);
  if (!firstLine.starts_with(kStart) || at == firstLine.npos) return std::nullopt;
  const auto name = firstLine.substr(at + kEncoding.size());
  for (const Encoding e :
       {Encoding::Utf8, Encoding::Cp437, Encoding::Cp850, Encoding::Cp1252, Encoding::Latin1})
    if (exportName(e) == name) return e;
  return std::nullopt;
}

}  // namespace

EncodingGuess::EncodingGuess() = default;

// Sequence state and scores carry over between calls, so a character may be split across two
// pieces.
void EncodingGuess::feed(std::string_view bytes) {
  static const auto &cp437 = codePage(Encoding::Cp437);
  static const auto &cp1252 = codePage(Encoding::Cp1252);
  if (!firstLineDone_) {
    const auto lf = bytes.find('\n');
    firstLine_ += bytes.substr(0, std::min<std::size_t>(lf, 128));
    if (lf != bytes.npos || firstLine_.size() >= 128) firstLineDone_ = true;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (pending_ == 0) {  // runs of ASCII, eight bytes at a time
      std::uint64_t word;
      for (; i + sizeof word <= bytes.size(); i += sizeof word) {
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & 0x8080808080808080u) break;
      }
      // The skip can end exactly at the end of the piece, where bytes[i] would be out of range.
      if (i == bytes.size()) break;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if (pending_ != 0) utf8_ = false;
      continue;
    }
    // Scored even while the bytes still pass as UTF-8, since a later byte may rule that out. 0xE9
    // is é in CP1252 but Θ in CP437, so it counts only for CP1252.
    cp437Score_ += isRecipeChar(cp437[b]);
    cp1252Score_ += isRecipeChar(cp1252[b]);
    if (!utf8_) continue;
    if (pending_ != 0) {
      if (b < lo_ || b > hi_) utf8_ = false;
      --pending_;
      // Only the first continuation byte has a narrowed range: E0 and F0 exclude overlong forms,
      // ED surrogates, F4 values above U+10FFFF.
      lo_ = 0x80, hi_ = 0xBF;
    } else if (b >= 0xC2 && b <= 0xDF) {
      pending_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      pending_ = 2;
      if (b == 0xE0) lo_ = 0xA0;
      if (b == 0xED) hi_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      pending_ = 3;
      if (b == 0xF0) lo_ = 0x90;
      if (b == 0xF4) hi_ = 0x8F;
    } else {
      utf8_ = false;
    }
  }
}

Encoding EncodingGuess::result() const {
  // A file ending inside a sequence is not UTF-8; plain ASCII is.
  if (utf8_ && pending_ == 0) return Encoding::Utf8;
  if (const auto named = exportedEncoding(firstLine_)) return *named;
  // A tie, such as no recipe characters at all, gives CP437.
  return cp1252Score_ > cp437Score_ ? Encoding::Cp1252 : Encoding::Cp437;
}

}  // namespace exchange::mealmaster
