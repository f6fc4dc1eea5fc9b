// The web readers' one splitter of an ingredient text into its amount with its unit and the rest, for the
// forms recipe pages write: fraction signs alone and after a digit, ranges, units written onto the number,
// a second amount after a slash, and the units of the languages recipes are written in.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "exchange/mealmaster/text.h"
#include "exchange/web/read.h"

namespace exchange::web {

namespace {

namespace text = mealmaster::text;

// Windows-1252 holds these three signs; the others are written as ASCII fractions ("⅓" is "1/3"), which the
// record holds and the amount columns read.
bool isCp1252Fraction(char32_t c) {
  return c == U'½' || c == U'¼' || c == U'¾';
}

// The fraction a sign stands for, as "n/d"; empty for a character that is none.
std::u32string_view fractionOf(char32_t c) {
  switch (c) {
    case U'½': return U"1/2";
    case U'¼': return U"1/4";
    case U'¾': return U"3/4";
    case U'⅐': return U"1/7";
    case U'⅑': return U"1/9";
    case U'⅒': return U"1/10";
    case U'⅓': return U"1/3";
    case U'⅔': return U"2/3";
    case U'⅕': return U"1/5";
    case U'⅖': return U"2/5";
    case U'⅗': return U"3/5";
    case U'⅘': return U"4/5";
    case U'⅙': return U"1/6";
    case U'⅚': return U"5/6";
    case U'⅛': return U"1/8";
    case U'⅜': return U"3/8";
    case U'⅝': return U"5/8";
    case U'⅞': return U"7/8";
    case U'↉': return U"0/3";
    default: return {};
  }
}

bool isDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool isSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x2009 || c == 0x202F || c == 0x2002 || c == 0x2003;
}

char32_t folded(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x141) return c == 0x141 ? 0x142 : c + 0x20;
  return c;
}

// A character that may follow a unit or a number: the word has ended.
bool endsWord(const std::u32string_view s, std::size_t i) {
  if (i >= s.size()) return true;
  const char32_t c = s[i];
  return isSpace(c) || c == ',' || c == '/' || c == '(' || c == ')' || c == ';' || c == ':' || c == '|' ||
         c == '-' || c == 0x2013 || c == 0x2014;
}

// The unit words of the languages recipe pages are written in, matched without regard to letter case (a
// trailing "." and "(s)" are taken with them). The MealMaster codes and their unit words count too.
constexpr std::u32string_view kUnits[] = {
    // English
    U"cup", U"cups", U"tablespoon", U"tablespoons", U"tbsp", U"tbsps", U"tbs", U"tbl", U"tbls", U"teaspoon",
    U"teaspoons", U"tsp", U"tsps", U"ounce", U"ounces", U"oz", U"fl oz", U"fl. oz", U"fluid ounce",
    U"fluid ounces", U"pound", U"pounds", U"lb", U"lbs", U"pint", U"pints", U"quart", U"quarts", U"gallon",
    U"gallons", U"pinch", U"pinches", U"dash", U"dashes", U"drop", U"drops", U"can", U"cans", U"package",
    U"packages", U"pkg", U"pkgs", U"packet", U"packets", U"stick", U"sticks", U"slice", U"slices", U"bunch",
    U"bunches", U"handful", U"handfuls", U"piece", U"pieces", U"small", U"medium", U"large", U"each",
    // metric
    U"g", U"gr", U"gm", U"gms", U"gram", U"grams", U"gramme", U"grammes", U"kg", U"kgs", U"kilo", U"kilos",
    U"kilogram", U"kilograms", U"mg", U"ml", U"mls", U"milliliter", U"milliliters", U"millilitre",
    U"millilitres", U"l", U"lt", U"ltr", U"liter", U"liters", U"litre", U"litres", U"dl", U"deciliter",
    U"decilitre", U"cl", U"centiliter", U"centilitre", U"cm", U"mm",
    // German
    U"el", U"tl", U"essl", U"teel", U"esslöffel", U"teelöffel", U"prise", U"prisen", U"msp", U"bund",
    U"dose", U"dosen", U"pck", U"päckchen", U"packung", U"stück", U"stk", U"becher", U"tasse", U"tassen",
    U"gramm", U"kilogramm", U"scheibe", U"scheiben", U"zweig", U"zweige",
    // French
    U"cs", U"cc", U"c. à s", U"c. à c", U"c.à.s", U"c.à.c", U"c.a.s", U"c.a.c", U"c à s", U"c à c", U"càs",
    U"càc", U"cuillère à soupe", U"cuillères à soupe", U"cuillère à café", U"cuillères à café", U"cuil.",
    U"pincée", U"pincées", U"verre", U"verres", U"sachet", U"sachets",
    // Spanish
    U"cucharada", U"cucharadas", U"cucharadita", U"cucharaditas", U"cda", U"cdas", U"cdta", U"cdtas", U"taza",
    U"tazas", U"pizca",
    // Italian
    U"cucchiaio", U"cucchiai", U"cucchiaino", U"cucchiaini", U"tazza", U"tazze", U"pizzico", U"bicchiere",
    U"bicchieri",
    // Dutch
    U"eetlepel", U"eetlepels", U"theelepel", U"theelepels", U"kopje", U"kopjes", U"snufje",
    // Nordic
    U"msk", U"tsk", U"ss", U"krm", U"spsk",
    // Polish
    U"łyżka", U"łyżki", U"łyżek", U"łyżeczka", U"łyżeczki", U"łyżeczek", U"szklanka", U"szklanki",
    U"szklanek", U"dag", U"szczypta",
    // Portuguese
    U"colher de sopa", U"colheres de sopa", U"colher de chá", U"colheres de chá", U"colher", U"colheres",
    U"xícara", U"xícaras", U"xícara de chá", U"xícaras de chá", U"pitada",
};

