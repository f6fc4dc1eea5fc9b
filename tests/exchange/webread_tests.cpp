#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/web/read.h"
#include "tests/support/tempdir.h"

namespace exchange::web {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string page(const std::string &head, const std::string &body = "") {
  return "<!DOCTYPE html><html><head><title>t</title>" + head + "</head><body>" + body + "</body></html>";
}

std::string ldBlock(const std::string &json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

const std::string kSoup =
    R"({"@type":"Recipe","name":"Soup","recipeIngredient":["2 cups water"],"recipeInstructions":"Boil."})";

std::vector<std::string> names(const Found &found) {
  std::vector<std::string> out;
  for (const WebRecipe &w : found.recipes) out.push_back(w.recipe.name);
  return out;
}

// Every place a page puts its recipe, read through the child process as the import reads it.
TEST(WebPage, FindsTheRecipeWhereverTheBlockHoldsIt) {
  const std::string other = R"({"@type":"WebPage","name":"Page"})";
  const std::string typed = R"({"@type":["Recipe","NewsArticle"],"name":"Soup","recipeIngredient":["salt"]})";
  const std::string full =
      R"({"@type":"http://schema.org/Recipe","name":"Soup","recipeIngredient":["salt"]})";
  const std::string fullS =
      R"({"@type":"https://schema.org/Recipe","name":"Soup","recipeIngredient":["salt"]})";
  const std::string forms[] = {
      kSoup,
      "[" + other + "," + kSoup + "]",
      R"({"@context":"https://schema.org","@graph":[)" + other + "," + kSoup + "]}",
      R"({"@type":"WebPage","mainEntity":)" + kSoup + "}",
      R"({"@type":"Article","mainEntityOfPage":)" + kSoup + "}",
      R"({"@type":"ItemList","itemListElement":[{"@type":"ListItem","item":)" + kSoup + "}]}",
      R"({"@graph":[{"@type":"WebPage","hasPart":{"about":[)" + kSoup + "]}}]}",
      typed,
      full,
      fullS,
  };
  for (const std::string &form : forms) {
    const Found found = readPage(page(ldBlock(other) + ldBlock(form)));
    EXPECT_THAT(names(found), ElementsAre("Soup")) << form;
    EXPECT_THAT(found.notes, IsEmpty()) << form;
  }
}

TEST(WebPage, ReadsTwoRecipesOfOnePageInOrder) {
  const std::string two = R"([{"@type":"Recipe","name":"One","recipeIngredient":["salt"]},
                              {"@type":"Recipe","name":"Two","recipeInstructions":"Stir."}])";
  EXPECT_THAT(names(readPage(page(ldBlock(two)))), ElementsAre("One", "Two"));
  EXPECT_THAT(
      names(readPage(page(ldBlock(kSoup) +
                          ldBlock(R"({"@type":"Recipe","name":"Stew","recipeInstructions":"Stir."})")))),
      ElementsAre("Soup", "Stew"));
  // Members of one object in the order the page writes them.
  EXPECT_THAT(names(readPage(page(ldBlock(
                  R"({"@type":"WebPage","z":{"@type":"Recipe","name":"Zed","recipeInstructions":"Stir."},
                                                "a":{"@type":"Recipe","name":"Alpha","recipeInstructions":"Stir."}})")))),
              ElementsAre("Zed", "Alpha"));
}

TEST(WebPage, UntidyBlocksAreRead) {
  const struct {
    const char *what;
    std::string block;
    std::string name, ingredient;
  } cases[] = {
      {"comment wrapper", "<!--\n" + kSoup + "\n-->", "Soup", "water"},
      {"CDATA wrapper", "/*<![CDATA[*/" + kSoup + "/*]]>*/", "Soup", "water"},
      {"raw line break and tab in strings",
       "{\"@type\":\"Recipe\",\"name\":\"Hot\nsour\tsoup\",\"recipeIngredient\":[\"1 cup\r\nwater\"]}",
       "Hot sour soup", "water"},
      {"other control characters",
       "{\"@type\":\"Recipe\",\"name\":\"A\x01"
       "B\",\"recipeIngredient\":[\"salt\"]}",
       "A B", "salt"},
      {"entities and tags",
       R"({"@type":"Recipe","name":"Mac &amp; <b>Cheese</b> &#8217;s","recipeIngredient":["1 cup <a href=\"/x\">milk</a> &frac12;"]})",
       "Mac & Cheese \u2019s", "milk \u00bd"},
  };
  for (const auto &c : cases) {
    const Found found = readPage(page(ldBlock(c.block)));
    ASSERT_EQ(found.recipes.size(), 1u) << c.what;
    EXPECT_EQ(found.recipes[0].recipe.name, c.name) << c.what;
    EXPECT_EQ(found.recipes[0].recipe.lines.at(0).ingredient, c.ingredient) << c.what;
    EXPECT_THAT(found.notes, IsEmpty()) << c.what;
  }
}

TEST(WebPage, ABlockThatIsNotJsonIsNotedAndTheOthersRead) {
  const Found found = readPage(page(ldBlock(R"({"@type":"Recipe","name":"Cut",)") + ldBlock(kSoup)));
  EXPECT_THAT(names(found), ElementsAre("Soup"));
  ASSERT_EQ(found.notes.size(), 1u);
  EXPECT_THAT(found.notes[0], HasSubstr("JSON-LD block 1 is not JSON"));
}

const std::string kMicrodata = R"(
<div itemscope itemtype="http://schema.org/Recipe">
  <h1 itemprop="name">Apple &amp;amp; pear &lt;b&gt;
     crumble</h1>
  <div itemprop="author" itemscope itemtype="http://schema.org/Person"><span itemprop="name">Ann</span></div>
  <meta itemprop="prepTime" content="PT20M">
  <time itemprop="cookTime" datetime="PT1H">an hour</time>
  <span itemprop="recipeCategory">Dessert, Baking</span>
  <ul><li itemprop="recipeIngredient">3 apples</li><li itemprop="recipeIngredient">1 1/2 cups flour</li></ul>
  <ol itemprop="recipeInstructions">
    <li itemprop="itemListElement" itemscope itemtype="http://schema.org/HowToStep"><span itemprop="text">Peel.</span></li>
    <li itemprop="itemListElement" itemscope itemtype="http://schema.org/HowToStep"><span itemprop="text">Bake.</span></li>
  </ol>
  <link itemprop="url" href="https://example.org/crumble">
</div>)";

TEST(WebPage, MicrodataOnly) {
  const Found found = readPage(page("", kMicrodata));
  ASSERT_EQ(found.recipes.size(), 1u);
  const Recipe &r = found.recipes[0].recipe;
  // As the page shows it, a reference the page encoded twice decoded; not the author's name.
  EXPECT_EQ(r.name, "Apple & pear <b> crumble");
  EXPECT_EQ(r.type, "Dessert");
  EXPECT_THAT(r.categories, ElementsAre("Baking"));
  EXPECT_EQ(r.prepTime, "20 min");
  EXPECT_EQ(r.cookTime, "1 h");
  EXPECT_THAT(r.lines, ElementsAre(Line{"3", "apples"}, Line{"1 1/2 cups", "flour"}));
  EXPECT_EQ(r.preparation, "Peel.\nBake.");
  EXPECT_EQ(r.source, "https://example.org/crumble");
}

TEST(WebPage, MicrodataIsNotReadWhereAJsonLdBlockHoldsARecipe) {
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup), kMicrodata))), ElementsAre("Soup"));
  // A block without a recipe leaves the microdata its say.
  EXPECT_THAT(names(readPage(page(ldBlock(R"({"@type":"WebPage"})"), kMicrodata))),
              ElementsAre("Apple & pear <b> crumble"));
}

