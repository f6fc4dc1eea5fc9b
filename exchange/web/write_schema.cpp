// Recipes as schema.org Recipe JSON.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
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

// Text with each malformed UTF-8 sequence as U+FFFD, as the schema.org properties are written.
std::string wellFormed(const std::string &text) {
  return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// The backup's object for the recipe. The backup writes text as it stands, which JSON cannot hold where it
// is not UTF-8: such a recipe's text is mended first, so that one bad byte does not end the export.
Json backupObject(const Recipe &r) {
  std::string text;
  JsonWriter::appendRecipe(text, r);
  try {
    return Json::parse(text);
  } catch (const Json::parse_error &) {
    Recipe mended = r;
    for (std::string *field :
         {&mended.name, &mended.date, &mended.type, &mended.ovenTemp, &mended.cookingType, &mended.prepTime,
          &mended.cookTime, &mended.preparation, &mended.title, &mended.yield, &mended.source})
      *field = wellFormed(*field);
    for (Line &line : mended.lines) {
      line.amount = wellFormed(line.amount);
      line.ingredient = wellFormed(line.ingredient);
    }
    for (std::string &c : mended.categories) c = wellFormed(c);
    text.clear();
    JsonWriter::appendRecipe(text, mended);
    return Json::parse(text);
  }
}

Json schemaObject(const Recipe &r) {
  Json j;
  j["@context"] = "https://schema.org";
  j["@type"] = "Recipe";
  j["name"] = r.title.empty() ? r.name : r.title;
  Json categories = Json::array();
  if (!r.type.empty()) categories.push_back(r.type);
  for (const std::string &c : r.categories)
    if (!trimmed(c).empty()) categories.push_back(std::string(trimmed(c)));
  if (!categories.empty()) j["recipeCategory"] = std::move(categories);
  if (!r.cookingType.empty()) j["cookingMethod"] = r.cookingType;
  Json ingredients = Json::array();
  for (const Line &line : r.lines) {
    const std::string_view amount = trimmed(line.amount), ingredient = trimmed(line.ingredient);
    // schema.org has no sections of ingredients: a heading is kept in the backup object alone.
    if ((amount.empty() && ingredient.empty()) || line.heading) continue;
    std::string text(amount);
    if (!amount.empty() && !ingredient.empty()) text += ' ';
    text += ingredient;
    ingredients.push_back(std::move(text));
  }
  if (!ingredients.empty()) j["recipeIngredient"] = std::move(ingredients);
  Json steps = Json::array();
  for (std::string_view p : preparationParagraphs(r.preparation))
    steps.push_back({{"@type", "HowToStep"}, {"text", p}});
  if (!steps.empty()) j["recipeInstructions"] = std::move(steps);
  if (std::string d = isoDuration(r.prepTime); !d.empty()) j["prepTime"] = d;
  if (std::string d = isoDuration(r.cookTime); !d.empty()) j["cookTime"] = d;
  if (!r.yield.empty()) j["recipeYield"] = r.yield;
  if (std::string d = isoDate(r.date); !d.empty()) j["datePublished"] = d;
  if (isWebAddress(r.source)) j["url"] = r.source;
  j[std::string(kSchemaRecipeProperty)] = backupObject(r);
  return j;
}

}  // namespace

std::vector<std::string_view> preparationParagraphs(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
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
  if (t.size() != 8 || t[2] != '/' || t[5] != '/' || !digit(0) || !digit(1) || !digit(3) || !digit(4) ||
      !digit(6) || !digit(7))
    return {};
  const auto two = [&](std::size_t k) { return (t[k] - '0') * 10 + (t[k + 1] - '0'); };
  const int month = two(0), day = two(3), yy = two(6);
  const int year = yy < 30 ? 2000 + yy : 1900 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap)) return {};
  char out[16];  // room for what the compiler cannot prove the ranges above keep out
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
  return out;
}

std::string schemaRecipe(const Recipe &recipe, int indent) {
  return schemaObject(recipe).dump(indent, ' ', false, Json::error_handler_t::replace);
}

void writeSchemaArray(std::ostream &out, const std::vector<Recipe> &recipes) {
  out << '[';
  bool first = true;
  for (const Recipe &r : recipes) {
    // Line breaks in the dump are layout only (those in strings are escaped), so each is indented.
    std::string text = schemaRecipe(r, 2);
    out << (first ? "\n  " : ",\n  ");
    first = false;
    for (char c : text) {
      out << c;
      if (c == '\n') out << "  ";
    }
  }
  out << (first ? "]\n" : "\n]\n");
}

}  // namespace exchange