// The length of the unit at s[i], its "." and "(s)" included; 0 for none.
std::size_t unitAt(std::u32string_view s, std::size_t i) {
  std::size_t best = 0;
  const std::u32string_view rest = s.substr(i);
  for (const std::u32string_view u : kUnits) {
    if (u.size() <= best || rest.size() < u.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < u.size() && same; ++k) same = folded(rest[k]) == u[k];
    std::size_t n = u.size();
    if (same && n < rest.size() && rest[n] == '.' && u.back() != '.') ++n;
    if (same && (u.back() == '.' || endsWord(rest, n) || (rest.size() > n && rest[n] == '.'))) best = n;
  }
  // The MealMaster codes and unit words, which tell "T" from "t".
  std::size_t end = i;
  while (end < s.size() && !endsWord(s, end) && s[end] < 0x80) ++end;
  if (end > i && end - i > best) {
    std::u32string_view word = s.substr(i, end - i);
    if (!text::unitCodeFor(word).empty() ||
        (word.back() == '.' && !text::unitCodeFor(word.substr(0, word.size() - 1)).empty()))
      best = end - i;
  }
  if (best == 0) return 0;
  for (const std::u32string_view plural : {std::u32string_view(U"(s)"), std::u32string_view(U"(es)")})
    if (rest.substr(best).starts_with(plural)) return best + plural.size();
  return best;
}

struct Number {
  std::size_t end = 0;  // 0: none
  std::u32string written;
};

// A number at s[i]: 2, 1.5, 1,5, .5, 1/2, 1⁄2, ½, 1½, and "1 1/2", "1 ½" (a whole number and a fraction).
Number numberAt(std::u32string_view s, std::size_t i) {
  Number n;
  std::size_t k = i;
  while (k < s.size() && isDigit(s[k])) ++k;
  const bool whole = k > i;
  if (k < s.size() && (s[k] == '.' || s[k] == ',') && k + 1 < s.size() && isDigit(s[k + 1])) {
    ++k;
    while (k < s.size() && isDigit(s[k])) ++k;
    n.written.assign(s.substr(i, k - i));
    n.end = k;
    return n;
  }
  if (whole && k + 1 < s.size() && (s[k] == '/' || s[k] == 0x2044) && isDigit(s[k + 1])) {
    n.written.assign(s.substr(i, k - i));
    n.written += '/';
    for (++k; k < s.size() && isDigit(s[k]);) n.written += s[k++];
    n.end = k;
    return n;
  }
  n.written.assign(s.substr(i, k - i));
  std::size_t f = k;
  if (whole) {
    // A fraction after the whole number: written onto it ("1½") or after a blank ("1 1/2", "1 ½").
    std::size_t after = k;
    while (after < s.size() && isSpace(s[after])) ++after;
    if (after < s.size() && !fractionOf(s[after]).empty()) {
      f = after;
    } else if (after > k && after < s.size() && isDigit(s[after])) {
      std::size_t d = after;
      while (d < s.size() && isDigit(s[d])) ++d;
      if (d + 1 < s.size() && (s[d] == '/' || s[d] == 0x2044) && isDigit(s[d + 1])) {
        n.written += ' ';
        n.written.append(s.substr(after, d - after));
        n.written += '/';
        for (++d; d < s.size() && isDigit(s[d]);) n.written += s[d++];
        n.end = d;
        return n;
      }
    }
  }
  if (f < s.size() && !fractionOf(s[f]).empty()) {
    if (isCp1252Fraction(s[f]) && (f == k)) {
      n.written += s[f];
    } else if (isCp1252Fraction(s[f])) {
      n.written += ' ';
      n.written += s[f];
    } else {
      if (whole) n.written += ' ';
      n.written += fractionOf(s[f]);
    }
    n.end = f + 1;
    return n;
  }
  if (whole) n.end = k;
  return n;
}

