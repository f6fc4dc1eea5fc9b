// The schema.org side of the web reader: JSON-LD blocks read leniently, the Recipe objects found anywhere
// in them, and each Recipe mapped to our recipe.

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/json/json.h"
#include "exchange/mealmaster/text.h"
#include "exchange/web/read_internal.h"
#include "exchange/web/write.h"

namespace exchange::web {

namespace {

// Objects keep their members in the order the page writes them, so recipes come in page order.
using json = nlohmann::ordered_json;
namespace text = mealmaster::text;

// Objects and arrays nest no deeper than this in a block; a deeper block is not read.
constexpr int kMaxDepth = 512;

// Whether `s` starts with these tokens, blanks allowed around each; how much of it they take (0: not).
std::size_t tokensAt(std::string_view s, std::initializer_list<std::string_view> tokens) {
  std::size_t i = 0;
  for (const std::string_view t : tokens) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f')) ++i;
    if (s.substr(i, t.size()) != t) return 0;
    i += t.size();
  }
  return i;
}

// The same at the end of `s`.
std::size_t tokensAtEnd(std::string_view s, std::initializer_list<std::string_view> tokens) {
  std::size_t i = s.size();
  for (auto t = std::rbegin(tokens); t != std::rend(tokens); ++t) {
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t' || s[i - 1] == '\n' || s[i - 1] == '\r')) --i;
    if (i < t->size() || s.substr(i - t->size(), t->size()) != *t) return 0;
    i -= t->size();
  }
  return s.size() - i;
}

// JSON as pages write it: without a <!-- --> or CDATA wrapper (in any spacing) and the ";" after it, the
// control characters that some pages leave raw inside strings made blanks (a raw line break is a line break,
// which a one-line text reads as a blank), a "\" before a character that JSON does not escape dropped, and without the commas before a
// closing bracket or brace and the comments that JavaScript allows.
std::string tidied(std::string_view block) {
  const auto trim = [&] {
    const auto from = block.find_first_not_of(" \t\n\r\f");
    block = from == block.npos ? std::string_view()
                               : block.substr(from, block.find_last_not_of(" \t\n\r\f") - from + 1);
  };
  trim();
  for (bool again = true; again;) {
    again = false;
    for (const std::size_t n : {tokensAt(block, {"<!--"}), tokensAt(block, {"/*", "<![CDATA[", "*/"}),
                                tokensAt(block, {"//", "<![CDATA["}), tokensAt(block, {"<![CDATA["})})
      if (n != 0) {
        block.remove_prefix(n), trim(), again = true;
        break;
      }
    for (const std::size_t n : {tokensAtEnd(block, {"-->"}), tokensAtEnd(block, {"/*", "]]>", "*/"}),
                                tokensAtEnd(block, {"//", "]]>"}), tokensAtEnd(block, {"]]>"}),
                                tokensAtEnd(block, {";"})})
      if (n != 0) {
        block.remove_suffix(n), trim(), again = true;
        break;
      }
  }
  std::string out;
  out.reserve(block.size());
  bool inString = false;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    const auto u = static_cast<unsigned char>(c);
    if (inString) {
      if (c == '\\') {
        const char next = i + 1 < block.size() ? block[i + 1] : '\0';
        const bool hex4 = next == 'u' && i + 5 < block.size() &&
                          std::all_of(block.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                      block.begin() + static_cast<std::ptrdiff_t>(i + 6),
                                      [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; });
        if (std::string_view("\"\\/bfnrt").find(next) != std::string_view::npos && next != '\0') {
          out += c;
          out += next;
          ++i;
        } else if (hex4) {
          out += c;
        }
        // else: a "\" JSON does not know, dropped; the character after it stays.
      } else if (c == '"') {
        inString = false;
        out += c;
      } else if (c == '\n' || c == '\r') {
        out += c == '\n' ? "\\n" : "\\r";  // a line break as the page wrote it, which ends a line of a list
      } else {
        out += u < 0x20 ? ' ' : c;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == ',') {
      const std::size_t next = block.find_first_not_of(" \t\n\r\f", i + 1);
      if (next == block.npos || block[next] == '}' || block[next] == ']') continue;
    } else if (c == '/' && i + 1 < block.size() && (block[i + 1] == '/' || block[i + 1] == '*')) {
      const bool line = block[i + 1] == '/';
      const std::size_t end = line ? block.find_first_of("\n\r", i + 2) : block.find("*/", i + 2);
      if (end == block.npos) break;
      i = line ? end : end + 1;
      out += ' ';
      continue;
    } else if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') {
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

json parsed(std::string_view s) {
  return json::parse(s, [](int depth, json::parse_event_t, json &) {
    if (depth > kMaxDepth)
      throw std::runtime_error("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return true;
  });
}

// An ISO 8601 duration in seconds: "PT1H10M", "P0DT0H10M0S", "PT900S", "P2D", "P1W", "PT1.5H", and as pages
// also write it, days after the T ("PT0D4H45M") and years and months of nothing ("P0Y0M0DT0H35M0.000S").
// Nothing for a text that is no such duration.
std::optional<long long> durationSeconds(std::string_view s) {
  if (s.size() < 2 || (s[0] != 'P' && s[0] != 'p')) return std::nullopt;
  double total = 0;
  bool inTime = false, any = false;
  for (std::size_t i = 1; i < s.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (c == 'T' && !inTime) {
      inTime = true;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' || s[end] == ','))
      ++end;
    if (end == i || end == s.size()) return std::nullopt;
    std::string number(s.substr(i, end - i));
    std::ranges::replace(number, ',', '.');
    double v = 0;
    const auto [stop, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || stop != number.data() + number.size() || v > 1e6) return std::nullopt;
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(s[end])));
    i = end + 1;
    if (unit == 'W' && !inTime)
      total += v * 7 * 86400;
    else if (unit == 'D')
      total += v * 86400;
    else if (unit == 'H' && inTime)
      total += v * 3600;
    else if (unit == 'M' && inTime)
      total += v * 60;
    else if (unit == 'S' && inTime)
      total += v;
    else if ((unit == 'Y' || unit == 'M') && !inTime && v == 0)
      ;  // years or months of nothing
    else
      return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  return static_cast<long long>(std::llround(total));
}

// Seconds as the time boxes show a time: "1 h 30 min", "15 min", "2 d", "1 min 30 s"; empty for none.
std::string shownDuration(long long seconds) {
  std::string out;
  const auto add = [&](long long v, const char *unit) {
    if (v == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(v) + ' ' + unit;
  };
  add(seconds / 86400, "d");
  add(seconds % 86400 / 3600, "h");
  add(seconds % 3600 / 60, "min");
  add(seconds % 60, "s");
  return out;
}

// Whether a text still holds a character reference ("&amp;", "&#176;", "&#x2019;"): a page that encoded
// its text twice.
bool holdsEntity(std::string_view s) {
  for (std::size_t at = s.find('&'); at != s.npos; at = s.find('&', at + 1)) {
    std::size_t i = at + 1;
    const bool numeric = i < s.size() && s[i] == '#';
    if (numeric) ++i;
    const bool hex = numeric && i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t from = i;
    while (i < s.size() && i - from < 32 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(s[i])) != 0
                : numeric ? std::isdigit(static_cast<unsigned char>(s[i])) != 0
                          : std::isalnum(static_cast<unsigned char>(s[i])) != 0))
      ++i;
    if (i > from && i < s.size() && s[i] == ';') return true;
  }
  return false;
}

// The paragraphs of a text: HTML read as text (references decoded again while some are left, tags only
// the first time), blanks collapsed, empty paragraphs left out.
std::vector<std::string> paragraphs(std::string_view s) {
  std::string plain = detail::htmlText(s);
  for (int again = 0; again < 3 && holdsEntity(plain); ++again) {
    std::string escaped;
    for (const char c : plain) escaped += c == '<' ? std::string_view("&lt;") : std::string_view(&c, 1);
    plain = detail::htmlText(escaped);
  }
  std::vector<std::string> out;
  std::string line;
  const auto end = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t i = 0; i < plain.size();) {
    const std::size_t at = i;
    const char32_t c = text::nextUtf8(plain, i);
    if (c == '\n' || c == '\r') {
      end();
    } else if (c == ' ' || c == '\t' || c == 0xA0 || c == '\f' || c == '\v') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else if (!text::isControl(c)) {
      line.append(plain, at, i - at);
    }
  }
  end();
  return out;
}

std::string joined(const std::vector<std::string> &parts, std::string_view by) {
  std::string out;
  for (const std::string &p : parts) {
    if (!out.empty()) out += by;
    out += p;
  }
  return out;
}

std::string numberText(const json &v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  const double d = v.get<double>();
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
    return std::to_string(static_cast<long long>(d));
  return v.dump();
}

// A member by its name, in any letter case (pages write "RecipeInstructions", "ItemListElement").
const json *member(const json &object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  if (it == object.end())
    for (it = object.begin(); it != object.end(); ++it)
      if (std::ranges::equal(it.key(), name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }))
        break;
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The first member of these names that a value has.
const json *anyMember(const json &object, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (const json *v = member(object, name)) return v;
  return nullptr;
}

// A one-line text: a string (HTML read as text), a number, or an object that holds one (a Duration's
// "@value", a QuantitativeValue's value and unit, a thing's text or name); empty for anything else.
std::string textOf(const json &v, int depth = 0) {
  if (v.is_string()) return joined(paragraphs(v.get_ref<const std::string &>()), " ");
  if (v.is_number()) return numberText(v);
  if (!v.is_object() || depth > 4) return {};
  if (const json *value = anyMember(v, {"@value", "value"})) {
    std::string t = textOf(*value, depth + 1);
    if (const json *unit = member(v, "unitText"); unit && !t.empty())
      if (std::string u = textOf(*unit, depth + 1); !u.empty()) t += ' ' + u;
    return t;
  }
  if (const json *low = member(v, "minValue"))
    if (const json *high = member(v, "maxValue")) {
      std::string t = textOf(*low, depth + 1) + '-' + textOf(*high, depth + 1);
      if (const json *unit = member(v, "unitText"))
        if (std::string u = textOf(*unit, depth + 1); !u.empty()) t += ' ' + u;
      return t;
    }
  if (const json *body = anyMember(v, {"text", "name"})) return textOf(*body, depth + 1);
  return {};
}

// The texts of a value that is a text or a list of them, lists in lists read as one; with `lines`, each
// paragraph of a text is a text of its own (an ingredient text that holds several lines).
void addTexts(const json &v, std::vector<std::string> &out, int depth, bool lines) {
  if (v.is_array()) {
    if (depth < kMaxDepth)
      for (const json &e : v) addTexts(e, out, depth + 1, lines);
  } else if (lines && v.is_string()) {
    for (std::string &p : paragraphs(v.get_ref<const std::string &>())) out.push_back(std::move(p));
  } else if (std::string t = textOf(v); !t.empty()) {
    out.push_back(std::move(t));
  }
}

std::vector<std::string> textsOf(const json &v, bool lines = false) {
  std::vector<std::string> out;
  addTexts(v, out, 0, lines);
  return out;
}

std::string memberText(const json &object, std::string_view name) {
  const json *v = member(object, name);
  if (!v) return {};
  const auto t = textsOf(*v);
  return t.empty() ? std::string() : t.front();
}

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A @type value that names the type: "Recipe", "http://schema.org/Recipe", "schema:Recipe", in any case.
bool namesType(const json &t, std::string_view name) {
  if (!t.is_string()) return false;
  std::string_view s = t.get_ref<const std::string &>();
  if (const auto slash = s.find_last_of("/:"); slash != s.npos) {
    const std::string_view prefix = s.substr(0, slash + 1);
    if (!sameLetters(prefix, "schema:") && !(prefix.size() >= 11 && sameLetters(prefix.substr(prefix.size() - 11), "schema.org/")))
      return false;
    s.remove_prefix(slash + 1);
  }
  return sameLetters(s, name);
}

bool hasType(const json &v, std::string_view name) {
  const json *t = member(v, "@type");
  if (!t) return false;
  const auto is = [&](const json &e) { return namesType(e, name); };
  return t->is_array() ? std::ranges::any_of(*t, is) : is(*t);
}

bool isRecipe(const json &v) {
  return v.is_object() && hasType(v, "Recipe");
}

// Every Recipe object anywhere in a value, in document order; a Recipe is not looked into further.
std::vector<const json *> recipesIn(const json &root) {
  std::vector<const json *> found, stack{&root};
  while (!stack.empty()) {
    const json *v = stack.back();
    stack.pop_back();
    if (isRecipe(*v)) {
      found.push_back(v);
    } else if (v->is_object() || v->is_array()) {
      const std::size_t mark = stack.size();
      for (const json &e : *v) stack.push_back(&e);
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
  }
  return found;
}

// An absolute http(s) address, with nothing in it that an address cannot hold unescaped (blanks, line breaks,
// control characters).
bool isWebAddress(std::string_view url) {
  if (std::ranges::any_of(url, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
    return false;
  return (url.starts_with("http://") && url.size() > 7) || (url.starts_with("https://") && url.size() > 8);
}

// recipeInstructions in any of its forms to paragraphs: a text (perhaps HTML), a list, HowToSteps
// (text, else name), HowToSections (their name, then their steps).
void addInstructions(const json &v, std::vector<std::string> &out, int depth) {
  if (depth > kMaxDepth) return;
  if (v.is_string()) {
    for (std::string &p : paragraphs(v.get_ref<const std::string &>())) out.push_back(std::move(p));
  } else if (v.is_array()) {
    for (const json &e : v) addInstructions(e, out, depth + 1);
  } else if (v.is_object()) {
    const json *steps = member(v, "itemListElement");
    if (hasType(v, "HowToSection") || (steps && !member(v, "text"))) {
      if (std::string name = memberText(v, "name"); !name.empty()) out.push_back(std::move(name));
      if (steps) addInstructions(*steps, out, depth + 1);
      return;
    }
    const json *body = member(v, "text");
    if (!body || !body->is_string()) body = member(v, "name");
    if (body) addInstructions(*body, out, depth + 1);
  }
}

// "2021-03-04" or a date-time starting with it, as the date box holds it: "03/04/21"; a year that two digits
// do not tell (before 1930 or after 2029, which the export reads as 19xx and 20xx) in four, which the
// record's date field holds too: "05/01/2069". Empty otherwise.
std::string dateOf(std::string_view s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return {};
  int y = 0, m = 0, d = 0;
  const auto num = [&](std::size_t at, std::size_t n, int &out) {
    const char *end = s.data() + at + n;
    return std::from_chars(s.data() + at, end, out).ptr == end;
  };
  if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d) || (s.size() > 10 && s[10] != 'T' && s[10] != ' '))
    return {};
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return {};
  char out[32];
  if (y < 1930 || y > 2029)
    std::snprintf(out, sizeof out, "%02d/%02d/%04d", m, d, y);
  else
    std::snprintf(out, sizeof out, "%02d/%02d/%02d", m, d, y % 100);
  return out;
}

// The yields a page gives (texts, numbers, lists, QuantitativeValues): the first that is more than a bare
// number ("4 servings" before "4"), else the first.
std::string yieldOf(const json &v) {
  const std::vector<std::string> all = textsOf(v);
  for (const std::string &t : all)
    if (t.find_first_not_of("0123456789.,/ ") != t.npos) return t;
  return all.empty() ? std::string() : all.front();
}

// A time of the recipe as the time boxes show it: an ISO 8601 duration or a Duration object ("1 h 30 min"),
// a bare number as minutes, a text such as "1 hour 10 minutes" read as one. Any other text is kept as it
// stands, with a note.
std::string timeOf(const json &o, std::string_view name, std::string_view label,
                   std::vector<std::string> &notes) {
  const json *v = member(o, name);
  if (!v) return {};
  while (v->is_array() && !v->empty()) v = &v->front();
  if (v->is_number()) {
    const double minutes = v->get<double>();
    if (std::isfinite(minutes) && minutes >= 0 && minutes < 1e6)
      return shownDuration(static_cast<long long>(std::llround(minutes * 60)));
  }
  const std::string t = textOf(*v);
  if (t.empty()) return {};
  if (const auto seconds = durationSeconds(t)) return shownDuration(*seconds);
  if (const std::string iso = isoDuration(t); !iso.empty())
    if (const auto seconds = durationSeconds(iso)) return shownDuration(*seconds);
  notes.push_back(std::string(label) + " \"" + t + "\" is no duration: kept as it stands");
  return t;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

Recipe fromSchema(const json &o, const detail::PageParts *page, std::vector<std::string> &notes) {
  Recipe r;
  r.name = memberText(o, "name");
  r.title = r.name;
  std::vector<std::string> categories;
  if (const json *c = member(o, "recipeCategory"))
    for (const std::string &t : textsOf(*c))
      for (std::size_t i = 0; i <= t.size();) {
        const std::size_t comma = std::min(t.find(',', i), t.size());
        std::string one = joined(paragraphs(std::string_view(t).substr(i, comma - i)), " ");
        // A number is a site's own category id, not a type.
        if (!one.empty() && !allDigits(one) && std::ranges::find(categories, one) == categories.end())
          categories.push_back(std::move(one));
        i = comma + 1;
      }
  if (!categories.empty()) {
    r.type = categories.front();
    r.categories.assign(categories.begin() + 1, categories.end());
  }
  if (const json *m = member(o, "cookingMethod")) r.cookingType = joined(textsOf(*m), ", ");
  // Each line of an ingredient text that holds several is a line of its own.
  if (const json *ingredients = anyMember(o, {"recipeIngredient", "ingredients", "ingredient"}))
    for (const std::string &line : textsOf(*ingredients, true)) r.lines.push_back(splitIngredient(line));
  std::vector<std::string> steps;
  if (const json *i = anyMember(o, {"recipeInstructions", "instructions"})) addInstructions(*i, steps, 0);
  r.preparation = joined(steps, "\n");
  r.prepTime = timeOf(o, "prepTime", "preparation time", notes);
  r.cookTime = timeOf(o, "cookTime", "cooking time", notes);
  r.totalTime = timeOf(o, "totalTime", "total time", notes);
  if (const json *y = member(o, "recipeYield")) r.yield = yieldOf(*y);
  if (r.yield.empty())
    if (const json *y = member(o, "yield")) r.yield = yieldOf(*y);
  r.date = dateOf(memberText(o, "datePublished"));
  if (const std::string url = memberText(o, "url"); isWebAddress(url))
    r.source = url;
  else if (page && isWebAddress(page->canonical))
    r.source = page->canonical;
  else if (page && isWebAddress(page->ogUrl))
    r.source = page->ogUrl;
  return r;
}

// Our own recipe object that an export of ours puts beside the schema.org properties: the whole recipe.
bool fromOwn(const json &own, WebRecipe &out, std::vector<std::string> &notes) {
  std::istringstream in(json{{"recipes", json::array({own})}}.dump());
  std::vector<JsonRecipe> read;
  try {
    readJson(in, [&](JsonRecipe &&r) { read.push_back(std::move(r)); }, JsonLines::All);
  } catch (const JsonError &e) {
    notes.push_back("the saffronel:recipe of a recipe is not read (" + e.reason() +
                    "); its schema.org properties are");
    return false;
  }
  if (read.size() != 1) return false;
  if (!read.front().named) {
    notes.push_back("the saffronel:recipe of a recipe has no name; its schema.org properties are read");
    return false;
  }
  out.recipe = std::move(read.front().recipe);
  out.notes = std::move(read.front().notes);
  out.notes.insert(out.notes.end(), read.front().ignored.begin(), read.front().ignored.end());
  out.own = true;
  return true;
}

// A recipe found, its ingredients or steps taken from the page's layout where its schema.org data lack
// them (`layout`, for a page with this one recipe only).
void addRecipe(const json &o, const detail::PageParts *page, Found &found, const json *layout = nullptr) {
  WebRecipe w;
  const json *own = member(o, "saffronel:recipe");
  if (own && own->is_object() && fromOwn(*own, w, found.notes)) {
    found.recipes.push_back(std::move(w));
    return;
  }
  w.recipe = fromSchema(o, page, w.notes);
  if (layout && !layout->empty() && (w.recipe.lines.empty() || w.recipe.preparation.empty())) {
    std::vector<std::string> ignored;
    const Recipe shown = fromSchema(*layout, nullptr, ignored);
    if (w.recipe.lines.empty() && !shown.lines.empty()) {
      w.recipe.lines = shown.lines;
      w.notes.push_back("ingredients read from the page's layout (its schema.org data give none)");
    }
    if (w.recipe.preparation.empty() && !shown.preparation.empty()) {
      w.recipe.preparation = shown.preparation;
      w.notes.push_back("steps read from the page's layout (its schema.org data give none)");
    }
  }
  if (w.recipe.lines.empty() && w.recipe.preparation.empty()) {
    found.notes.push_back("recipe \"" + w.recipe.name +
                          "\" has neither ingredients nor instructions: skipped");
    return;
  }
  found.recipes.push_back(std::move(w));
}

std::string_view why(const std::exception &e) {
  std::string_view what = e.what();
  // The parser's messages start with its own name and number: "[json.exception.parse_error.101] ...".
  if (what.starts_with("[json.exception.")) what.remove_prefix(std::min(what.size(), what.find("] ") + 2));
  return what;
}

}  // namespace

namespace detail {

Found recipesOf(const PageParts &parts) {
  Found found;
  std::vector<json> blocks;
  std::vector<const json *> recipes;
  for (std::size_t i = 0; i < parts.blocks.size(); ++i) {
    try {
      blocks.push_back(parsed(tidied(parts.blocks[i])));
    } catch (const std::exception &e) {
      found.notes.push_back("JSON-LD block " + std::to_string(i + 1) +
                            " is not JSON: " + std::string(why(e)));
    }
  }
  for (const json &block : blocks)
    for (const json *r : recipesIn(block)) recipes.push_back(r);
  if (recipes.empty())
    for (const json &item : parts.microdata) recipes.push_back(&item);
  const json *layout = recipes.size() == 1 ? &parts.layout : nullptr;
  for (const json *r : recipes) addRecipe(*r, &parts, found, layout);
  // A page without schema.org data is read from its layout when it shows both ingredients and steps.
  if (recipes.empty() && member(parts.layout, "recipeIngredient") && member(parts.layout, "recipeInstructions")) {
    addRecipe(parts.layout, &parts, found);
    if (!found.recipes.empty())
      found.recipes.back().notes.push_back("read from the page's layout: it has no schema.org recipe");
  }
  return found;
}

}  // namespace detail

Found readPageHere(std::string_view bytes) {
  return detail::recipesOf(detail::pageParts(decodePage(bytes)));
}

Found readSchemaHere(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Found found;
  json doc;
  try {
    doc = parsed(tidied(bytes));
  } catch (const std::exception &e) {
    found.notes.push_back("not JSON: " + std::string(why(e)));
    return found;
  }
  for (const json *r : recipesIn(doc)) addRecipe(*r, nullptr, found);
  return found;
}

std::string duration(std::string_view s) {
  const auto from = s.find_first_not_of(" \t");
  s = from == s.npos ? std::string_view() : s.substr(from, s.find_last_not_of(" \t") - from + 1);
  if (const auto seconds = durationSeconds(s)) return shownDuration(*seconds);
  return std::string(s);
}

}  // namespace exchange::web
