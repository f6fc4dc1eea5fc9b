// Recipes as schema.org Recipe JSON.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "exchange/json/json.h"
#include "exchange/web/write.h"

namespace exchange {
namespace {

using Json = nlohmann::ordered_json;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The duration's parts in ISO order: days, hours, minutes, seconds; -1 for a word that names none.
int unitRank(std::string_view word) {
  static constexpr std::array<std::array<std::string_view, 5>, 4> kWords{{
      {"d", "day", "days"},
      {"h", "hr", "hrs", "hour", "hours"},
      {"m", "min", "mins", "minute", "minutes"},
      {"s", "sec", "secs", "second", "seconds"},
  }};
  if (word.empty()) return -1;
  for (int rank = 0; rank < 4; ++rank)
    if (std::find(kWords[rank].begin(), kWords[rank].end(), word) != kWords[rank].end()) return rank;
  return -1;
}

// The length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
std::size_t sequenceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    lo = c == 0xE0 ? 0xA0 : 0x80;
    hi = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  }
  if (n == 0 || i + n > s.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

constexpr std::uint64_t kHigh = 0x8080808080808080;

bool wellFormedText(std::string_view s);

// A JSON string as the backup writes it, each byte of a malformed UTF-8 sequence as U+FFFD (as
// nlohmann::json's replacing serializer writes it).
void appendString(std::string &out, std::string_view s) {
  if (wellFormedText(s)) return appendJsonString(out, s);
  std::string mended;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : sequenceAt(s, i);
    if (n == 0) {
      mended += "\uFFFD";
      ++i;
      continue;
    }
    mended.append(s, i, n);
    i += n;
  }
  appendJsonString(out, mended);
}

// Whether the text is well-formed UTF-8: every byte from 0x80 up is in a sequence. ASCII, the most of any
// text, eight bytes at a time.
bool wellFormedText(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::uint64_t word;
    if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & kHigh) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = sequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Text with each malformed UTF-8 sequence as U+FFFD, as the schema.org properties are written.
std::string wellFormed(const std::string &text) {
  if (wellFormedText(text)) return text;
  std::string quoted;
  appendString(quoted, text);
  return Json::parse(quoted).get<std::string>();
}

// The backup's object for the recipe: `given` (the text JsonWriter::appendRecipe writes for it) or made
// here. The backup writes text as it stands, which JSON cannot hold where it is not UTF-8: such a
// recipe's text is mended first, so that one bad byte does not end the export.
void appendBackup(std::string &out, const Recipe &r, std::string_view given) {
  std::string made;
  if (given.empty()) {
    JsonWriter::appendRecipe(made, r);
    given = made;
  }
  if (!wellFormedText(given)) {
    Recipe mended = r;
    for (std::string *field :
         {&mended.name, &mended.date, &mended.type, &mended.ovenTemp, &mended.cookingType, &mended.prepTime,
          &mended.cookTime, &mended.preparation, &mended.title, &mended.yield, &mended.source, &mended.totalTime})
      *field = wellFormed(*field);
    mended.category = wellFormed(mended.category);
    for (Line &line : mended.lines) {
      line.amount = wellFormed(line.amount);
      line.ingredient = wellFormed(line.ingredient);
    }
    for (std::string &c : mended.categories) c = wellFormed(c);
    made.clear();
    JsonWriter::appendRecipe(made, mended);
    given = made;
  }
  // Without the blanks and line breaks of its layout: the bytes written are the most of an export's cost.
  const std::size_t n = given.size();
  for (std::size_t i = 0; i < n;) {
    const char c = given[i];
    if (c != '"') {
      if (c != ' ' && c != '\n') out += c;
      ++i;
      continue;
    }
    // A string, up to the first quote after it that no backslash escapes, in one piece.
    std::size_t end = i + 1;
    for (;;) {
      const void *quote = std::memchr(given.data() + end, '"', n - end);
      end = quote ? static_cast<std::size_t>(static_cast<const char *>(quote) - given.data()) : n - 1;
      std::size_t backslashes = 0;
      while (end - backslashes > i + 1 && given[end - backslashes - 1] == '\\') ++backslashes;
      if (!quote || backslashes % 2 == 0) break;
      ++end;
    }
    out.append(given, i, end + 1 - i);
    i = end + 1;
  }
}

// The members of an object, without blanks between them.
class Members {
 public:
  explicit Members(std::string &out) : out_(out) { out_ += "{"; }
  std::string &key(std::string_view name) {
    out_ += first_ ? "\"" : ",\"";
    first_ = false;
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void string(std::string_view name, std::string_view value) { appendString(key(name), value); }
  void close() { out_ += "}"; }

 private:
  std::string &out_;
  bool first_ = true;
};

}  // namespace

void appendSchemaRecipe(std::string &out, const Recipe &r, std::string_view backup) {
  Members m(out);
  m.string("@context", "https://schema.org");
  m.string("@type", "Recipe");
  m.string("name", r.title.empty() ? r.name : r.title);
  // A list of strings (or of steps), on the member's line.
  bool any = false;
  const auto item = [&](std::string_view name) -> std::string & {
    std::string &o = any ? out : m.key(name);
    o += any ? "," : "[";
    any = true;
    return o;
  };
  const auto endList = [&] {
    if (any) out += ']';
    any = false;
  };
  if (!wholeCategory(r).empty()) appendString(item("recipeCategory"), wholeCategory(r));
  for (const std::string &c : r.categories)
    if (!trimmed(c).empty()) appendString(item("recipeCategory"), trimmed(c));
  endList();
  if (!r.cookingType.empty()) m.string("cookingMethod", r.cookingType);
  std::string text;
  for (const Line &line : r.lines) {
    const std::string_view amount = trimmed(line.amount), ingredient = trimmed(line.ingredient);
    // schema.org has no sections of ingredients: a heading is kept in the backup object alone.
    if ((amount.empty() && ingredient.empty()) || line.heading) continue;
    text = webAmount(amount);
    if (!text.empty() && !ingredient.empty()) text += ' ';
    text += ingredient;
    appendString(item("recipeIngredient"), text);
  }
  endList();
  for (std::string_view p : preparationParagraphs(r.preparation)) {
    appendString(item("recipeInstructions") += "{\"@type\":\"HowToStep\",\"text\":", p);
    out += '}';
  }
  endList();
  if (std::string d = isoDuration(r.prepTime); !d.empty()) m.string("prepTime", d);
  if (std::string d = isoDuration(r.cookTime); !d.empty()) m.string("cookTime", d);
  if (std::string d = isoDuration(r.totalTime); !d.empty()) m.string("totalTime", d);
  if (!r.yield.empty()) m.string("recipeYield", r.yield);
  if (std::string d = isoDate(r.date); !d.empty()) m.string("datePublished", d);
  if (isWebAddress(r.source)) m.string("url", r.source);
  appendBackup(m.key(kSchemaRecipeProperty), r, backup);
  m.close();
}

std::string webAmount(std::string_view amount) {
  amount = trimmed(amount);
  const std::size_t blank = amount.rfind(' ');
  const std::string_view number = blank == amount.npos ? std::string_view() : trimmed(amount.substr(0, blank));
  const std::string_view code = amount.substr(blank == amount.npos ? 0 : blank + 1);
  // The MealMaster codes that web recipe managers do not read, with their words (one, and more than one).
  struct Word {
    std::string_view code, one, more;
  };
  static constexpr Word kWords[] = {
      {"x", "", ""},          {"sm", "small", "small"},     {"md", "medium", "medium"}, {"lg", "large", "large"},
      {"cn", "can", "cans"},  {"pk", "package", "packages"}, {"pn", "pinch", "pinches"}, {"dr", "drop", "drops"},
      {"ds", "dash", "dashes"}, {"ct", "carton", "cartons"}, {"bn", "bunch", "bunches"}, {"sl", "slice", "slices"},
      {"ea", "each", "each"}, {"t", "tsp", "tsp"},          {"ts", "tsp", "tsp"},       {"T", "tbsp", "tbsp"},
      {"tb", "tbsp", "tbsp"}, {"fl", "fl oz", "fl oz"},     {"c", "cup", "cups"},       {"pt", "pint", "pints"},
      {"qt", "quart", "quarts"}, {"ga", "gallon", "gallons"}, {"cb", "cm³", "cm³"},
  };
  const auto word = std::find_if(std::begin(kWords), std::end(kWords), [&](const Word &w) { return w.code == code; });
  // Only a code after a number, or alone: "1 c", "pn"; the amounts of other words stay as they are.
  const bool isNumber = !number.empty() && number.find_first_not_of("0123456789./- \xC2\xBC\xBD\xBE") == number.npos;
  if (word == std::end(kWords) || (blank != amount.npos && !isNumber)) return std::string(amount);
  // One or less is one: "1 cup", "1/2 cup", "½ cup"; "1 1/2 cups", "2-3 cups".
  const bool one = number.empty() || number == "1" || number == "\xC2\xBD" || number == "\xC2\xBC" ||
                   number == "\xC2\xBE" || (number.starts_with("1/") && number.find(' ') == number.npos) ||
                   (number.size() >= 3 && number[1] == '/' && number[0] < number[2] && number.find_first_of(" -") == number.npos) ||
                   (number.starts_with("0.") && number.find_first_of(" -") == number.npos) ||
                   (number.starts_with(".") && number.find_first_of(" -") == number.npos);
  const std::string_view shown = one ? word->one : word->more;
  std::string out(number);
  if (!out.empty() && !shown.empty()) out += ' ';
  out += shown;
  return out;
}

std::vector<std::string_view> preparationParagraphs(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    // Two searches of one byte each, where find_first_of would look every byte up in the set.
    std::size_t end = text.find('\n');
    end = std::min(end, text.substr(0, end).find('\r'));
    const std::string_view line = trimmed(text.substr(0, end));
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool isWebAddress(std::string_view s) {
  const std::string l = lower(s.substr(0, 8));
  const std::size_t scheme = l.starts_with("https://") ? 8 : l.starts_with("http://") ? 7 : 0;
  return scheme != 0 && s.size() > scheme && s.find_first_of(" \t\r\n", 0) == std::string_view::npos &&
         s[scheme] != '/';
}

std::string isoDuration(std::string_view text) {
  std::array<long, 4> parts{-1, -1, -1, -1};
  std::size_t i = 0;
  bool any = false;
  const auto skipBlanks = [&] {
    while (i < text.size() && (isBlank(text[i]) || text[i] == ',')) ++i;
  };
  for (skipBlanks(); i < text.size(); skipBlanks()) {
    if (any && lower(text.substr(i, 4)) == "and ") {
      i += 4;
      continue;
    }
    long n = 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - digits < 6)
      n = n * 10 + (text[i++] - '0');
    if (i == digits) return {};
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t word = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    const int rank = unitRank(lower(text.substr(word, i - word)));
    if (rank < 0 || parts[rank] >= 0) return {};
    if (i < text.size() && text[i] == '.') ++i;
    parts[rank] = n;
    any = true;
  }
  if (!any) return {};
  std::string out = "P";
  if (parts[0] >= 0) out += std::to_string(parts[0]) + 'D';
  if (parts[1] >= 0 || parts[2] >= 0 || parts[3] >= 0) out += 'T';
  constexpr std::string_view kLetters = "DHMS";
  for (int k = 1; k < 4; ++k)
    if (parts[k] >= 0) out += std::to_string(parts[k]) + kLetters[k];
  return out;
}

std::string isoDate(std::string_view t) {
  const auto digit = [&](std::size_t k) { return std::isdigit(static_cast<unsigned char>(t[k])) != 0; };
  const bool whole = t.size() == 10;
  if ((t.size() != 8 && !whole) || t[2] != '/' || t[5] != '/' || !digit(0) || !digit(1) || !digit(3) ||
      !digit(4) || !digit(6) || !digit(7) || (whole && (!digit(8) || !digit(9))))
    return {};
  const auto two = [&](std::size_t k) { return (t[k] - '0') * 10 + (t[k + 1] - '0'); };
  const int month = two(0), day = two(3), yy = two(6);
  const int year = whole ? yy * 100 + two(8) : yy < 30 ? 2000 + yy : 1900 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap)) return {};
  char out[16];  // room for what the compiler cannot prove the ranges above keep out
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
  return out;
}

std::string schemaRecipe(const Recipe &recipe, int indent) {
  std::string text;
  appendSchemaRecipe(text, recipe);
  return Json::parse(text).dump(indent, ' ', false, Json::error_handler_t::replace);
}

void writeSchemaArray(std::ostream &out, const std::vector<Recipe> &recipes) {
  out << '[';
  std::string text;
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    text.assign(i ? ",\n  " : "\n  ");
    appendSchemaRecipe(text, recipes[i]);
    out << text;
  }
  out << (recipes.empty() ? "]\n" : "\n]\n");
}

}  // namespace exchange
