#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The records hold single-byte Windows-1252 text; the program works in UTF-8.
namespace storage {

// Every one of the 256 bytes decodes (the five unassigned ones to U+0081, U+008D, U+008F, U+0090, U+009D),
// so decoding and encoding again gives the same bytes.
std::string fromAnsi(std::string_view bytes);
// Throws UnmappableText for the first character outside the code page (or for malformed UTF-8).
std::string toAnsi(std::string_view utf8);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view s);

// Upper case as the code page's letter pairs have it: a-z, à-þ except ÷, š œ ž ÿ. Length-preserving.
unsigned char ansiUpper(unsigned char c);

// The length of the run of ASCII bytes at the start: text that converts as it is, in one step.
std::size_t asciiRun(std::string_view s);

// A character as notes and messages name it: "U+20AC", at least four hex digits.
std::string codePointName(char32_t c);

// Equal when ASCII letters are compared without regard to case: the rule for file and folder names.
bool equalNoCase(std::string_view a, std::string_view b);

// Removes trailing space characters only.
std::string_view trimRight(std::string_view s);

// The comparison rule for names and types: equal after trailing blanks are removed and letters are
// upper-cased; leading blanks count. Both arguments are program (UTF-8) text.
bool sameText(std::string_view a, std::string_view b);

// A wanted text prepared once for comparing against many stored (Windows-1252) fields.
class TextKey {
 public:
  explicit TextKey(std::string_view utf8);
  bool matches(std::string_view storedAnsi) const;
  // The first of `count` stored fields of `width` bytes, each `stride` bytes after the one before, that
  // matches; count when none does. This is the loop of every scan, so it checks the first byte before
  // anything else.
  std::size_t findIn(const char *fields, std::size_t count, std::size_t stride, std::size_t width) const;

 private:
  std::string key_;         // upper-cased, trailing blanks removed, Windows-1252
  bool mappable_;           // false: no stored field can match
  unsigned char first_[2];  // the stored bytes that can start a match (one letter in both cases)
};

}  // namespace storage