TEST(WebPage, APageWithNoRecipeGivesNothing) {
  const Found found = readPage(page(ldBlock(R"({"@type":"Organization","name":"Us"})"), "<p>Hello</p>"));
  EXPECT_THAT(found.recipes, IsEmpty());
  EXPECT_THAT(found.notes, IsEmpty());
}

TEST(WebPage, ARecipeWithNeitherIngredientsNorInstructionsIsSkippedWithANote) {
  const Found found =
      readPage(page(ldBlock(R"([{"@type":"Recipe","name":"Teaser","description":"Soon"},)" + kSoup + "]")));
  EXPECT_THAT(names(found), ElementsAre("Soup"));
  EXPECT_THAT(found.notes,
              ElementsAre("recipe \"Teaser\" has neither ingredients nor instructions: skipped"));
}

TEST(WebPage, EachCharsetRule) {
  const std::string name = "Cr\u00e8me br\u00fbl\u00e9e";  // as UTF-8
  const std::string cp1252 =
      "Cr\xe8me br\xfbl\xe9"
      "e";
  const auto doc = [](const std::string &meta, const std::string &n) {
    return page(meta + ldBlock(R"({"@type":"Recipe","name":")" + n + R"(","recipeIngredient":["salt"]})"));
  };
  const auto utf16 = [](const std::string &utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    // The test texts are Latin-1 within UTF-8: two bytes for U+0080 to U+00FF.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      unsigned c = static_cast<unsigned char>(utf8[i]);
      if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  const struct {
    const char *what;
    std::string bytes, name;
  } cases[] = {
      {"UTF-8 byte-order mark over a wrong meta",
       "\xEF\xBB\xBF" + doc("<meta charset=\"windows-1252\">", name), name},
      {"UTF-16LE byte-order mark", utf16(doc("", name), false), name},
      {"UTF-16BE byte-order mark", utf16(doc("", name), true), name},
      {"meta charset", doc("<meta charset=\"windows-1252\">", cp1252), name},
      // What the page declares wins over bytes that happen to be valid UTF-8.
      {"meta charset over valid UTF-8", doc("<meta charset=iso-8859-1>", name),
       "Cr\u00c3\u00a8me br\u00c3\u00bbl\u00c3\u00a9e"},
      {"Content-Type",
       doc("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">", cp1252), name},
      {"valid UTF-8", doc("", name), name},
      {"not UTF-8", doc("", cp1252), name},
  };
  for (const auto &c : cases) {
    const Found found = readPage(c.bytes);
    ASSERT_EQ(found.recipes.size(), 1u) << c.what;
    EXPECT_EQ(found.recipes[0].recipe.name, c.name) << c.what;
  }
}

TEST(WebPage, AMetaBeyondTheFirst1024BytesIsNotHeeded) {
  const std::string late =
      page("<!--" + std::string(1100, 'x') + "--><meta charset=\"windows-1252\">" +
           ldBlock(R"({"@type":"Recipe","name":"Cr\u00e8me","recipeIngredient":["salt"]})"));
  // The name in the raw bytes of UTF-8: read as Windows-1252 it would not come out as written.
  std::string raw = late;
  raw.replace(raw.find("\\u00e8"), 6, "\xc3\xa8");
  EXPECT_EQ(readPage(raw).recipes.at(0).recipe.name, "Cr\u00e8me");
}

std::string nested(int depth) {
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<div>";
  return deep;
}

// Deep nesting: 30,000 elements are read; ten times as many take the parser minutes, and end their own
// child at its time limit, the next page read as if nothing had happened.
TEST(WebPageLimits, DeepNesting) {
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup), nested(30000)))), ElementsAre("Soup"));
  const Found hostile = readPage(page(ldBlock(kSoup), nested(300000)), Limits{.cpuSeconds = 1});
  EXPECT_THAT(hostile.recipes, IsEmpty());
  ASSERT_EQ(hostile.notes.size(), 1u);
  EXPECT_THAT(hostile.notes[0], HasSubstr("not read: it takes longer or more memory than a page may (1 s"));
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup)))), ElementsAre("Soup"));
}

