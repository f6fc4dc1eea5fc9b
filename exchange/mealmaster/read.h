#pragma once

// What the files of the MealMaster reader share: a line's bytes decoded to characters, and the header rule
// that both the parser and the part splitter apply.

#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/mealmaster/mealmaster.h"

namespace exchange::mealmaster {

inline constexpr char32_t kParagraph = 0x2029;  // 0x14 in a line of directions

// What decode() met in a line besides characters.
struct Marks {
  bool control = false;    // a control character, read as a blank
  bool undefined = false;  // a byte the code page leaves undefined, read as a blank
  bool paragraph = false;  // 0x14
};

// The line's characters into `line`: tabs as blanks to the next multiple of 8, 0x14 as a paragraph mark,
// Ctrl-Z left out, other control characters as blanks. A byte order mark is left out of the file's first
// line.
Marks decode(Encoding encoding, std::string_view raw, bool firstLine, std::u32string &line);

// At column 1: five hyphens, or "MMMMM" and a hyphen, on a line naming the program.
bool isHeader(std::u32string_view line);

// Whether `bytes` hold a CR that is not the start of a CR LF (a CR at their end counts: the LF may not
// follow).
bool hasLoneCr(std::string_view bytes);

// Where the first line of `bytes` ends: at its first LF, or with `loneCr` (hasLoneCr(bytes)) at its first
// CR or LF, a CR LF ending at the CR and the LF after it being part of that end; npos when no line ends.
// Without lone CRs a CR LF line ends at its LF, the CR the last byte of the line.
std::size_t lineEnd(std::string_view bytes, bool loneCr);

}  // namespace exchange::mealmaster
