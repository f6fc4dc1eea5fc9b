/*
 * Checks what a recipe becomes on the web: an HTML page with an embedded JSON-LD block, a
 * schema.org object, and a whole site folder on disk. Recipes are built by small helpers, written
 * by the export, then parsed again with gumbo and nlohmann::json, so the checks look at the
 * meaning a reader gets and seldom at raw bytes. Some tests go one step further and feed the
 * output to the import code. The folder tests share a fixture with a temporary directory, and
 * compare snapshots taken before and after a write to show that a refused or failed export changes
 * nothing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/json/json.h"
#include "exchange/web/read.h"
#include "exchange/web/write.h"
#include "tests/support/failinglayer.h"
#include "tests/support/failureloop.h"
#include "tests/support/tempdir.h"

namespace exchange {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// The default type matters to callers: a recipe made with a name alone still has a category, and a
// test that wants none must pass an empty type.
Recipe named(std::string name, std::string type = "Dessert") {
  Recipe r;
  r.name = std::move(name);
  r.type = std::move(type);
  return r;
}

// Sets awkward values on purpose, and several tests depend on them: the title differs from the
// name and wins as heading and schema name, and the cook time is a text that cannot become a
// duration.
Recipe full() {
  Recipe r;
  r.name = "Apple Crumble";
  r.title = "Apple Crumble with Oats";
  r.date = "03/04/97";
  r.type = "Dessert";
  r.categories = {"Baking", "Fruit"};
  r.ovenTemp = "180 C";
  r.cookingType = "Bake";
  r.prepTime = "20 minutes";
  r.cookTime = "about an hour";
  r.totalTime = "1 h 30 min";
  r.yield = "6 servings";
  r.source = "https://example.org/crumble#recipe";
  // The second row is blank: pages and recipeIngredient drop it, while the backup object keeps it.
  // The last row has no amount, so its text must come out without a leading space.
  r.lines = {{"4", "apples"}, {"", ""}, {"100 g", "oats"}, {"", "salt to taste"}};
  // Holds an empty line, indentation, trailing spaces and a lone carriage return as a line break.
  // It must come out as three trimmed paragraphs or steps, yet survive unchanged in the backup
  // object.
  r.preparation = "Peel the apples.\n\n  Mix oats and butter.  \rBake.";
  return r;
}

// What a browser makes of a page: its parsed tree.
class Page {
 public:
  // The tree keeps pointers into the text it was parsed from, so the page owns a copy of the HTML.
  // The member html_ must stay declared before tree_, since members are initialised in declaration
  // order and the parse reads html_.
  explicit Page(const std::string &html) : html_(html), tree_(gumbo_parse(html_.c_str())) {}
  ~Page() { gumbo_destroy_output(&kGumboDefaultOptions, tree_); }
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  // Gives the elements in document order, which lets tests pick them by index. The pointers belong
  // to the tree and die with the Page, so keep the Page in a variable while using them.
  std::vector<const GumboElement *> elements(GumboTag tag) const {
    std::vector<const GumboElement *> out;
    collect(tree_->root, tag, out);
    return out;
  }
  // Joins the text of all nested elements, with character references already decoded by the
  // parser. Comments add nothing. A name that was taken for markup would therefore lose its tags
  // here and no longer equal the original string.
  static std::string text(const GumboElement *e) {
    std::string out;
    for (unsigned i = 0; i < e->children.length; ++i) {
      const auto *child = static_cast<const GumboNode *>(e->children.data[i]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
        out += child->v.text.text;
      else if (child->type == GUMBO_NODE_ELEMENT)
        out += text(&child->v.element);
    }
    return out;
  }
  // A missing attribute and an empty one both give an empty string, so this cannot tell them
  // apart.
  static std::string attribute(const GumboElement *e, const char *name) {
    const GumboAttribute *a = gumbo_get_attribute(&e->attributes, name);
    return a ? a->value : "";
  }
  // The JSON-LD blocks' text, parsed.
  std::vector<json> jsonLd() const {
    // A block that is not valid JSON makes json::parse throw, which fails the calling test without
    // a check of its own.
    std::vector<json> out;
    for (const GumboElement *s : elements(GUMBO_TAG_SCRIPT))
      if (attribute(s, "type") == "application/ld+json") out.push_back(json::parse(text(s)));
    return out;
  }

 private:
  // Adds a node before its children, which gives document order. Template nodes also store their
  // content in v.element, so they are walked like elements; other node types have no element to
  // read and end the descent.
  static void collect(const GumboNode *n, GumboTag tag, std::vector<const GumboElement *> &out) {
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) return;
    if (n->v.element.tag == tag) out.push_back(&n->v.element);
    for (unsigned i = 0; i < n->v.element.children.length; ++i)
      collect(static_cast<const GumboNode *>(n->v.element.children.data[i]), tag, out);
  }
  std::string html_;
  GumboOutput *tree_;
};

// Names a page must show as text, whose JSON-LD block they must not end or leave.
const std::vector<std::string> kHostileNames = {
    "<script>alert(1)</script>",
    "Pie</script><script>alert(1)</script>",
    "Tart </SCRIPT > & <!-- \"quoted\" 'single'",
    "<\\/script> \\u003c &amp; &lt;b&gt;",
    "</title><style>body{display:none}</style>",
};

TEST(WebPage, HostileNamesStayTextInThePageAndInItsJsonLd) {
  for (const std::string &hostile : kHostileNames) {
    SCOPED_TRACE(hostile);
    // The same string goes into the name, the type, an ingredient and the preparation, so one pass
    // covers each place where the page or its JSON must escape it. The name that already looks
    // escaped must come back literally, not decoded once too often.
    Recipe r = named(hostile, hostile);
    r.lines = {{"1 <b>", hostile}};
    r.preparation = hostile;
    // The double quote and bracket would close the href attribute and its tag if they were written
    // raw.
    r.source = "https://example.org/?q=\"><script>alert(1)</script>&x='1'";
    const std::string html = recipePage(r);
    const Page page(html);

    const std::vector<const GumboElement *> scripts = page.elements(GUMBO_TAG_SCRIPT);
    // The page's own JSON-LD block is the one script expected. A second one would mean that a name
    // had become markup. The check is fatal because scripts[0] is read below.
    ASSERT_EQ(scripts.size(), 1u);
    const std::vector<json> blocks = page.jsonLd();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]["name"], hostile);
    EXPECT_EQ(blocks[0]["recipeCategory"], json::array({hostile}));
    EXPECT_EQ(blocks[0]["recipeIngredient"], json::array({"1 <b> " + hostile}));
    EXPECT_EQ(blocks[0]["saffronel:recipe"]["name"], hostile);
    // The names were parsed correctly from this block although its raw text has no less-than sign,
    // so they must be written as JSON escapes. Without that sign neither a closing script tag nor
    // a comment opener can occur in it.
    EXPECT_EQ(Page::text(scripts[0]).find('<'), std::string::npos);

    ASSERT_EQ(page.elements(GUMBO_TAG_H1).size(), 1u);
    EXPECT_EQ(Page::text(page.elements(GUMBO_TAG_H1)[0]), hostile);
    ASSERT_EQ(page.elements(GUMBO_TAG_TITLE).size(), 1u);
    EXPECT_EQ(Page::text(page.elements(GUMBO_TAG_TITLE)[0]), hostile);
    // The page has one style element of its own; the name that closes the title and opens a style
    // would make it two.
    EXPECT_EQ(page.elements(GUMBO_TAG_STYLE).size(), 1u);
    const std::vector<const GumboElement *> links = page.elements(GUMBO_TAG_A);
    ASSERT_EQ(links.size(), 2u);  // back to the index, and the source
    EXPECT_EQ(Page::attribute(links[1], "href"), r.source);
    const std::vector<const GumboElement *> cells = page.elements(GUMBO_TAG_TD);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(Page::text(cells[0]), "1 <b>");
    EXPECT_EQ(Page::text(cells[1]), hostile);
  }
}

TEST(WebPage, IndexListsEachTypeWithItsRecipesAsText) {
  std::vector<Recipe> recipes = {named("Scones", "baking"), named(kHostileNames[0], "<b>Soup</b>"),
                                 named("Flan", "Dessert"), named("Bread", "Baking"), named("Plain", "")};
  // The names run parallel to the recipes by index, and the index page takes both, so the two
  // lists must have the same length and order.
  const std::vector<std::string> names = siteNames(recipes);
  const Page page(indexPage(recipes, names));
  // By byte value a capital D sorts before a small b, so finding "baking" ahead of "Dessert" shows
  // an order that ignores case. The recipe with an empty type gets its own heading, placed last.
  std::vector<std::string> headings;
  for (const GumboElement *h : page.elements(GUMBO_TAG_H2)) headings.push_back(Page::text(h));
  // Types that differ in letter case only are one, spelled as the first recipe of it has it (as the finder
  // lists them).
  EXPECT_THAT(headings, ElementsAre("<b>Soup</b>", "baking", "Dessert", "Without a type"));
  // Links are keyed by their text, so the size check works only because the five names differ; two
  // recipes of one name would fall together here.
  std::map<std::string, std::string> links;
  for (const GumboElement *a : page.elements(GUMBO_TAG_A)) links[Page::text(a)] = Page::attribute(a, "href");
  EXPECT_EQ(links.size(), recipes.size());
  for (std::size_t i = 0; i < recipes.size(); ++i) EXPECT_EQ(links[recipes[i].name], names[i] + ".html");
  EXPECT_TRUE(page.elements(GUMBO_TAG_SCRIPT).empty());
}

TEST(WebPage, ShowsTheRecipeWithoutItsBlankLinesAndParagraphs) {
  const Page page(recipePage(full()));
  EXPECT_EQ(Page::text(page.elements(GUMBO_TAG_H1)[0]), "Apple Crumble with Oats");
  std::vector<std::string> cells, paragraphs, facts;
  for (const GumboElement *td : page.elements(GUMBO_TAG_TD)) cells.push_back(Page::text(td));
  for (const GumboElement *p : page.elements(GUMBO_TAG_P)) paragraphs.push_back(Page::text(p));
  // The facts show the recipe's texts as they were entered: "about an hour" and "03/04/97" appear
  // here, although the schema object drops the first and rewrites the second as an ISO date.
  for (const GumboElement *dd : page.elements(GUMBO_TAG_DD)) facts.push_back(Page::text(dd));
  EXPECT_THAT(cells, ElementsAre("4", "apples", "100 g", "oats", "", "salt to taste"));
  EXPECT_THAT(paragraphs, ElementsAre("Peel the apples.", "Mix oats and butter.", "Bake."));
  EXPECT_THAT(facts, ElementsAre("Dessert", "Baking, Fruit", "Bake", "180 C", "20 minutes", "about an hour",
                                 "1 h 30 min", "6 servings", "03/04/97", "https://example.org/crumble#recipe"));
}

// A section heading is a heading row of the page's ingredient table, and no recipeIngredient of schema.org,
// which has no sections; the backup object keeps it.
TEST(WebPage, ASectionHeadingIsAHeadingOfTheIngredientsAndNoSchemaIngredient) {
  Recipe r = named("Crepes", "Dessert");
  r.lines = {{"", "CREPES & <b>", true}, {"1 c", "flour"}, {"", "salt"}};
  const Page page(recipePage(r));
  const std::vector<const GumboElement *> headings = page.elements(GUMBO_TAG_TH);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(Page::text(headings[0]), "CREPES & <b>");
  // The heading cell spans both the amount and the ingredient column. As it is a th, it does not
  // appear among the td cells collected next.
  EXPECT_EQ(Page::attribute(headings[0], "colspan"), "2");
  std::vector<std::string> cells;
  for (const GumboElement *td : page.elements(GUMBO_TAG_TD)) cells.push_back(Page::text(td));
  EXPECT_THAT(cells, ElementsAre("1 cup", "flour", "", "salt"));
  const json j = json::parse(schemaRecipe(r));
  EXPECT_EQ(j["recipeIngredient"], json::array({"1 cup flour", "salt"}));
  EXPECT_EQ(j["saffronel:recipe"]["lines"][0], json::parse(R"({"amount": "", "ingredient": "CREPES & <b>",
                                                              "heading": true})"));
}

TEST(WebSchema, MapsTheFieldsAndCarriesTheBackupObject) {
  const Recipe r = full();
  const json j = json::parse(schemaRecipe(r));
  EXPECT_EQ(j["@context"], "https://schema.org");
  EXPECT_EQ(j["@type"], "Recipe");
  EXPECT_EQ(j["name"], "Apple Crumble with Oats");
  // The type comes first and the categories follow in their own order.
  EXPECT_EQ(j["recipeCategory"], json::array({"Dessert", "Baking", "Fruit"}));
  EXPECT_EQ(j["cookingMethod"], "Bake");
  EXPECT_EQ(j["recipeIngredient"], json::array({"4 apples", "100 g oats", "salt to taste"}));
  EXPECT_EQ(j["recipeInstructions"], json::parse(R"([{"@type":"HowToStep","text":"Peel the apples."},
      {"@type":"HowToStep","text":"Mix oats and butter."},{"@type":"HowToStep","text":"Bake."}])"));
  EXPECT_EQ(j["prepTime"], "PT20M");
  EXPECT_FALSE(j.contains("cookTime"));  // "about an hour" is no duration
  EXPECT_EQ(j["totalTime"], "PT1H30M");
  EXPECT_EQ(j["recipeYield"], "6 servings");
  EXPECT_EQ(j["datePublished"], "1997-03-04");
  EXPECT_EQ(j["url"], "https://example.org/crumble#recipe");
  // Builds the expected object with the same writer the JSON export uses, so the two formats
  // cannot drift apart unnoticed. Both sides are compared as parsed JSON, which makes spacing and
  // key order irrelevant.
  std::string backup;
  JsonWriter::appendRecipe(backup, r);
  EXPECT_EQ(j["saffronel:recipe"], json::parse(backup));

  // The backup object reads back as the same recipe, through the JSON reader.
  std::istringstream in(R"({"recipes": [)" + j["saffronel:recipe"].dump() + "]}");
  std::vector<Recipe> read;
  // The lines compared below include the blank row, and the preparation its carriage return and
  // spaces, so the backup object is shown to keep what the schema.org properties tidy away.
  readJson(in, [&](JsonRecipe &&jr) { read.push_back(jr.recipe); });
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, r.name);
  EXPECT_EQ(read[0].lines, r.lines);
  EXPECT_EQ(read[0].preparation, r.preparation);
}

// What a web recipe manager needs of each recipe: its name, its ingredients as texts with the units
// written out, its steps as HowToSteps, times as ISO 8601 durations and the date as an ISO date; and what
// our own import reads back from those properties alone.
TEST(WebSchema, TheExportHasThePropertyTypesItMustHave) {
  Recipe r = full();
  // Replaces the times so that all three can be written as durations; the cook time of full()
  // would leave its property out.
  r.prepTime = "15 min";
  r.cookTime = "1 h";
  r.lines = {{"1 c", "Diced fresh mango"}, {"3 tb", "Clear honey"}, {"2 EL", "\u00d6l"}, {"1 c. \u00e0 s.", "sucre"}};
  json j = json::parse(schemaRecipe(r));
  EXPECT_EQ(j["@context"], "https://schema.org");
  EXPECT_EQ(j["@type"], "Recipe");
  EXPECT_TRUE(j["name"].is_string() && !j["name"].get<std::string>().empty());
  ASSERT_TRUE(j["recipeIngredient"].is_array());
  for (const json &i : j["recipeIngredient"]) EXPECT_TRUE(i.is_string()) << i;
  EXPECT_EQ(j["recipeIngredient"], json::array({"1 cup Diced fresh mango", "3 tbsp Clear honey", "2 EL \u00d6l",
                                                "1 c. \u00e0 s. sucre"}));
  ASSERT_TRUE(j["recipeInstructions"].is_array());
  for (const json &step : j["recipeInstructions"]) {
    EXPECT_EQ(step["@type"], "HowToStep");
    EXPECT_TRUE(step["text"].is_string());
  }
  // The pattern fixes the order of the parts, days before the T and hours, minutes and seconds
  // after it. regex_match needs the whole string to fit, so stray text around a duration fails.
  const std::regex iso("P(\\d+D)?(T(\\d+H)?(\\d+M)?(\\d+S)?)?");
  for (const char *time : {"prepTime", "cookTime", "totalTime"}) {
    ASSERT_TRUE(j[time].is_string()) << time;
    EXPECT_TRUE(std::regex_match(j[time].get<std::string>(), iso)) << j[time];
  }
  EXPECT_EQ(j["totalTime"], "PT1H30M");
  EXPECT_TRUE(std::regex_match(j["datePublished"].get<std::string>(), std::regex("\\d{4}-\\d{2}-\\d{2}")));
  // With the backup object gone, the reader has to rebuild the recipe from the schema.org
  // properties alone.
  j.erase("saffronel:recipe");
  const web::Found back = web::readSchemaHere(j.dump());
  ASSERT_EQ(back.recipes.size(), 1u);
  const Recipe &read = back.recipes[0].recipe;
  EXPECT_EQ(read.prepTime, "15 min");
  EXPECT_EQ(read.cookTime, "1 h");
  EXPECT_EQ(read.totalTime, "1 h 30 min");
  // The amounts return with the units written out, "1 cup" for the original "1 c", so this path
  // does not restore the recipe exactly. The reader also has to split each ingredient text into
  // amount and ingredient again.
  EXPECT_THAT(read.lines, ElementsAre(Line{"1 cup", "Diced fresh mango"}, Line{"3 tbsp", "Clear honey"},
                                      Line{"2 EL", "\u00d6l"}, Line{"1 c. \u00e0 s.", "sucre"}));
}

TEST(WebSchema, MealMasterUnitCodesAreWrittenOut) {
  // Case matters: "T" is a tablespoon and "t" a teaspoon. Amounts above one take the plural, so
  // "1/2 c" gives "cup", "1 1/2 c" gives "cups" and the range "1-2 cn" gives "cans". The code "x"
  // vanishes. Unknown units and texts that do not start with a number, such as "about 1 c", stay
  // as they are.
  const std::pair<const char *, const char *> cases[] = {
      {"1 c", "1 cup"},         {"2 c", "2 cups"},       {"1/2 c", "1/2 cup"},   {"1 1/2 c", "1 1/2 cups"},
      {"\u00bd c", "\u00bd cup"}, {"3 tb", "3 tbsp"},     {"1 T", "1 tbsp"},      {"2 ts", "2 tsp"},
      {"1 t", "1 tsp"},         {"1 pn", "1 pinch"},     {"2 pn", "2 pinches"},  {"1-2 cn", "1-2 cans"},
      {"2 x", "2"},             {"1 lg", "1 large"},     {"pk", "package"},      {"8 oz", "8 oz"},
      {"100 g", "100 g"},       {"2 EL", "2 EL"},        {"1 cc", "1 cc"},       {"2 cs", "2 cs"},
      {"1 c. \u00e0 s.", "1 c. \u00e0 s."}, {"about 1 c", "about 1 c"}, {"", ""}, {"3", "3"},
  };
  for (const auto &[amount, written] : cases) EXPECT_EQ(webAmount(amount), written) << amount;
  Recipe r = named("Mango");
  r.lines = {{"1 c", "Diced fresh mango"}};
  const Page page(recipePage(r));
  EXPECT_EQ(Page::text(page.elements(GUMBO_TAG_TD).at(0)), "1 cup");
}

TEST(WebSchema, MalformedUtf8IsWrittenAsReplacementCharacters) {
  // The byte is a Latin-1 letter and not valid UTF-8. json::parse rejects such bytes, so they must
  // be replaced before the JSON is written, one replacement character for this one byte.
  Recipe r = named("Caf\xe9 au lait", "Drinks");
  r.lines = {{"1", "cr\xe8me"}};
  const json j = json::parse(schemaRecipe(r));
  EXPECT_EQ(j["name"], "Caf\uFFFD au lait");
  EXPECT_EQ(j["recipeIngredient"], json::array({"1 cr\uFFFDme"}));
  EXPECT_EQ(j["saffronel:recipe"]["name"], "Caf\uFFFD au lait");
  EXPECT_EQ(j["saffronel:recipe"]["type"], "Drinks");
  EXPECT_EQ(Page(recipePage(r)).jsonLd().at(0), j);
}

TEST(WebSchema, LeavesOutWhatTheRecipeLacks) {
  Recipe r = named("Toast", "");
  // There is no month 13, the source below is no web address, and the type is empty: three values
  // that are absent or unusable. Their keys must be missing altogether, not present with an empty
  // value.
  r.date = "13/01/97";
  r.source = "cookbook.mmf line 12";
  r.prepTime = "1 h";
  const json j = json::parse(schemaRecipe(r));
  for (const char *key : {"recipeCategory", "cookingMethod", "recipeIngredient", "recipeInstructions",
                          "cookTime", "recipeYield", "datePublished", "url"})
    EXPECT_FALSE(j.contains(key)) << key;
  EXPECT_EQ(j["prepTime"], "PT1H");
  EXPECT_EQ(j["name"], "Toast");
}

TEST(WebSchema, OnlyAbsoluteWebAddressesBecomeTheUrlAndALink) {
  // A usable address has the scheme http or https in either letter case, a host after the two
  // slashes, and no space.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/pie#recipe", true},
      {"HTTP://Example.org", true},
      {"http://", false},
      {"https:///pie", false},
      {"ftp://example.org/", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"//example.org/pie", false},
      {"pies.mmf line 3", false},
  };
  for (const auto &[source, web] : cases) {
    SCOPED_TRACE(source);
    Recipe r = named("Pie");
    r.source = source;
    EXPECT_EQ(json::parse(schemaRecipe(r)).contains("url"), web);
    const Page page(recipePage(r));
    // The link back to the index is always there, so a web source makes two links and another
    // source one. Either way the source is still shown as text in the last fact.
    EXPECT_EQ(page.elements(GUMBO_TAG_A).size(), web ? 2u : 1u);
    EXPECT_EQ(Page::text(page.elements(GUMBO_TAG_DD).back()), source);
  }
}

TEST(WebSchema, ArrayHoldsEveryRecipeInOrder) {
  std::ostringstream out;
  // The quotes and the line break in the first name have to be escaped for the array to parse at
  // all.
  writeSchemaArray(out, {named("One \"1\"\nline"), full(), named("Three")});
  const json j = json::parse(out.str());
  ASSERT_TRUE(j.is_array());
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["name"], "One \"1\"\nline");
  EXPECT_EQ(j[1], json::parse(schemaRecipe(full())));
  EXPECT_EQ(j[2]["name"], "Three");
  // No recipes must still give a valid document, an empty array and not empty output.
  std::ostringstream empty;
  writeSchemaArray(empty, {});
  EXPECT_EQ(json::parse(empty.str()), json::array());
}

TEST(WebSchema, Durations) {
  // The whole text must be understood, or the result is empty: fractions, decimals, a repeated
  // unit, a number without a unit and "and" at either end are refused. Values are not carried
  // over, so "90 Min." stays PT90M and does not become PT1H30M. The seven-digit number is refused
  // too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1 h 10 min", "PT1H10M"},
      {"45 minutes", "PT45M"},
      {"1 hour", "PT1H"},
      {"2 d", "P2D"},
      {"1 hr 30 mins", "PT1H30M"},
      {"1h30m", "PT1H30M"},
      {"90 Min.", "PT90M"},
      {"2 hours and 5 minutes", "PT2H5M"},
      {"1 day, 2 hours", "P1DT2H"},
      {"30 sec", "PT30S"},
      {"0 min", "PT0M"},
      {"  20 min  ", "PT20M"},
      {"", ""},
      {"about an hour", ""},
      {"1 1/2 hours", ""},
      {"1.5 h", ""},
      {"overnight", ""},
      {"20", ""},
      {"1 h 2 h", ""},
      {"min", ""},
      {"10 min and", ""},
      {"and 10 min", ""},
      {"3 weeks", ""},
      {"1234567 min", ""},
  };
  for (const auto &[text, iso] : cases) EXPECT_EQ(isoDuration(text), iso) << '"' << text << '"';
}

TEST(WebSchema, Dates) {
  // Dates are month/day/year with two-digit months and days. Two-digit years turn at 30: "29" is
  // 2029 and "30" is 1930. The day is checked against the calendar, so 29 February passes in 1996
  // and 2000 but fails in 1997 and 2100, which is no leap year.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"03/04/97", "1997-03-04"},
      {"12/31/29", "2029-12-31"},
      {"01/01/30", "1930-01-01"},
      {"02/29/96", "1996-02-29"},
      {"02/29/00", "2000-02-29"},
      {"02/29/97", ""},
      {"13/01/97", ""},
      {"00/10/97", ""},
      {"04/31/97", ""},
      {"**/**/**", ""},
      {"3/4/97", ""},
      {"03/04/1997", "1997-03-04"},
      {"05/01/2069", "2069-05-01"},
      {"02/29/2100", ""},
      {"03/04/19x7", ""},
  };
  for (const auto &[text, iso] : cases) EXPECT_EQ(isoDate(text), iso) << text;
}

TEST(WebSite, FileNames) {
  // Long names are cut to 55 characters, and a suffix counts towards them: the second long name
  // becomes 53 letters plus "-2". With 54 letters and " b" the cut would fall just after the
  // hyphen, so the hyphen is dropped and 54 remain.
  const std::string longName(100, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Apple Pie", "apple-pie"},
      {"  Crème Brûlée!! ", "creme-brulee"},
      {"Æbleskiver & Smørrebrød", "aebleskiver-smorrebrod"},
      {"", "recipe-4"},
      {"???", "recipe-5"},
      {"日本の料理", "recipe-6"},
      {"Index", "index-2"},
      {"APPLE PIE", "apple-pie-2"},
      {"apple-pie", "apple-pie-3"},
      {"Recipe 4", "recipe-4-2"},
      {longName, std::string(55, 'x')},
      {longName + "y", std::string(53, 'x') + "-2"},
      {std::string(54, 'a') + " b", std::string(54, 'a')},
      {"Ca\xc3\xa7"
       "ao \xe2\x80\x94 2",
       "cacao-2"},
  };
  // The first three cases are spelled out here and the loop adds the rest from index 3, so case i
  // is recipe i + 1. That is why the empty name in the fourth place becomes "recipe-4", and a
  // later recipe really called "Recipe 4" has to take "recipe-4-2". "Index" gets a suffix because
  // index.html is the site's own page.
  std::vector<Recipe> recipes = {named("Apple Pie"), named("  Crème Brûlée!! "),
                                 named("Æbleskiver & Smørrebrød")};
  std::vector<std::string> expected = {"apple-pie", "creme-brulee", "aebleskiver-smorrebrod"};
  for (std::size_t i = 3; i < cases.size(); ++i) {
    recipes.push_back(named(cases[i].first));
    expected.push_back(cases[i].second);
  }
  const std::vector<std::string> names = siteNames(recipes);
  EXPECT_EQ(names, expected);
  std::set<std::string> seen;
  for (const std::string &n : names) {
    EXPECT_TRUE(std::regex_match(n, std::regex("[a-z0-9]+(-[a-z0-9]+)*"))) << n;
    // The 5 is the length of ".html", which is added to the name on disk.
    EXPECT_LE(n.size() + 5, kSiteNameMax) << n;
    EXPECT_TRUE(seen.insert(n).second) << n;
  }
}

// The files under a folder and their bytes.
std::map<std::string, std::string> tree(const fs::path &dir) {
  // Keys are paths relative to the folder, so sites written in different places can be compared.
  // Folders themselves are not recorded, which is why tests also use entries().
  std::map<std::string, std::string> out;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = readBytes(e.path());
  return out;
}

// Lists one level with folders and hidden names included, so a working folder left behind would
// show up. It is sorted because directory iteration has no fixed order.
std::vector<std::string> entries(const fs::path &dir) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// GoogleTest builds a new fixture for each test, so each starts in a fresh temporary directory.
// The member tmp must come first, as the other paths are made from it. The site folder is
// deliberately not created: an existing folder without a marker is refused, even an empty one.
class WebFolder : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path data = tmp / "data";
  fs::path site = tmp / "site";
  void SetUp() override { fs::create_directories(data); }
};

TEST_F(WebFolder, NewSiteHoldsIndexPagesAndMarker) {
  EXPECT_TRUE(writeSite(site, {full(), named("Flan")}, data).empty());
  const auto files = tree(site);
  std::vector<std::string> names;
  for (const auto &[name, bytes] : files) names.push_back(name);
  EXPECT_THAT(names,
              ElementsAre(".saffronel-site", "apple-crumble-with-oats.html", "flan.html", "index.html"));
  EXPECT_EQ(files.at("flan.html"), recipePage(named("Flan")));
  EXPECT_EQ(Page(files.at("apple-crumble-with-oats.html")).jsonLd().at(0), json::parse(schemaRecipe(full())));
  EXPECT_THAT(entries(tmp.path()), ElementsAre("data", "site"));
  // Readable as any folder made here is: the umask applies, nothing stricter.
  EXPECT_EQ(fs::status(site).permissions(), fs::status(data).permissions());
}

// A site's folder is read back in the book's order, which its index gives, not in the order of the names.
TEST_F(WebFolder, ASitesFolderIsReadBackInTheBooksOrder) {
  // The types alternate, so neither sorting by file name nor following the type groups (zucchini,
  // mango, apple) would give the expected order.
  writeSite(site, {named("Zucchini Bread", "Bread"), named("Apple Pie"), named("Mango Loaf", "bread")}, data);
  std::vector<std::string> files;
  for (const fs::path &p : web::folderFiles(site)) files.push_back(p.filename().string());
  EXPECT_THAT(files, ElementsAre("zucchini-bread.html", "apple-pie.html", "mango-loaf.html"));
  // A page the index does not list comes after those it lists.
  fs::copy_file(site / "apple-pie.html", site / "a-copy.html");
  files.clear();
  // By name "a-copy.html" would sort first, so its last place shows that unlisted pages are
  // appended.
  for (const fs::path &p : web::folderFiles(site)) files.push_back(p.filename().string());
  EXPECT_THAT(files, ElementsAre("zucchini-bread.html", "apple-pie.html", "mango-loaf.html", "a-copy.html"));
}

TEST_F(WebFolder, EarlierSiteIsReplacedWhole) {
  writeSite(site, {named("Old"), named("Flan")}, data);
  // The trailing slash must not make this a different target: the same site is replaced and
  // nothing extra appears beside it.
  EXPECT_TRUE(writeSite(site.string() + "/", {named("Flan", "Pudding")}, data).empty());
  const auto files = tree(site);
  // The three files are the marker, the index and the one page.
  EXPECT_EQ(files.size(), 3u);
  EXPECT_FALSE(files.contains("old.html"));
  EXPECT_THAT(files.at("index.html"), HasSubstr("Pudding"));
  EXPECT_THAT(entries(tmp.path()), ElementsAre("data", "site"));
}

TEST_F(WebFolder, SchemaFolderHoldsOneRecipeJsonPerRecipe) {
  writeSchemaFolder(site, {full(), named("Flan"), named("flan")}, data);
  EXPECT_TRUE(fs::is_regular_file(site / ".saffronel-site"));
  const auto files = tree(site);
  // Three recipe files and the marker; this export writes no index page.
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(json::parse(files.at("apple-crumble-with-oats/recipe.json")), json::parse(schemaRecipe(full())));
  EXPECT_EQ(json::parse(files.at("flan-2/recipe.json"))["name"], "flan");
  // A site made by the one export may be replaced by the other.
  writeSite(site, {named("Flan")}, data);
  EXPECT_EQ(tree(site).size(), 3u);
}

TEST_F(WebFolder, ForeignFolderOrFileIsRefusedAndNothingWritten) {
  fs::create_directories(tmp / "photos" / "2020");
  writeBytes(tmp / "photos" / "a.jpg", "jpeg");
  writeBytes(tmp / "notes.txt", "text");
  fs::create_directories(tmp / "empty");
  fs::create_directories(tmp / "fake");
  fs::create_directories(tmp / "fake" / ".saffronel-site");  // a folder, not the marker file
  // The link is made before its target exists, which a symbolic link allows. Its target then gets
  // a real marker, so the refusal must come from the path being a link.
  fs::create_directory_symlink(tmp / "linked", tmp / "link");
  fs::create_directories(tmp / "linked");
  writeBytes(tmp / "linked" / ".saffronel-site", "");
  for (const char *name : {"photos", "notes.txt", "empty", "fake", "link"}) {
    SCOPED_TRACE(name);
    // Two snapshots are needed: tree() would miss a new empty folder, and entries() would miss
    // changed bytes.
    const auto before = tree(tmp.path());
    const std::vector<std::string> listing = entries(tmp.path());
    try {
      writeSite(tmp / name, {named("Flan")}, data);
      ADD_FAILURE() << "written";
    } catch (const ExportRefused &e) {
      EXPECT_THAT(e.what(), HasSubstr("is not a site an earlier export made"));
    }
    EXPECT_THROW(writeSchemaFolder(tmp / name, {named("Flan")}, data), ExportRefused);
    EXPECT_EQ(tree(tmp.path()), before);
    EXPECT_EQ(entries(tmp.path()), listing);
  }
}

// The target may not be the data directory, lie inside it, or contain it, however the path is
// spelled. The last check uses "data-site", which merely starts with the same letters, so paths
// have to be compared by component and not as strings.
TEST_F(WebFolder, DataDirectoryIsRefused) {
  fs::create_directories(data / "sub");
  writeBytes(data / ".saffronel-site", "");  // even a marker does not make it a site to replace
  const fs::path relative = fs::relative(data / "sub" / "site");
  fs::create_directory_symlink(data, tmp / "alias");
  // Covers the directory itself, existing and new folders in it, a relative path, its parent, a
  // path with "..", and two paths through a symbolic link. The paths that do not exist yet still
  // have to be resolved far enough to be recognised.
  for (const fs::path &dir : {data, data / "sub", data / "sub" / "new", relative, fs::path(tmp.path()),
                              tmp / "data" / ".." / "data" / "x", tmp / "alias", tmp / "alias" / "new"}) {
    SCOPED_TRACE(dir.string());
    EXPECT_THROW(writeSite(dir, {named("Flan")}, data), ExportRefused);
  }
  EXPECT_THAT(entries(data), ElementsAre(".saffronel-site", "sub"));
  EXPECT_TRUE(fs::is_empty(data / "sub"));
  // A folder beside it is fine.
  EXPECT_NO_THROW(writeSite(tmp / "data-site", {named("Flan")}, data));
}

TEST_F(WebFolder, FileSystemThatCannotExchangeFoldersIsRefusedWithTheReason) {
  writeSite(site, {named("Old")}, data);
  const auto before = tree(site);
  testsupport::FailingLayer layer;
  // Makes the first rename fail with EINVAL, whose system message is the "Invalid argument"
  // expected in the reason below.
  layer.failAt(testsupport::Op::Rename, 1, EINVAL);
  {
    testsupport::LayerScope scope(layer);
    try {
      writeSite(site, {named("New")}, data);
      ADD_FAILURE() << "written";
    } catch (const ExportRefused &e) {
      EXPECT_THAT(e.what(), HasSubstr("cannot exchange folders (Invalid argument)"));
    }
  }
  // Confirms that the injected failure was really met, so the refusal has the cause this test is
  // about.
  EXPECT_EQ(layer.failures(testsupport::Op::Rename), 1);
  EXPECT_EQ(tree(site), before);
  EXPECT_THAT(entries(tmp.path()), ElementsAre("data", "site"));
}

// Whatever file operation fails, the earlier site stays as it was and nothing is left beside it; when
// none fails, the new site is in place.
TEST_F(WebFolder, FailureLeavesTheEarlierSiteWhole) {
  // The recipes differ in each way a site can change: one goes, one keeps its file name with new
  // content, and two are added. A mix of old and new files would match neither snapshot.
  const std::vector<Recipe> before = {named("Old"), named("Flan")};
  const std::vector<Recipe> after = {full(), named("Flan", "Pudding"), named("Tart")};
  std::map<std::string, std::string> oldSite, newSite;
  {
    // The reference snapshots come from a separate directory with no failures injected, so the
    // tested folder is compared with sites known to be complete. This works because a site's files
    // do not depend on where it is written.
    TempDir other;
    writeSite(other / "s", before, data);
    oldSite = tree(other / "s");
    writeSite(other / "s", after, data);
    newSite = tree(other / "s");
  }
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "no earlier site" : "earlier site");
    testsupport::forEachFailure(
        [&] {
          // An earlier round may have left either site here, so each round starts from nothing and
          // then writes the old site if one is wanted.
          fs::remove_all(site);
          if (!fresh) writeSite(site, before, data);
        },
        [&](const testsupport::FailurePoint &point, testsupport::FailingLayer &layer) {
          SCOPED_TRACE(point.describe());
          bool written = false;
          {
            // The failing layer is active for the export alone; it ends before the checks below,
            // whose own file access must not fail.
            testsupport::LayerScope scope(layer);
            try {
              writeSite(site, after, data);
              written = true;
            } catch (const std::system_error &) {
            }
          }
          // Success is demanded only when no failure was injected. An export may also succeed
          // despite a failed operation, and then the new site must be complete, just as a failed
          // one must leave the old state.
          if (!point.fails) {
            EXPECT_TRUE(written);
          }
          if (written) {
            EXPECT_EQ(tree(site), newSite);
          } else if (fresh) {
            EXPECT_FALSE(fs::exists(site));
          } else {
            EXPECT_EQ(tree(site), oldSite);
          }
          // When a first export fails, not even an empty site folder may remain, so the data
          // directory stands alone.
          const std::vector<std::string> expected =
              fresh && !written ? std::vector<std::string>{"data"} : std::vector<std::string>{"data", "site"};
          EXPECT_EQ(entries(tmp.path()), expected) << "left beside";
        },
        {ENOSPC, EIO});
  }
}

}  // namespace
}  // namespace exchange