TEST(WebPageLimits, AFiftyMegabytePageEndsItsChild) {
  std::string big = page(ldBlock(kSoup));
  big.reserve(50u << 20);
  while (big.size() < (50u << 20)) big += "<p><b>a</b>";
  const Found found = readPage(big);
  EXPECT_THAT(found.recipes, IsEmpty());
  ASSERT_EQ(found.notes.size(), 1u);
  EXPECT_THAT(found.notes[0], HasSubstr("more memory than a page may"));
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup)))), ElementsAre("Soup"));
}

// The child's memory limit counts from what it shares with its caller, so a caller that holds much memory
// still has its pages read.
TEST(WebPageLimits, ACallerHoldingMoreThanTheLimitStillReadsPages) {
  const std::size_t held = Limits{}.memoryBytes + (std::size_t{256} << 20);
  const std::unique_ptr<char[]> big(new char[held]);  // address space, touched in two places only
  big[0] = big[held - 1] = 1;
  std::string body;
  while (body.size() < (4u << 20)) body += "<p>Some text</p>";
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup), body))), ElementsAre("Soup"));
  EXPECT_EQ(big[0] + big[held - 1], 2);
}

TEST(WebPageLimits, APageOver64MegabytesIsRefusedUnread) {
  const std::string huge(kMaxPageBytes + 1, ' ');
  EXPECT_THAT(readPage(huge).notes, ElementsAre("not read: over 64 MB"));
}

