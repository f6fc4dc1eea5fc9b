/*
 * Turns the bytes of a recipe file into characters and back, and answers small questions about
 * recipe text, such as whether a piece of it is an amount and which unit code a word stands for.
 * Single-byte encodings go through the 256-entry tables of codePage(), UTF-8 through nextUtf8(),
 * which yields U+FFFD for malformed input instead of failing. The only state kept between calls is
 * static tables, built on first use and constant afterwards. Views from words() and trim() point
 * into the caller's text, while unit codes and encoding names point into static storage.
 */
#include "exchange/mealmaster/text.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "storage/ansi.h"

namespace exchange::mealmaster::text {

namespace {

// The DOS code pages come from the C library's converters, one byte at a time; bytes below 0x80 are ASCII.
std::array<char32_t, 256> fromIconv(const char *name) {
  std::array<char32_t, 256> table{};
  // Filled before the converter is opened, so a system without this code page still gets a usable
  // table: ASCII as it is, every byte from 0x80 up as U+FFFD.
  for (int b = 0; b < 256; ++b) table[b] = b < 0x80 ? char32_t(b) : 0xFFFD;
  const iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int b = 0x80; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char *inp = &in, *outp = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    // Puts the converter back in its initial state, so that a byte that failed to convert cannot
    // affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly 4 bytes left of 8 means exactly one UTF-32 character came out; with any other result
    // the entry stays U+FFFD. The bytes are then joined lowest first, as UTF-32LE orders them,
    // whatever the byte order of the machine.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 4)
      table[b] = out[0] | out[1] << 8 | out[2] << 16 | char32_t(out[3]) << 24;
  }
  iconv_close(cd);
  return table;
}

std::array<char32_t, 256> cp1252() {
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    table[b] = decodeUtf8(storage::fromAnsi(std::string_view(&byte, 1)))[0];
  }
  return table;
}

std::array<char32_t, 256> latin1() {
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = char32_t(b);
  return table;
}

// An entry's word must be in lower case, since the lookup folds only the word it is given, and its
// code must also stand in kUnitCodes, or the char32_t overload of unitCodeFor() would not find it.
struct Unit {
  std::u32string_view word, code;
};

// Words as recipes write units, compared without regard to letter case, and the code each maps to.
constexpr Unit kUnitWords[] = {
    {U"teaspoon", U"ts"},   {U"teaspoons", U"ts"},   {U"tsp", U"ts"},        {U"tsp.", U"ts"},
    {U"tablespoon", U"tb"}, {U"tablespoons", U"tb"}, {U"tbsp", U"tb"},       {U"tbsp.", U"tb"},
    {U"tbs", U"tb"},        {U"tbl", U"tb"},         {U"cup", U"c"},         {U"cups", U"c"},
    {U"pint", U"pt"},       {U"pints", U"pt"},       {U"quart", U"qt"},      {U"quarts", U"qt"},
    {U"gallon", U"ga"},     {U"gallons", U"ga"},     {U"ounce", U"oz"},      {U"ounces", U"oz"},
    {U"pound", U"lb"},      {U"pounds", U"lb"},      {U"lbs", U"lb"},        {U"can", U"cn"},
    {U"cans", U"cn"},       {U"package", U"pk"},     {U"packages", U"pk"},   {U"pkg", U"pk"},
    {U"pinch", U"pn"},      {U"pinches", U"pn"},     {U"drop", U"dr"},       {U"drops", U"dr"},
    {U"dash", U"ds"},       {U"dashes", U"ds"},      {U"carton", U"ct"},     {U"cartons", U"ct"},
    {U"bunch", U"bn"},      {U"bunches", U"bn"},     {U"slice", U"sl"},      {U"slices", U"sl"},
    {U"each", U"ea"},       {U"small", U"sm"},       {U"medium", U"md"},     {U"large", U"lg"},
    {U"gram", U"g"},        {U"grams", U"g"},        {U"kilogram", U"kg"},   {U"kilograms", U"kg"},
    {U"milliliter", U"ml"}, {U"milliliters", U"ml"}, {U"millilitre", U"ml"}, {U"millilitres", U"ml"},
    {U"liter", U"l"},       {U"liters", U"l"},       {U"litre", U"l"},       {U"litres", U"l"},
    {U"milligram", U"mg"},  {U"milligrams", U"mg"},  {U"deciliter", U"dl"},  {U"decilitre", U"dl"},
};

