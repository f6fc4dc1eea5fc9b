// The encoding `auto` takes for a MealMaster file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "exchange/mealmaster/mealmaster.h"
#include "exchange/mealmaster/text.h"

namespace exchange::mealmaster {

using namespace text;

namespace {

// Characters recipes hold: Latin letters, degree sign, fractions, quotes and dashes.
bool isRecipeChar(char32_t c) {
  // The Latin letters from À to ſ, without × (0xD7) and ÷ (0xF7), which sit among them but are no
  // letters.
  if ((c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7)) return true;
  for (const char32_t k : U"°½¼¾‘’‚“”„«»‹›–—")
    if (c == k) return true;
  return false;
}

// Answers only when the line starts with the export's opening words and what follows the last ",
// encoding " equals an exportName() exactly; anything else gives nullopt, and result() goes on to
// the scores.
std::optional<Encoding> exportedEncoding(std::string_view firstLine) {
  // feed() cuts the first line at the LF, so the CR of a CR LF is still there and would spoil the
  // comparison of names.
  if (firstLine.ends_with('\r')) firstLine.remove_suffix(1);
  constexpr std::string_view kStart = "Exported by Saffronel ", kEncoding = ", encoding ";
  const auto at = firstLine.rfind(kEncoding);
  if (!firstLine.starts_with(kStart) || at == firstLine.npos) return std::nullopt;
  const auto name = firstLine.substr(at + kEncoding.size());
  for (const Encoding e :
       {Encoding::Utf8, Encoding::Cp437, Encoding::Cp850, Encoding::Cp1252, Encoding::Latin1})
    if (exportName(e) == name) return e;
  return std::nullopt;
}

// Where the run of ASCII from s[i] ends, line ends included: blocks of 32 bytes, each tested whole by a loop
// the compiler vectorizes, then byte by byte.
std::size_t asciiEnd(std::string_view s, std::size_t i) {
  constexpr std::size_t kBlock = 32;
  for (; i + kBlock <= s.size(); i += kBlock) {
    unsigned char any = 0;
    for (std::size_t j = 0; j < kBlock; ++j) any |= static_cast<unsigned char>(s[i + j]);
    // Leaves i at the start of the block that holds a high byte; the loop below then finds the
    // exact place.
    if (any & 0x80) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

// What a byte above 0x7F reads as in its context. In Windows-1252 the quotes, dashes, ellipsis and euro
// sign stand where punctuation stands; in CP437 the same bytes are letters (ô ö ò û ù à Ç) inside words.
void EncodingGuess::weigh(Scores &s, unsigned char before, unsigned char b, unsigned char after) {
  static const auto &cp437 = codePage(Encoding::Cp437);
  static const auto &cp1252 = codePage(Encoding::Cp1252);
  // Setting bit 0x20 folds the case. Bytes from 0x80 up stay above 'z', so an accented neighbour
  // does not count as a letter.
  const auto letter = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  const auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto closing = [&](unsigned char c) {
    // strchr also finds the terminating NUL of its string, so a zero byte has to be ruled out
    // first.
    return blank(c) || (c != 0 && std::strchr(".,;:!?)", c) != nullptr);
  };
  bool punctuation = false;
  switch (b) {
    case 0x92:  // ’
      punctuation = letter(before) && letter(after);
      break;
    case 0x91:  // ‘
    case 0x93:  // “
      punctuation = blank(before);
      break;
    case 0x94:  // ”
      punctuation = closing(after);
      break;
    case 0x96:  // –
    case 0x97:  // —
      punctuation = (digit(before) && digit(after)) || (blank(before) && blank(after));
      break;
    case 0x85:  // …
      punctuation = letter(before);
      break;
    case 0x80:  // €
      punctuation = digit(before) || digit(after);
      break;
  }
  const bool inWord = letter(before) && letter(after) && std::strchr("\x80\x85\x93\x94\x95\x96\x97", b);
  // The weight also picks the list: kContext goes to `context`, 1 to `plain`. Each list keeps the
  // first kShown distinct bytes, while the score goes on counting repeats.
  const auto count = [](Side &side, std::size_t weight, unsigned char byte) {
    side.score += weight;
    auto &seen = weight == kContext ? side.context : side.plain;
    if (seen.size() < kShown && std::ranges::find(seen, byte) == seen.end()) seen.push_back(byte);
  };
  // These four tests are independent, so one byte can score for both sides. 0x85 between two
  // letters gives Windows-1252 8 (the ellipsis) and CP437 8 + 1 (à in a word, and a recipe
  // character), so CP437 leads.
  if (punctuation) count(s.cp1252, kContext, b);
  if (inWord) count(s.cp437, kContext, b);
  if (isRecipeChar(cp1252[b])) count(s.cp1252, 1, b);
  if (isRecipeChar(cp437[b])) count(s.cp437, 1, b);
}

EncodingGuess::EncodingGuess() = default;

void EncodingGuess::feed(std::string_view bytes) {
  // The first line may arrive over several calls, so it is gathered until its LF or until at least
  // 128 bytes are held.
  if (!firstLineDone_) {
    const auto lf = bytes.find('\n');
    firstLine_ += bytes.substr(0, std::min<std::size_t>(lf, 128));
    if (lf != bytes.npos || firstLine_.size() >= 128) firstLineDone_ = true;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    // Not while a byte is held or a sequence is open: an ASCII byte is then the context weigh()
    // waits for, or the proof that the sequence is broken.
    if (pending_ == 0 && held_ < 0) {  // a run of ASCII says nothing
      const std::size_t end = asciiEnd(bytes, i);
      if (end > i) {
        before_ = static_cast<unsigned char>(bytes[end - 1]);
        i = end;
        continue;
      }
    }
    const auto b = static_cast<unsigned char>(bytes[i++]);
    // Weighing waits for the following byte, which may come only with the next call of feed().
    if (held_ >= 0) {
      weigh(scores_, heldBefore_, static_cast<unsigned char>(held_), b);
      held_ = -1;
    }
    if (b >= 0x80) {
      held_ = b;
      heldBefore_ = before_;
    }
    before_ = b;
    if (b < 0x80) {
      if (pending_ != 0) utf8_ = false;
      continue;
    }
    // Once UTF-8 is ruled out it stays so; from there on only the scores matter.
    if (!utf8_) continue;
    if (pending_ != 0) {
      if (b < lo_ || b > hi_) utf8_ = false;
      --pending_;
      // The narrowed bounds hold for the second byte of a sequence only.
      lo_ = 0x80, hi_ = 0xBF;
    } else if (b >= 0xC2 && b <= 0xDF) {
      pending_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      pending_ = 2;
      // Narrower second bytes refuse overlong forms (after 0xE0, 0xF0), surrogates (0xED) and
      // values above U+10FFFF (0xF4).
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

// Works on a copy, so asking for a result midway does not disturb the bytes still to be fed.
EncodingGuess::Scores EncodingGuess::scores() const {
  Scores s = scores_;
  if (held_ >= 0) weigh(s, heldBefore_, static_cast<unsigned char>(held_), '\n');  // the file's end
  return s;
}

Encoding EncodingGuess::result() const {
  // A sequence cut off at the end is not UTF-8. Pure ASCII and empty input end here, before the
  // first line is looked at.
  if (utf8_ && pending_ == 0) return Encoding::Utf8;
  if (const auto named = exportedEncoding(firstLine_)) return *named;
  const Scores s = scores();
  return s.cp1252.score > s.cp437.score ? Encoding::Cp1252 : Encoding::Cp437;
}

std::string EncodingGuess::deciding() const {
  const Encoding e = result();
  if (e != Encoding::Cp437 && e != Encoding::Cp1252) return {};
  const Scores s = scores();
  const Side &side = e == Encoding::Cp1252 ? s.cp1252 : s.cp437;
  std::string out;
  for (const unsigned char b : side.context.empty() ? side.plain : side.context) {
    if (!out.empty()) out += ' ';
    appendUtf8(out, codePage(e)[b]);
  }
  return out;
}

std::string_view wideEncoding(std::string_view head) {
  // Tested before UTF-16LE, whose mark is the first two bytes of this one. The length is given
  // because the literal holds NULs.
  if (head.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
  if (head.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
  if (head.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (head.starts_with("\xFE\xFF")) return "UTF-16BE";
  // Without a byte order mark: ASCII characters with NUL bytes between them, in most units of the start.
  head = head.substr(0, 64);
  const auto ascii = [](char c) { return c > 0 && c < 0x7F; };
  // Whether at least three quarters of the units have ASCII at byte `at` and NUL elsewhere: 64
  // bytes make 32 units of width 2, of which 24 must fit. A leftover part of a unit is not
  // counted, and a single unit is too little to tell.
  const auto most = [&](std::size_t width, std::size_t at) {
    std::size_t units = head.size() / width, wide = 0;
    for (std::size_t u = 0; u < units; ++u) {
      const std::string_view unit = head.substr(u * width, width);
      bool ok = ascii(unit[at]);
      for (std::size_t k = 0; k < width; ++k) ok = ok && (k == at || unit[k] == '\0');
      wide += ok;
    }
    return units >= 2 && 4 * wide >= 3 * units;
  };
  if (most(4, 0)) return "UTF-32LE";
  if (most(4, 3)) return "UTF-32BE";
  if (most(2, 0)) return "UTF-16LE";
  if (most(2, 1)) return "UTF-16BE";
  return {};
}

}  // namespace exchange::mealmaster