Recipe mapped(const std::string &recipeJson, const std::string &head = "") {
  const Found found = readPage(page(head + ldBlock(recipeJson)));
  EXPECT_EQ(found.recipes.size(), 1u) << recipeJson;
  return found.recipes.empty() ? Recipe{} : found.recipes[0].recipe;
}

TEST(WebMapping, WhatGoesWhere) {
  const Recipe r = mapped(R"({"@type":"Recipe","name":"Chili","recipeCategory":["Main","Dinner","Main"],
    "cookingMethod":"Simmering","recipeIngredient":["1 lb beans","salt to taste"],
    "recipeInstructions":[{"@type":"HowToStep","text":"Soak."},{"@type":"HowToStep","name":"Simmer."}],
    "prepTime":"PT15M","cookTime":"P0DT1H10M","totalTime":"PT2H","recipeYield":["4","4 bowls"],
    "datePublished":"2021-03-04T10:20:00+00:00","url":"https://example.org/chili#recipe",
    "description":"Hot","image":"x.jpg","author":{"@type":"Person","name":"Bo"},"keywords":"k",
    "nutrition":{"calories":"1"},"aggregateRating":{"ratingValue":5},"video":{"name":"v"}})");
  EXPECT_EQ(r.name, "Chili");
  EXPECT_EQ(r.title, "Chili");
  EXPECT_EQ(r.type, "Main");
  EXPECT_THAT(r.categories, ElementsAre("Dinner"));
  EXPECT_EQ(r.cookingType, "Simmering");
  EXPECT_THAT(r.lines, ElementsAre(Line{"1 lb", "beans"}, Line{"", "salt to taste"}));
  EXPECT_EQ(r.preparation, "Soak.\nSimmer.");
  EXPECT_EQ(r.prepTime, "15 min");
  EXPECT_EQ(r.cookTime, "1 h 10 min");
  EXPECT_EQ(r.yield, "4 bowls");
  EXPECT_EQ(r.date, "03/04/21");
  EXPECT_EQ(r.source, "https://example.org/chili#recipe");
  EXPECT_EQ(r.ovenTemp, "");
}