std::size_t skipSpaces(std::u32string_view s, std::size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// The words that join the two ends of a range.
constexpr std::u32string_view kRangeWords[] = {U"to", U"bis", U"à", U"a", U"tot", U"til", U"do", U"or"};

}  // namespace

Line splitIngredient(std::string_view utf8) {
  const std::u32string all = text::decodeUtf8(utf8);
  std::u32string_view s = all;
  const auto trimmed = [](std::u32string_view v) {
    while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
    return v;
  };
  s = trimmed(s);
  // A list's check box or bullet before the line ("▢ 2 eggs").
  while (!s.empty() && (s.front() == U'▢' || s.front() == U'☐' || s.front() == U'□' || s.front() == U'•'))
    s = trimmed(s.substr(1));
  const std::u32string line(s);
  const auto whole = [&] { return Line{"", text::toUtf8(line)}; };
  std::size_t i = 0;
  const bool bracket = !s.empty() && s[0] == '[';  // "[18.20] | gm olive oil"
  if (bracket) i = skipSpaces(s, 1);
  Number first = numberAt(s, i);
  if (first.end == 0) return whole();
  std::u32string amount = first.written;
  i = first.end;
  if (bracket) {
    i = skipSpaces(s, i);
    if (i >= s.size() || s[i] != ']') return whole();
    i = skipSpaces(s, i + 1);
    if (i < s.size() && s[i] == '|') ++i;
  }
  // A range: "1-2", "3 – 4", "2 to 3".
  {
    std::size_t k = skipSpaces(s, i);
    std::size_t after = 0;
    if (k < s.size() && (s[k] == '-' || s[k] == 0x2013 || s[k] == 0x2014 || s[k] == 0x2012)) {
      after = skipSpaces(s, k + 1);
    } else if (k > i) {
      for (const std::u32string_view w : kRangeWords) {
        if (s.size() - k > w.size() && std::equal(w.begin(), w.end(), s.begin() + static_cast<long>(k),
                                                  [](char32_t a, char32_t b) { return a == folded(b); }) &&
            isSpace(s[k + w.size()])) {
          after = skipSpaces(s, k + w.size());
          break;
        }
      }
    }
    if (after != 0) {
      const Number second = numberAt(s, after);
      if (second.end != 0) {
        amount.append(s.substr(i, after - i));
        // Blanks inside the range as one blank each.
        amount.erase(std::unique(amount.begin(), amount.end(),
                                 [](char32_t a, char32_t b) { return isSpace(a) && isSpace(b); }),
                     amount.end());
        amount += second.written;
        i = second.end;
      }
    }
  }
  // A number that runs on into letters that are no unit ("2nd", "3x") is no amount; nor is "2%".
  std::size_t u = i;
  if (u < s.size() && !isSpace(s[u])) {
    const std::size_t n = unitAt(s, u);
    if (n == 0 && !endsWord(s, u)) return whole();
    if (n != 0) {
      amount.append(s.substr(u, n));
      i = u + n;
    }
  } else {
    u = skipSpaces(s, u);
    if (const std::size_t n = u < s.size() ? unitAt(s, u) : 0; n != 0) {
      amount += ' ';
      amount.append(s.substr(u, n));
      i = u + n;
    }
  }
  std::u32string_view rest = trimmed(s.substr(i));
  // A second amount after a slash ("100g/3½oz butter") stays with the ingredient.
  if (!rest.empty() && rest.front() == '/' && rest.size() > 1 &&
      (isDigit(rest[1]) || !fractionOf(rest[1]).empty()))
    rest = trimmed(rest.substr(1));
  while (!rest.empty() && (rest.front() == '|' || rest.front() == ',')) rest = trimmed(rest.substr(1));
  // An amount alone is not an ingredient: "2" with nothing after it stays the text.
  if (rest.empty()) return whole();
  return {text::toUtf8(amount), text::toUtf8(rest)};
}

}  // namespace exchange::web
