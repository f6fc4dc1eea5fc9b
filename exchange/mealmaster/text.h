#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/mealmaster/mealmaster.h"

// What the MealMaster reader and writer share: the code pages, text as code points, the unit codes and the
// amounts the format holds.
namespace exchange::mealmaster::text {

// The code point of each byte of a single-byte encoding (Cp437, Cp850, Cp1252, Latin1).
const std::array<char32_t, 256> &codePage(Encoding encoding);

// The name our export's first line gives the encoding ("windows-1252", "utf-8", "cp437", "cp850",
// "iso-8859-1").
std::string_view exportName(Encoding encoding);

// UTF-8 to code points: a malformed sequence reads as U+FFFD, one byte at a time.
std::u32string decodeUtf8(std::string_view utf8);
// The code point at utf8[i], moving i past it.
char32_t nextUtf8(std::string_view utf8, std::size_t &i);
void appendUtf8(std::string &out, char32_t c);
std::string toUtf8(std::u32string_view s);

// Where the run of printable ASCII (0x20 to 0x7E) from s[i] ends, eight bytes at a time: text that reads
// and writes as it is in every encoding.
std::size_t printableAsciiEnd(std::string_view s, std::size_t i = 0);

bool isBlank(char32_t c);
// C0 and C1 control characters and DEL.
bool isControl(char32_t c);
std::u32string_view trim(std::u32string_view s);
// The words of a text, split at blanks.
std::vector<std::u32string_view> words(std::u32string_view s);

// A standard unit code of the format: x, sm, md, lg, cn, pk, pn, dr, ds, ct, bn, sl, ea, t, ts, T, tb, fl,
// c, pt, qt, ga, oz, lb, ml, cl, dl, l, mg, cg, dg, g, kg, cb, cc.
bool isUnitCode(std::u32string_view s);
// The unit code for a code or a unit word ("cups", "tbsp", "Pound"); empty when there is none.
std::u32string_view unitCodeFor(std::u32string_view word);
// The same for a word in UTF-8, the code in ASCII.
std::string_view unitCodeFor(std::string_view word);

// One word of an amount: a whole number, a decimal, a fraction, a vulgar fraction sign, or a range of them.
bool isAmountWord(std::u32string_view s);
// Blank, or an amount in the number columns: one amount word, or a whole number and a fraction.
bool isAmount(std::u32string_view s);

// The fields of the record that MealMaster lacks, as our export writes them, "Label: value", in lines of
// their own at the end of the directions.
struct ExtraField {
  std::string_view label;  // with the ": " after it
  std::string Recipe::*member;
};
inline constexpr ExtraField kExtraFields[] = {
    {"Date: ", &Recipe::date},
    {"Oven temperature: ", &Recipe::ovenTemp},
    {"Type of cooking: ", &Recipe::cookingType},
    {"Preparation time: ", &Recipe::prepTime},
    {"Time: ", &Recipe::cookTime},
    {"Type: ", &Recipe::type},
    // Not "Source:", which archives use for the book or magazine a recipe is from, in its directions.
    {"Imported from: ", &Recipe::source},
    {"Total time: ", &Recipe::totalTime},
};
// Categories holds at most this many of a type's comma-separated parts.
inline constexpr std::size_t kMaxTypeCategories = 5;
// How many categories a reader takes from what the export writes for a type: its first kMaxTypeCategories
// parts that are not blank, less those that are "None".
std::size_t categoryParts(std::string_view type);

// The field a direction line (indent removed) names; nullptr for none.
const ExtraField *extraFieldOf(std::string_view line);

}  // namespace exchange::mealmaster::text