TEST(WebMapping, SmallerForms) {
  const std::string base = R"("@type":"Recipe","name":"X","recipeIngredient":["salt"])";
  const auto with = [&](const std::string &more) { return mapped("{" + base + "," + more + "}"); };
  EXPECT_EQ(with(R"("recipeCategory":"Dessert, Snack")").type, "Dessert");
  EXPECT_THAT(with(R"("recipeCategory":"Dessert, Snack")").categories, ElementsAre("Snack"));
  EXPECT_EQ(with(R"("recipeYield":8)").yield, "8");
  EXPECT_EQ(with(R"("recipeYield":"Serves 6")").yield, "Serves 6");
  EXPECT_EQ(with(R"("recipeYield":["4","6"])").yield, "4");
  EXPECT_EQ(with(R"("datePublished":"March 4")").date, "");
  EXPECT_EQ(with(R"("datePublished":"2021-02-30")").date, "");
  EXPECT_EQ(mapped(R"({"@type":"Recipe","name":"X","ingredients":["2 eggs"]})").lines.at(0),
            (Line{"2", "eggs"}));
}

TEST(WebMapping, TheSourceRules) {
  const std::string canonical = R"(<link rel="canonical" href="https://example.org/c">)";
  const std::string og = R"(<meta property="og:url" content="https://example.org/og">)";
  const auto recipe = [](const std::string &url) {
    return R"({"@type":"Recipe","name":"X","recipeIngredient":["salt"])" +
           (url.empty() ? std::string() : R"(,"url":")" + url + "\"") + "}";
  };
  EXPECT_EQ(mapped(recipe("http://example.org/r"), canonical + og).source, "http://example.org/r");
  EXPECT_EQ(mapped(recipe("/r#recipe"), canonical + og).source, "https://example.org/c");
  EXPECT_EQ(mapped(recipe(""), og).source, "https://example.org/og");
  EXPECT_EQ(mapped(recipe("ftp://example.org/r")).source, "");
  EXPECT_EQ(mapped(recipe("https://example.org/a b"), og).source, "https://example.org/og");
  EXPECT_EQ(mapped(recipe(""), "<link rel=canonical href=\"https://example.org/a\nb\">").source, "");
}

TEST(WebMapping, InstructionsInEveryForm) {
  const struct {
    const char *what;
    std::string value;
    std::string preparation;
  } cases[] = {
      {"text with line breaks", R"("Mix.\nBake.\n\nServe.")", "Mix.\nBake.\nServe."},
      {"HTML text", R"("<p>Mix &amp; stir.</p><p>Bake<br>well.</p><ol><li>Cool.</li><li>Serve.</li></ol>")",
       "Mix & stir.\nBake\nwell.\nCool.\nServe."},
      {"list of texts", R"(["Mix.", "Bake."])", "Mix.\nBake."},
      {"steps, text else name",
       R"([{"@type":"HowToStep","text":"Mix.","name":"Step 1"},{"@type":"HowToStep","name":"Bake."}])",
       "Mix.\nBake."},
      {"sections mixed with steps",
       R"([{"@type":"HowToSection","name":"Dough","itemListElement":[{"@type":"HowToStep","text":"Knead."},{"@type":"HowToStep","text":"Rest."}]},
           {"@type":"HowToSection","name":"Sauce","itemListElement":[{"@type":"HowToStep","text":"Stir."}]},
           {"@type":"HowToStep","text":"Serve."}])",
       "Dough\nKnead.\nRest.\nSauce\nStir.\nServe."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(mapped(R"({"@type":"Recipe","name":"X","recipeInstructions":)" + c.value + "}").preparation,
              c.preparation)
        << c.what;
}

