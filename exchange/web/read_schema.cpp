// The schema.org side of the web reader: JSON-LD blocks read leniently, the Recipe objects found anywhere
// in them, and each Recipe mapped to our recipe.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/json/json.h"
#include "exchange/mealmaster/text.h"
#include "exchange/web/read_internal.h"

namespace exchange::web {

namespace {

// Objects keep their members in the order the page writes them, so recipes come in page order.
using json = nlohmann::ordered_json;
namespace text = mealmaster::text;

// Objects and arrays nest no deeper than this in a block; a deeper block is not read.
constexpr int kMaxDepth = 512;

// JSON as pages write it: without a <!-- --> or CDATA wrapper, and with the control characters that some
// pages leave raw inside strings made blanks (a raw line break reads as a blank).
std::string tidied(std::string_view block) {
  const auto trim = [&] {
    const auto from = block.find_first_not_of(" \t\n\r\f");
    block = from == block.npos ? std::string_view()
                               : block.substr(from, block.find_last_not_of(" \t\n\r\f") - from + 1);
  };
  trim();
  for (bool again = true; again;) {
    again = false;
    for (const std::string_view open : {"<!--", "/*<![CDATA[*/", "//<![CDATA[", "<![CDATA["})
      if (block.starts_with(open)) block.remove_prefix(open.size()), trim(), again = true;
    for (const std::string_view close : {"-->", "/*]]>*/", "//]]>", "]]>"})
      if (block.ends_with(close)) block.remove_suffix(close.size()), trim(), again = true;
  }
  std::string out(block);
  bool inString = false, escaped = false;
  for (char &c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      else if (u < 0x20)
        c = ' ';
    } else if (c == '"') {
      inString = true;
    } else if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') {
      c = ' ';
    }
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

// The paragraphs of a text: HTML read as text, blanks collapsed, empty paragraphs left out.
std::vector<std::string> paragraphs(std::string_view s) {
  const std::string plain = detail::htmlText(s);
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

// A one-line text: a string (HTML read as text) or a number; empty for anything else.
std::string textOf(const json &v) {
  if (v.is_string()) return joined(paragraphs(v.get_ref<const std::string &>()), " ");
  if (v.is_number()) return numberText(v);
  return {};
}

// The texts of a value that is a text or a list of them.
std::vector<std::string> textsOf(const json &v) {
  std::vector<std::string> out;
  const auto add = [&](const json &e) {
    if (std::string t = textOf(e); !t.empty()) out.push_back(std::move(t));
  };
  if (v.is_array()) {
    for (const json &e : v) add(e);
  } else {
    add(v);
  }
  return out;
}

const json *member(const json &object, const char *name) {
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string memberText(const json &object, const char *name) {
  const json *v = member(object, name);
  if (!v) return {};
  if (v->is_array()) {
    const auto t = textsOf(*v);
    return t.empty() ? std::string() : t.front();
  }
  return textOf(*v);
}

bool isRecipeTypeName(const json &t) {
  if (!t.is_string()) return false;
  const std::string &s = t.get_ref<const std::string &>();
  return s == "Recipe" || s == "http://schema.org/Recipe" || s == "https://schema.org/Recipe" ||
         s == "schema:Recipe";
}

bool isRecipe(const json &v) {
  if (!v.is_object()) return false;
  const json *t = member(v, "@type");
  if (!t) return false;
  if (t->is_array()) return std::ranges::any_of(*t, isRecipeTypeName);
  return isRecipeTypeName(*t);
}

bool hasType(const json &v, std::string_view name) {
  const json *t = v.is_object() ? member(v, "@type") : nullptr;
  if (!t) return false;
  const auto is = [&](const json &e) {
    return e.is_string() && (e.get_ref<const std::string &>() == name ||
                             e.get_ref<const std::string &>().ends_with("schema.org/" + std::string(name)));
  };
  return t->is_array() ? std::ranges::any_of(*t, is) : is(*t);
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

// "2021-03-04" or a date-time starting with it, as the date box holds it: "03/04/21"; empty otherwise.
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
  std::snprintf(out, sizeof out, "%02d/%02d/%02d", m, d, y % 100);
  return out;
}

// The first yield that is more than a bare number ("4 servings" before "4"), else the first.
std::string yieldOf(const json &v) {
  const std::vector<std::string> all = textsOf(v);
  for (const std::string &t : all)
    if (t.find_first_not_of("0123456789.,/ ") != t.npos) return t;
  return all.empty() ? std::string() : all.front();
}

Recipe fromSchema(const json &o, const detail::PageParts *page) {
  Recipe r;
  r.name = memberText(o, "name");
  r.title = r.name;
  std::vector<std::string> categories;
  if (const json *c = member(o, "recipeCategory"))
    for (const std::string &t : textsOf(*c))
      for (std::size_t i = 0; i <= t.size();) {
        const std::size_t comma = std::min(t.find(',', i), t.size());
        std::string one = joined(paragraphs(std::string_view(t).substr(i, comma - i)), " ");
        if (!one.empty() && std::ranges::find(categories, one) == categories.end())
          categories.push_back(std::move(one));
        i = comma + 1;
      }
  if (!categories.empty()) {
    r.type = categories.front();
    r.categories.assign(categories.begin() + 1, categories.end());
  }
  if (const json *m = member(o, "cookingMethod")) r.cookingType = joined(textsOf(*m), ", ");
  const json *ingredients = member(o, "recipeIngredient");
  if (!ingredients) ingredients = member(o, "ingredients");
  if (ingredients)
    for (const std::string &t : textsOf(*ingredients)) r.lines.push_back(splitIngredient(t));
  std::vector<std::string> steps;
  if (const json *i = member(o, "recipeInstructions")) addInstructions(*i, steps, 0);
  r.preparation = joined(steps, "\n");
  r.prepTime = duration(memberText(o, "prepTime"));
  r.cookTime = duration(memberText(o, "cookTime"));
  if (const json *y = member(o, "recipeYield")) r.yield = yieldOf(*y);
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

void addRecipe(const json &o, const detail::PageParts *page, Found &found) {
  WebRecipe w;
  const json *own = member(o, "saffronel:recipe");
  if (own && own->is_object() && fromOwn(*own, w, found.notes)) {
    found.recipes.push_back(std::move(w));
    return;
  }
  w.recipe = fromSchema(o, page);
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
  bool inBlocks = false;
  for (std::size_t i = 0; i < parts.blocks.size(); ++i) {
    json block;
    try {
      block = parsed(tidied(parts.blocks[i]));
    } catch (const std::exception &e) {
      found.notes.push_back("JSON-LD block " + std::to_string(i + 1) +
                            " is not JSON: " + std::string(why(e)));
      continue;
    }
    const auto recipes = recipesIn(block);
    inBlocks = inBlocks || !recipes.empty();
    for (const json *r : recipes) addRecipe(*r, &parts, found);
  }
  if (!inBlocks)
    for (const json &item : parts.microdata) addRecipe(item, &parts, found);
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

Line splitIngredient(std::string_view s) {
  const std::u32string all = text::decodeUtf8(s);
  const std::u32string_view t = text::trim(all);
  const auto w = text::words(t);
  const auto isWhole = [](std::u32string_view x) {
    return !x.empty() && std::ranges::all_of(x, [](char32_t c) { return c >= '0' && c <= '9'; });
  };
  const auto isFraction = [](std::u32string_view x) {
    return text::isAmountWord(x) &&
           (x.find('/') != x.npos || x.back() == U'½' || x.back() == U'¼' || x.back() == U'¾');
  };
  std::size_t n = 0;  // words of the amount
  if (!w.empty() && text::isAmountWord(w[0])) {
    n = 1;
    if (w.size() > 2 && (w[1] == U"-" || w[1] == U"–") && text::isAmountWord(w[2]))
      n = 3;
    else if (w.size() > 1 && isWhole(w[0]) && isFraction(w[1]))
      n = 2;
    if (w.size() > n && !text::unitCodeFor(w[n]).empty()) ++n;
  } else if (!w.empty()) {
    const std::u32string_view first = w[0];
    const auto digits = first.find_first_not_of(U"0123456789.,/");
    if (digits != 0 && digits != first.npos && text::isAmountWord(first.substr(0, digits)) &&
        !text::unitCodeFor(first.substr(digits)).empty())
      n = 1;  // a unit written onto the number: "200g"
  }
  if (n == 0) return {"", text::toUtf8(t)};
  const std::u32string_view rest =
      text::trim(t.substr(static_cast<std::size_t>(w[n - 1].data() + w[n - 1].size() - t.data())));
  // An amount alone is not an ingredient: "2" with nothing after it stays the text.
  if (rest.empty()) return {"", text::toUtf8(t)};
  std::u32string amount(w[0]);
  for (std::size_t i = 1; i < n; ++i) amount += U' ', amount += w[i];
  return {text::toUtf8(amount), text::toUtf8(rest)};
}

std::string duration(std::string_view s) {
  const auto from = s.find_first_not_of(" \t");
  s = from == s.npos ? std::string_view() : s.substr(from, s.find_last_not_of(" \t") - from + 1);
  if (s.size() < 2 || (s[0] != 'P' && s[0] != 'p')) return std::string(s);
  long long days = 0, hours = 0, minutes = 0, seconds = 0;
  bool inTime = false, any = false;
  for (std::size_t i = 1; i < s.size();) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    if (c == 'T' && !inTime) {
      inTime = true;
      ++i;
      continue;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data() + s.size() || v < 0 || v > 100000) return std::string(s);
    i = static_cast<std::size_t>(end - s.data());
    const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    if (!inTime && unit == 'D')
      days += v;
    else if (!inTime && unit == 'W')
      days += 7 * v;
    else if (inTime && unit == 'H')
      hours += v;
    else if (inTime && unit == 'M')
      minutes += v;
    else if (inTime && unit == 'S')
      seconds += v;
    else
      return std::string(s);
    any = true;
  }
  if (!any) return std::string(s);
  std::string out;
  const auto add = [&](long long v, const char *unit) {
    if (v == 0) return;
    if (!out.empty()) out += ' ';
    out += std::to_string(v) + ' ' + unit;
  };
  add(days, "d");
  add(hours, "h");
  add(minutes, "min");
  add(seconds, "s");
  return out;
}

}  // namespace exchange::web
