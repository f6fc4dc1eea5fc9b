#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// How a recipe's record gets its name and type from the whole title and the whole first category, which
// may be in any script and of any length, while the record's fields hold Windows-1252 text of a fixed
// width: readable Latin letters in place of the letters the code page lacks, nothing stored as "?".
namespace book {

// The name of a record whose title gives no letter the record can hold.
inline constexpr const char *kUnnamed = "Recipe";
// The type of a record whose category gives no letter the record can hold.
inline constexpr const char *kUntyped = "Other";

// The text for a record's field of `width` bytes, in UTF-8 that Windows-1252 holds: the text put in
// Unicode's composed form (NFC); each letter the code page lacks written in Latin letters (ICU's
// "Any-Latin", then "Latin-ASCII", both applied only to the characters the code page lacks); what is still
// outside the code page (emoji, modifier letters) dropped; cut at `width` characters, trailing blanks
// removed. Text the code page holds comes back as it is, only cut. Safe on any thread (each thread has its
// own transliterators).
std::string recordText(std::string_view text, std::size_t width);

// The record's name for a title and its type for a category: recordText at the field's width, kUnnamed
// or kUntyped when that comes out empty from a text that is not blank (blank stays blank).
std::string recordName(std::string_view title);
std::string recordType(std::string_view category);

// The key that record names are compared by, as the finder compares them: Windows-1252 letters upper-cased,
// trailing blanks removed. The name is UTF-8 text that the code page holds (as recordText gives it).
std::string nameKey(std::string_view name);
// The same key of stored (Windows-1252) bytes: upper case, trailing blanks removed.
std::string storedKey(std::string_view ansi);

// The name with " (n)" in place of its end where it would pass the name's width.
std::string suffixedName(std::string_view name, std::size_t n);

// The key that whole titles are compared by: Unicode case folding (ICU), trailing blanks removed.
std::string titleKey(std::string_view title);

// Whether a record's name, as stored (Windows-1252 bytes, padding included), has this titleKey: a record
// without a row has its name as its title. Made for scanning every record: an ASCII name is compared in
// place.
bool storedNameHasTitleKey(std::string_view storedName, std::string_view key);

// The record's name for a recipe of this title, distinct from the names taken (`taken` says whether the
// name, compared as nameKey compares, is another record's): `current`, the name the record has now, when it
// still comes from the title (recordName(title), or that with a " (N)" suffix) and is not taken; else
// recordName(title), and when that is taken the first of "NAME (2)", "NAME (3)", ... that is free, the suffix
// put in place of the name's end where the name would pass the field's width.
std::string distinctName(std::string_view title, std::string_view current,
                         const std::function<bool(const std::string &name)> &taken);

// The first of "TITLE (2)", "TITLE (3)", ... whose titleKey is not taken.
std::string distinctTitle(std::string_view title, const std::function<bool(const std::string &key)> &taken);

}  // namespace book