// Letter case counts here: "t" and "T" are two separate codes.
constexpr std::u32string_view kUnitCodes[] = {
    U"x",  U"sm", U"md", U"lg", U"cn", U"pk", U"pn", U"dr", U"ds", U"ct", U"bn", U"sl",
    U"ea", U"t",  U"ts", U"T",  U"tb", U"fl", U"c",  U"pt", U"qt", U"ga", U"oz", U"lb",
    U"ml", U"cl", U"dl", U"l",  U"mg", U"cg", U"dg", U"g",  U"kg", U"cb", U"cc",
};

// Folds A to Z only; other characters, accented letters included, come back unchanged.
char32_t lower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool isFractionSign(char32_t c) {
  return c == U'½' || c == U'¼' || c == U'¾';
}

// A number: 2, 0.5, .5, 1/2, ½, 1½.
bool isNumber(std::u32string_view s) {
  if (s.empty()) return false;
  // One fraction sign may end the number: "1½" goes on as "1", and a lone "½" leaves nothing,
  // which the next line accepts.
  if (isFractionSign(s.back())) s.remove_suffix(1);
  if (s.empty()) return true;
  const auto slash = s.find('/');
  if (slash != s.npos) {
    const auto num = s.substr(0, slash), den = s.substr(slash + 1);
    return !num.empty() && !den.empty() && std::ranges::all_of(num, isDigit) &&
           std::ranges::all_of(den, isDigit);
  }
  const auto dot = s.find_first_of(U".,");
  const auto whole = s.substr(0, dot);
  // The whole part may be empty, as in ".5", but the part after the point may not, so "2." is no
  // number. A comma serves as the point too: "1,5" passes.
  if (!std::ranges::all_of(whole, isDigit)) return false;
  if (dot == s.npos) return true;
  const auto frac = s.substr(dot + 1);
  return !frac.empty() && std::ranges::all_of(frac, isDigit);
}

}  // namespace

// The first call builds all four tables, and the language lets only one thread do so while others
// wait. The reference returned stays valid until the program ends. Encodings without a case of
// their own, Auto and Utf8 among them, get the Windows-1252 table.
const std::array<char32_t, 256> &codePage(Encoding encoding) {
  static const auto k437 = fromIconv("CP437"), k850 = fromIconv("CP850"), k1252 = cp1252(),
                    kLatin1 = latin1();
  switch (encoding) {
    case Encoding::Cp437:
      return k437;
    case Encoding::Cp850:
      return k850;
    case Encoding::Latin1:
      return kLatin1;
    default:
      return k1252;
  }
}

std::string_view exportName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "utf-8";
    case Encoding::Cp437:
      return "cp437";
    case Encoding::Cp850:
      return "cp850";
    case Encoding::Latin1:
      return "iso-8859-1";
    default:
      return "windows-1252";
  }
}

// Needs i < s.size(). It moves i on by the whole sequence when that is valid and by one byte
// otherwise, so a loop over it always ends and picks up again at the next byte: E2 82 41 gives
// U+FFFD, U+FFFD, 'A'.
char32_t nextUtf8(std::string_view s, std::size_t &i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t n = 0;
  char32_t c = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0)
    n = 1, c = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0)
    n = 2, c = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0)
    n = 3, c = b0 & 0x07, min = 0x10000;
  // n is still 0 for a byte that cannot start a sequence, such as a stray continuation byte.
  bool ok = n > 0;
  for (std::size_t k = 1; ok && k <= n; ++k) {
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
      ok = false;
    else
      c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  // `min` turns away sequences longer than the character needs: C0 80 decodes to 0, which is below
  // 0x80. Surrogates and values past U+10FFFF are refused as well.
  if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
  i += ok ? n + 1 : 1;
  return ok ? c : 0xFFFD;
}

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  // A character takes at least one byte, so this is room enough for any input.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(nextUtf8(s, i));
  return out;
}

// The lead byte carries the top bits and each byte after it six more: U+00E9 becomes C3 A9, from
// 0xC0 | 3 and 0x80 | 0x29.
void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

// Copies the ASCII before the first other character, and says how much that is. In blocks of 16, which
// the compiler does a block at a time.
std::size_t copyAscii(const char32_t *__restrict in, std::size_t n, char *__restrict out) {
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    char32_t any = 0;
    for (std::size_t j = 0; j < 16; ++j) any |= in[k + j];
    // The OR of 16 characters reaches 0x80 exactly when one of them does. The block is then left
    // uncopied, and the loop below copies what comes before that character.
    if (any >= 0x80) break;
    for (std::size_t j = 0; j < 16; ++j) out[k + j] = static_cast<char>(in[k + j]);
  }
  for (; k < n && in[k] < 0x80; ++k) out[k] = static_cast<char>(in[k]);
  return k;
}

}  // namespace