TEST(WebMapping, Durations) {
  const std::pair<const char *, const char *> cases[] = {
      {"PT1H10M", "1 h 10 min"},
      {"PT45M", "45 min"},
      {"P2D", "2 d"},
      {"P0DT0H20M", "20 min"},
      {"PT0M", ""},
      {"PT90S", "1 min 30 s"},
      {"PT900S", "15 min"},
      {"PT90M", "1 h 30 min"},
      {"P0DT0H10M0S", "10 min"},
      {"PT0D4H45M", "4 h 45 min"},
      {"P0Y0M0DT0H35M0.000S", "35 min"},
      {"PT1.5H", "1 h 30 min"},
      {"pt20m", "20 min"},
      {"P1W", "7 d"},
      {"PT36H", "1 d 12 h"},
      {"PTundefinedM", "PTundefinedM"},
      {"P2M", "P2M"},
      {"P1DT2H", "1 d 2 h"},
      {"20 minutes", "20 minutes"},
      {"PT", "PT"},
      {"PT1X", "PT1X"},
      {"", ""},
  };
  for (const auto &[iso, shown] : cases) EXPECT_EQ(duration(iso), shown) << iso;
}

TEST(WebMapping, IngredientAmounts) {
  const struct {
    const char *text, *amount, *ingredient;
  } cases[] = {
      {"2 eggs", "2", "eggs"},
      {"1 1/2 cups all-purpose flour", "1 1/2 cups", "all-purpose flour"},
      {"\u00bd teaspoon salt", "\u00bd teaspoon", "salt"},
      {"1\u00bd tablespoons butter", "1\u00bd tablespoons", "butter"},
      {"1-2 cloves garlic", "1-2", "cloves garlic"},
      {"1 - 2 Tbsp. oil", "1 - 2 Tbsp.", "oil"},
      {"2.5 grams yeast", "2.5 grams", "yeast"},
      {"250 ml milk", "250 ml", "milk"},
      {"200g sugar", "200g", "sugar"},
      {"3 lb potatoes", "3 lb", "potatoes"},
      {"1/4 tsp pepper", "1/4 tsp", "pepper"},
      {"salt to taste", "", "salt to taste"},
      {"a pinch of nutmeg", "", "a pinch of nutmeg"},
      {"  2   large   eggs ", "2 large", "eggs"},
      {"12", "", "12"},
      {"2nd helping", "", "2nd helping"},
  };
  for (const auto &c : cases) EXPECT_EQ(splitIngredient(c.text), (Line{c.amount, c.ingredient})) << c.text;
}

TEST(WebSchema, ARecipeAloneInAnArrayOrInAGraph) {
  for (const std::string &doc :
       {kSoup, "[" + kSoup + "]", R"({"@context":"https://schema.org","@graph":[)" + kSoup + "]}",
        "\xEF\xBB\xBF" + kSoup}) {
    const Found found = readSchema(doc);
    EXPECT_THAT(names(found), ElementsAre("Soup")) << doc;
    EXPECT_EQ(found.recipes.at(0).recipe.lines.at(0), (Line{"2 cups", "water"}));
  }
  EXPECT_THAT(
      names(readSchema("{\"@type\":\"Recipe\",\"name\":\"Two\nlines\",\"recipeInstructions\":\"Stir.\"}")),
      ElementsAre("Two lines"));
  EXPECT_THAT(readSchema("{\"@type\":").notes.at(0), HasSubstr("not JSON"));
}

