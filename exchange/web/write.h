#pragma once

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/recipe.h"

// The recipes for the web: as schema.org Recipe JSON, and as a static cookbook site whose pages carry that
// JSON, so that search engines and other recipe programs read them.
namespace exchange {

// The property of our own that carries the recipe as the JSON backup writes it (JsonWriter::appendRecipe);
// our import prefers it to the schema.org properties.
inline constexpr std::string_view kSchemaRecipeProperty = "saffronel:recipe";
// The file that marks a folder as a site (or schema folder) an earlier export made.
inline constexpr std::string_view kSiteMarker = ".saffronel-site";
// The longest file name of a recipe's page, ".html" included.
inline constexpr std::size_t kSiteNameMax = 60;

// The text as an ISO 8601 duration ("1 h 10 min", "45 minutes", "1 hour" -> "PT1H10M", "PT45M", "PT1H");
// empty when the text is not a duration.
std::string isoDuration(std::string_view text);

// A date of the form MM/DD/YY as YYYY-MM-DD (years 30 to 99 are 19xx, 00 to 29 20xx), or of the form
// MM/DD/YYYY; empty when the text is no such date.
std::string isoDate(std::string_view text);

// An amount as web recipe managers read it: a MealMaster unit code after its number written out ("1 c" is
// "1 cup", "3 tb" "3 tbsp", "2 c" "2 cups"); any other amount as it stands.
std::string webAmount(std::string_view amount);

// The preparation's paragraphs: its lines that are not blank, without the blanks around them.
std::vector<std::string_view> preparationParagraphs(std::string_view preparation);

// An absolute http or https address: the one kind of source that becomes the recipe's url and a link.
bool isWebAddress(std::string_view text);

// The recipe as one schema.org Recipe object, JSON text (indent as nlohmann::json::dump takes it).
std::string schemaRecipe(const Recipe &recipe, int indent = -1);

// The same object as writeSchemaArray writes each element of its array (on one line, without blanks
// between its members), appended to `out`. `backup`: the recipe's JSON as JsonWriter::appendRecipe writes it,
// when the caller has it; otherwise it is made.
void appendSchemaRecipe(std::string &out, const Recipe &recipe, std::string_view backup = {});

// The recipes as one JSON array of schema.org Recipe objects. The caller checks the stream.
void writeSchemaArray(std::ostream &out, const std::vector<Recipe> &recipes);

// The base name (no extension) each recipe's files get, in the recipes' order: lower-case ASCII letters,
// digits and "-", short enough that the name with ".html" holds at most kSiteNameMax bytes, "recipe-N"
// (N from 1) for a name that gives none, made unique with "-2", "-3" ... and never "index".
std::vector<std::string> siteNames(const std::vector<Recipe> &recipes);

// Text for HTML content and attribute values: & < > " as entities.
std::string htmlEscape(std::string_view text);

// The pages, as the site holds them. `names` are siteNames(recipes).
std::string recipePage(const Recipe &recipe);
std::string indexPage(const std::vector<Recipe> &recipes, const std::vector<std::string> &names);

// A folder the export will not write: it exists and no earlier export made it, or it is, holds or lies in
// the data directory, or its file system cannot exchange folders. Nothing was written.
class ExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the site into `dir`: index.html, NAME.html per recipe and the marker. `dir` must not exist, or
// must be a site an earlier export made, which the new one replaces; see ExportRefused. The site is
// written beside `dir`, synced, and renamed to `dir` (or exchanged with the earlier site, which is then
// removed), so `dir` is never half written. File-system failures throw std::system_error; the earlier
// site is then as it was. Returns notes on what was done but left behind (an earlier site that could not
// be removed).
std::vector<std::string> writeSite(const std::filesystem::path &dir, const std::vector<Recipe> &recipes,
                                   const std::filesystem::path &dataDir);

// NAME/recipe.json per recipe (one schema.org Recipe each), written into `dir` as writeSite writes.
std::vector<std::string> writeSchemaFolder(const std::filesystem::path &dir,
                                           const std::vector<Recipe> &recipes,
                                           const std::filesystem::path &dataDir);

}  // namespace exchange