std::string toUtf8(std::u32string_view s) {
  // ASCII, the most of any recipe, one byte each before the first other character.
  std::string out(s.size(), '\0');
  // `out` starts with one byte for each character, the most copyAscii() can write; the resize then
  // drops the unused tail before longer sequences are appended.
  const std::size_t ascii = copyAscii(s.data(), s.size(), out.data());
  out.resize(ascii);
  for (const char32_t c : s.substr(ascii)) appendUtf8(out, c);
  return out;
}

// Tests eight bytes at a time and leaves the exact place to the byte loop at the end. Returns
// s.size() when everything from i on is printable.
std::size_t printableAsciiEnd(std::string_view s, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  for (std::uint64_t w; i + sizeof w <= s.size(); i += sizeof w) {
    // Copied rather than read through a cast pointer, as s.data() + i need not be aligned for a
    // 64-bit load.
    std::memcpy(&w, s.data() + i, sizeof w);
    // A tab shows how it works: 0x09 - 0x20 borrows and sets the top bit, while 'A' gives 0x21 and
    // does not. `~w` leaves out bytes that had the top bit already. A borrow can mark a neighbour
    // as well, but only where a real hit caused it, so the test for the whole word holds.
    const std::uint64_t below = (w - 0x20 * kOnes) & ~w & kHigh;  // a byte under 0x20
    // 0x7E + 1 is 0x7F, top bit clear; 0x7F + 1 is 0x80, top bit set. Bytes from 0x80 up are
    // caught by the `| w`.
    const std::uint64_t above = ((w + kOnes) | w) & kHigh;        // a byte over 0x7E
    if (below | above) break;
  }
  while (i < s.size() && s[i] >= 0x20 && s[i] < 0x7F) ++i;
  return i;
}

// Only the space counts, so words() and trim() keep a tab or a no-break space as part of the text.
bool isBlank(char32_t c) {
  return c == ' ';
}