TEST(WebSchema, OurOwnRecipeObjectIsPreferredWhole) {
  const std::string doc = R"({"@type":"Recipe","name":"Short","recipeIngredient":["1 cup x"],
    "saffronel:recipe":{"name":"Whole name","type":"Soup","preparation":"Line one\nLine two",
                        "lines":[{"amount":"1 c","ingredient":"Water"}]}})";
  const Found found = readSchema(doc);
  ASSERT_EQ(found.recipes.size(), 1u);
  const Recipe &r = found.recipes[0].recipe;
  EXPECT_EQ(r.name, "Whole name");
  EXPECT_EQ(r.type, "Soup");
  EXPECT_EQ(r.preparation, "Line one\nLine two");
  EXPECT_THAT(r.lines, ElementsAre(Line{"1 c", "Water"}));
  // The same in a page.
  EXPECT_THAT(names(readPage(page(ldBlock(doc)))), ElementsAre("Whole name"));
  // One that our reader refuses leaves the schema.org properties to read, with a note.
  const Found bad = readSchema(
      R"({"@type":"Recipe","name":"Short","recipeIngredient":["salt"],"saffronel:recipe":{"name":7}})");
  EXPECT_THAT(names(bad), ElementsAre("Short"));
  EXPECT_THAT(bad.notes.at(0), HasSubstr("saffronel:recipe"));
  // So does one without a name, and every line of one that is read is kept, past the record's 21.
  const Found nameless = readSchema(
      R"({"@type":"Recipe","name":"Dal","recipeIngredient":["1 cup lentils"],"saffronel:recipe":{"oame":"Dal"}})");
  EXPECT_THAT(names(nameless), ElementsAre("Dal"));
  EXPECT_THAT(nameless.notes.at(0), HasSubstr("has no name"));
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += std::string(i ? "," : "") + R"({"amount":"1","ingredient":"x"})";
  const Found many =
      readSchema(R"({"@type":"Recipe","name":"A","saffronel:recipe":{"name":"A","lines":[)" + lines + "]}}");
  ASSERT_EQ(many.recipes.size(), 1u);
  EXPECT_TRUE(many.recipes[0].own);
  EXPECT_EQ(many.recipes[0].recipe.lines.size(), 30u);
}

TEST(WebFiles, Sniffing) {
  const std::pair<std::string, Format> cases[] = {
      {"  \n<!DOCTYPE html>", Format::Html},
      {"\xFF\xFE<\0h\0", Format::Html},
      {"\xEF\xBB\xBF{\"@type\":\"Recipe\"}", Format::Schema},
      {"[{\"@type\":\"Recipe\"}]", Format::Schema},
      {"{\"version\":1,\"recipes\":[{\"name\":\"x\"}", Format::Backup},
      {"{\"recipes\":{}, \"x\":1}", Format::Schema},
      {"{\"a\":{\"recipes\":[]}}", Format::Schema},
      {"MMMMM----- Recipe via Meal-Master", Format::Unknown},
      {"", Format::Unknown},
  };
  for (const auto &[bytes, format] : cases) {
    std::istringstream in(bytes);
    EXPECT_EQ(sniff(in), format) << bytes;
  }
}

TEST(WebFiles, AFolderIsReadForItsPagesAndRecipeJsonOneFolderDown) {
  testsupport::TempDir dir;
  for (const char *name : {"b.html", "a.htm", "c.json", "notes.txt", "B.html", "page_files/x.html",
                           "pasta/recipe.json", "pasta/other.json", "pie/deeper/recipe.json"}) {
    std::filesystem::create_directories((dir / name).parent_path());
    testsupport::writeBytes(dir / name, "x");
  }
  std::vector<std::string> got;
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.lexically_relative(dir.path()).string());
  EXPECT_THAT(got, ElementsAre("B.html", "a.htm", "b.html", "c.json", "pasta/recipe.json"));
}

// A site our export wrote is read for its recipe pages: its index lists them and holds no recipe.
TEST(WebFiles, ASitesIndexIsNotReadAsAPage) {
  testsupport::TempDir dir;
  for (const char *name : {"index.html", "soup.html"}) testsupport::writeBytes(dir / name, "x");
  std::vector<std::string> got;
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.filename().string());
  EXPECT_THAT(got, ElementsAre("index.html", "soup.html"));
  testsupport::writeBytes(dir / ".saffronel-site", "");
  got.clear();
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.filename().string());
  EXPECT_THAT(got, ElementsAre("soup.html"));
}

}  // namespace
}  // namespace exchange::web