// Covers DEL and the range 0x80 to 0x9F besides the characters below the space.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The views point into the text behind `s`, which must outlive them. Runs of blanks, also at
// either end, yield no empty words.
std::vector<std::u32string_view> words(std::u32string_view s) {
  std::vector<std::u32string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && isBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !isBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::u32string_view trim(std::u32string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool isUnitCode(std::u32string_view s) {
  return std::ranges::find(kUnitCodes, s) != std::end(kUnitCodes);
}

// Looks the word up in its narrow form, then returns the matching entry of kUnitCodes, so the view
// outlives the temporary string. Empty when there is no code.
std::u32string_view unitCodeFor(std::u32string_view word) {
  // Every code and unit word is ASCII.
  if (!std::ranges::all_of(word, [](char32_t c) { return c < 0x80; })) return {};
  // Narrowing keeps only the low byte, hence the ASCII check before it: U+0163 would otherwise
  // turn into 'c' and pass for a cup.
  const std::string_view code = unitCodeFor(std::string(word.begin(), word.end()));
  for (const std::u32string_view c : kUnitCodes)
    if (std::ranges::equal(c, code)) return c;
  return {};
}

std::string_view unitCodeFor(std::string_view word) {
  // The codes and the unit words in ASCII, looked up by a hash of their few bytes.
  struct Hash {
    using is_transparent = void;
    // Together with is_transparent and std::equal_to<>, this lets find() take a string_view as it
    // is, without building a std::string for each lookup.
    std::size_t operator()(std::string_view s) const {
      std::size_t h = 14695981039346656037u;
      for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
      return h;
    }
  };
  using Table = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
  static const std::pair<Table, Table> tables = [] {
    const auto ascii = [](std::u32string_view s) { return std::string(s.begin(), s.end()); };
    std::pair<Table, Table> t;
    for (const std::u32string_view code : kUnitCodes) t.first.emplace(ascii(code), ascii(code));
    for (const Unit &u : kUnitWords) t.second.emplace(ascii(u.word), ascii(u.code));
    return t;
  }();
  const auto &[codes, words] = tables;
  // Codes are tried first and with their letter case, so "T" and "t" each stay themselves. Only
  // then is the word folded: "Tsp." becomes "tsp." and gives "ts".
  if (const auto code = codes.find(word); code != codes.end()) return code->second;
  // The longest words in kUnitWords, such as "tablespoons", have 11 letters, so anything over 12
  // bytes cannot match. A longer word added to that list needs a larger buffer here.
  char folded[12];
  if (word.size() > sizeof folded) return {};
  std::ranges::transform(word, folded,
                         [](char c) { return static_cast<char>(lower(static_cast<unsigned char>(c))); });
  const auto found = words.find(std::string_view(folded, word.size()));
  return found == words.end() ? std::string_view() : std::string_view(found->second);
}

// A range is split at its first hyphen and needs a number on both sides: "1-2" passes, "-2" and
// "1-2-3" do not.
bool isAmountWord(std::u32string_view s) {
  const auto dash = s.find('-');
  if (dash == s.npos) return isNumber(s);
  return isNumber(s.substr(0, dash)) && isNumber(s.substr(dash + 1));
}

bool isAmount(std::u32string_view s) {
  s = trim(s);
  // An empty field counts as an amount.
  if (s.empty()) return true;
  const auto blank = s.find(' ');
  if (blank == s.npos) return isAmountWord(s);
  const auto whole = s.substr(0, blank), rest = trim(s.substr(blank));
  // With a blank inside, only a whole number followed by a fraction will do: "1 1/2" and "1 ½"
  // pass, "2 3" does not. `rest` cannot be empty, as `s` was trimmed, so back() is valid.
  return !whole.empty() && std::ranges::all_of(whole, isDigit) && rest.find(' ') == rest.npos &&
         isAmountWord(rest) && (rest.find('/') != rest.npos || isFractionSign(rest.back()));
}

// Counts the categories in a comma-separated list. `written` counts the parts that are not blank
// and stops the loop at kMaxTypeCategories; `read` leaves out "None", which still uses up a place.
// With the limit not reached, "Soups, none, ,Beans" has 3 written and returns 2.
std::size_t categoryParts(std::string_view type) {
  std::size_t written = 0, read = 0;
  for (std::size_t at = 0; written < kMaxTypeCategories && at <= type.size(); ++at) {
    const std::size_t comma = std::min(type.find(',', at), type.size());
    std::string_view part = type.substr(at, comma - at);
    const std::size_t from = part.find_first_not_of(" \t");
    if (from != std::string_view::npos) {
      part = part.substr(from, part.find_last_not_of(" \t") + 1 - from);
      ++written;
      // "None" is no category to a reader.
      const bool none = part.size() == 4 && (part[0] | 0x20) == 'n' && (part[1] | 0x20) == 'o' &&
                        (part[2] | 0x20) == 'n' && (part[3] | 0x20) == 'e';
      if (!none) ++read;
    }
    // Stops on the comma, and the loop's ++at steps past it; after the last part it goes beyond
    // type.size() and ends the loop.
    at = comma;
  }
  return read;
}

// The label must stand at the very start of the line, in the same letter case. The first match in
// kExtraFields wins, so a label that begins another one has to come after it. Null when none fits.
const ExtraField *extraFieldOf(std::string_view line) {
  for (const ExtraField &f : kExtraFields)
    if (!line.empty() && line[0] == f.label[0] && line.starts_with(f.label)) return &f;
  return nullptr;
}

}  // namespace exchange::mealmaster::text

namespace exchange::mealmaster {

namespace {

// Serves both directions below. These names are not those of exportName(), which says
// "windows-1252" and "iso-8859-1" where this list has "cp1252" and "latin1".
constexpr std::pair<Encoding, std::string_view> kNames[] = {
    {Encoding::Auto, "auto"},   {Encoding::Utf8, "utf-8"},    {Encoding::Cp437, "cp437"},
    {Encoding::Cp850, "cp850"}, {Encoding::Cp1252, "cp1252"}, {Encoding::Latin1, "latin1"},
};

}  // namespace

std::string_view encodingName(Encoding encoding) {
  for (const auto &[e, name] : kNames)
    if (e == encoding) return name;
  return {};
}

// The match is exact, letter case included, so "UTF-8" gives nullopt.
std::optional<Encoding> encodingFromName(std::string_view name) {
  for (const auto &[e, n] : kNames)
    if (n == name) return e;
  return std::nullopt;
}

}  // namespace exchange::mealmaster
