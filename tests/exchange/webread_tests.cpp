/*
 * Feeds small hand-built pages, schema.org documents and files to the reader and checks the
 * recipes and notes that come back. A test's JSON goes through ldBlock and page into readPage, and
 * names or mapped reduces the Found result to what is compared. Notes sit at two levels: on Found
 * for a page or block, and on a single recipe for a doubtful value or for parts taken from the
 * layout. The limit tests give the reader costly pages, and some then read an ordinary page to
 * show that the caller is unharmed. duration, splitIngredient, sniff and folderFiles are also
 * called directly.
 */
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

// The title is a bare "t", which no test expects as a recipe name, so a name can only pass if it
// came from the head or body given here.
std::string page(const std::string &head, const std::string &body = "") {
  return "<!DOCTYPE html><html><head><title>t</title>" + head + "</head><body>" + body + "</body></html>";
}

// The JSON goes in as it stands, without escaping, so a test can pass comment wrappers, raw
// control characters or broken text. It must not hold a closing script tag, which would end the
// block early.
std::string ldBlock(const std::string &json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

// Has both an ingredient and instructions, so it counts as a recipe wherever it is embedded. It is
// a complete JSON object, and the tests join it into arrays, graphs and other objects by plain
// concatenation.
const std::string kSoup =
    R"({"@type":"Recipe","name":"Soup","recipeIngredient":["2 cups water"],"recipeInstructions":"Boil."})";

// Keeps the order of found.recipes, so an ElementsAre on the result checks the number of recipes
// and their order as well as the names.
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
  // Each form holds exactly one recipe: bare, in an array, in a graph, under the property of
  // another object, or several levels down. The last three vary the type instead: a list of types,
  // and the full address with http or https.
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
    // An unrelated block comes first, so the reader has to go on past a block without a recipe.
    // That block must not leave a note either, which the check for empty notes below holds it to.
    const Found found = readPage(page(ldBlock(other) + ldBlock(form)));
    EXPECT_THAT(names(found), ElementsAre("Soup")) << form;
    EXPECT_THAT(found.notes, IsEmpty()) << form;
  }
}

TEST(WebPage, ReadsTwoRecipesOfOnePageInOrder) {
  const std::string two = R"([{"@type":"Recipe","name":"One","recipeIngredient":["salt"]},
                              {"@type":"Recipe","name":"Two","recipeInstructions":"Stir."}])";
  // One array with two recipes here, two separate blocks in the next check: both give the recipes
  // in page order. "One" has only ingredients and "Two" only instructions, and either is enough
  // for a recipe.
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
  // Each block must give one recipe and no note, so these repairs are silent. A raw line break, a
  // tab or another control character inside a string becomes one blank: "Hot\nsour\tsoup" is read
  // as "Hot sour soup". The literal with \x01 is split before the B, because B is a hex digit and
  // would otherwise be taken into the escape.
  const struct {
    const char *what;
    std::string block;
    std::string name, ingredient;
  } cases[] = {
      {"comment wrapper", "<!--\n" + kSoup + "\n-->", "Soup", "water"},
      {"CDATA wrapper", "/*<![CDATA[*/" + kSoup + "/*]]>*/", "Soup", "water"},
      {"raw line break and tab in strings",
       "{\"@type\":\"Recipe\",\"name\":\"Hot\nsour\tsoup\",\"recipeIngredient\":[\"1 cup\twater\"]}",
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
    // ASSERT ends the test here on a wrong count, since indexing an empty vector in the lines
    // below would be undefined behaviour.
    ASSERT_EQ(found.recipes.size(), 1u) << c.what;
    EXPECT_EQ(found.recipes[0].recipe.name, c.name) << c.what;
    EXPECT_EQ(found.recipes[0].recipe.lines.at(0).ingredient, c.ingredient) << c.what;
    EXPECT_THAT(found.notes, IsEmpty()) << c.what;
  }
}

TEST(WebPage, ABlockThatIsNotJsonIsNotedAndTheOthersRead) {
  // The first block ends after a comma with its object still open. The note counts blocks from 1,
  // so the first one on the page is "block 1".
  const Found found = readPage(page(ldBlock(R"({"@type":"Recipe","name":"Cut",)") + ldBlock(kSoup)));
  EXPECT_THAT(names(found), ElementsAre("Soup"));
  ASSERT_EQ(found.notes.size(), 1u);
  EXPECT_THAT(found.notes[0], HasSubstr("JSON-LD block 1 is not JSON"));
}

// Values come from different places: element text for the name, the content attribute for
// prepTime, datetime rather than "an hour" for cookTime, and href for the url. The author is an
// item of its own with its own name, "Ann", which must not end up as the recipe's. The line break
// inside the heading must shrink to one blank.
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
  // "Dessert, Baking" is split at the comma: the first category becomes the type and the rest go
  // to categories.
  EXPECT_EQ(r.type, "Dessert");
  EXPECT_THAT(r.categories, ElementsAre("Baking"));
  EXPECT_EQ(r.prepTime, "20 min");
  EXPECT_EQ(r.cookTime, "1 h");
  EXPECT_THAT(r.lines, ElementsAre(Line{"3", "apples"}, Line{"1 1/2 cups", "flour"}));
  EXPECT_EQ(r.preparation, "Peel.\nBake.");
  EXPECT_EQ(r.source, "https://example.org/crumble");
}

TEST(WebPage, MicrodataIsNotReadWhereAJsonLdBlockHoldsARecipe) {
  // If both sources were read, the crumble would come out as a second recipe. ElementsAre with one
  // name rules that out.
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
  // The recipe without content and the good one share a block, so skipping applies to the single
  // recipe and the rest of its block is still read. The note quotes the name, which tells the user
  // which one was left out.
  const Found found =
      readPage(page(ldBlock(R"([{"@type":"Recipe","name":"Teaser","description":"Soon"},)" + kSoup + "]")));
  EXPECT_THAT(names(found), ElementsAre("Soup"));
  EXPECT_THAT(found.notes,
              ElementsAre("recipe \"Teaser\" has neither ingredients nor instructions: skipped"));
}

TEST(WebPage, EachCharsetRule) {
  const std::string name = "Cr\u00e8me br\u00fbl\u00e9e";  // as UTF-8
  // The same name in single bytes: 0xE8, 0xFB and 0xE9 for the three accented letters. The literal
  // is split before the last "e", because "\xe9e" would be read as one longer hex escape.
  const std::string cp1252 =
      "Cr\xe8me br\xfbl\xe9"
      "e";
  const auto doc = [](const std::string &meta, const std::string &n) {
    return page(meta + ldBlock(R"({"@type":"Recipe","name":")" + n + R"(","recipeIngredient":["salt"]})"));
  };
  // Turns UTF-8 test text into UTF-16 with a byte-order mark in front: FE FF when big, FF FE
  // otherwise. It handles only characters up to U+00FF, which is all that the name and the markup
  // use.
  const auto utf16 = [](const std::string &utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    // The test texts are Latin-1 within UTF-8: two bytes for U+0080 to U+00FF.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      unsigned c = static_cast<unsigned char>(utf8[i]);
      // A lead byte takes the following byte with it, so i moves on once more. For C3 A8: 0xC3 &
      // 0x1F is 3, shifted left by 6 gives 0xC0, and 0xA8 & 0x3F is 0x28, together 0xE8. Lower
      // bytes are ASCII and pass unchanged.
      if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      // The brace form builds a string of exactly two chars, so the zero high byte is kept; a C
      // string would end at it. 0xE8 is written as E8 00 in little-endian order and as 00 E8 in
      // big-endian order.
      out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  // The rows fix the order of precedence: a byte-order mark beats a meta declaration, a
  // declaration beats the look of the bytes, and with neither, valid UTF-8 is read as UTF-8 and
  // anything else as single bytes. In the iso-8859-1 row each two-byte letter comes out as two
  // characters: C3 A8 becomes U+00C3 and U+00A8.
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
  // The comment of 1,100 characters alone pushes the meta past byte 1024. No declaration is then
  // in force, and the page is read as the valid UTF-8 it is.
  const std::string late =
      page("<!--" + std::string(1100, 'x') + "--><meta charset=\"windows-1252\">" +
           ldBlock(R"({"@type":"Recipe","name":"Cr\u00e8me","recipeIngredient":["salt"]})"));
  // The name in the raw bytes of UTF-8: read as Windows-1252 it would not come out as written.
  std::string raw = late;
  raw.replace(raw.find("\\u00e8"), 6, "\xc3\xa8");
  EXPECT_EQ(readPage(raw).recipes.at(0).recipe.name, "Cr\u00e8me");
}

// Opens the elements without closing them, so each one lies inside the one before it. At 5 bytes
// each, 300,000 of them are only 1.5 million bytes: it is the depth that makes such a page costly,
// not its size.
std::string nested(int depth) {
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<div>";
  return deep;
}

// Deep nesting: 30,000 elements are read; ten times as many take the parser minutes, and end their own
// child at its time limit, the next page read as if nothing had happened.
TEST(WebPageLimits, DeepNesting) {
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup), nested(30000)))), ElementsAre("Soup"));
  // Only cpuSeconds is set; the other limits keep their defaults. The short limit keeps the test
  // quick, and the "(1 s" expected in the note shows that the note reports the limit actually
  // given.
  const Found hostile = readPage(page(ldBlock(kSoup), nested(300000)), Limits{.cpuSeconds = 1});
  EXPECT_THAT(hostile.recipes, IsEmpty());
  ASSERT_EQ(hostile.notes.size(), 1u);
  EXPECT_THAT(hostile.notes[0], HasSubstr("not read: it takes longer or more memory than a page may (1 s"));
  // An ordinary page read straight after the failed one, with the default limits, shows that
  // nothing of the failure is carried over into the next call.
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup)))), ElementsAre("Soup"));
}

TEST(WebPageLimits, AFiftyMegabytePageEndsItsChild) {
  std::string big = page(ldBlock(kSoup));
  // 50 << 20 is 52,428,800 bytes. That is below the size at which a page is refused unread, so
  // this page does reach the parser and fails on what its elements need. Reserving first avoids
  // repeated copying while the string grows.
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
  // 256 MiB more than a page's default memory limit, so a limit counted from zero would already be
  // used up by what the caller holds.
  const std::size_t held = Limits{}.memoryBytes + (std::size_t{256} << 20);
  // new char[held] without parentheses leaves the bytes uninitialised, so the block is reserved
  // but not filled. A form that zeroes it would write to all of it and make the test slow and
  // heavy on memory.
  const std::unique_ptr<char[]> big(new char[held]);  // address space, touched in two places only
  big[0] = big[held - 1] = 1;
  std::string body;
  while (body.size() < (4u << 20)) body += "<p>Some text</p>";
  EXPECT_THAT(names(readPage(page(ldBlock(kSoup), body))), ElementsAre("Soup"));
  // Reading both ends after the call keeps the block in use across it: 1 + 1 is 2.
  EXPECT_EQ(big[0] + big[held - 1], 2);
}

TEST(WebPageLimits, APageOver64MegabytesIsRefusedUnread) {
  // One byte over the limit, the smallest page that must be refused. The blanks hold no markup, so
  // the note can only come from the size check.
  const std::string huge(kMaxPageBytes + 1, ' ');
  EXPECT_THAT(readPage(huge).notes, ElementsAre("not read: over 64 MB"));
}

// Maps a single recipe through the whole page reader; head is placed before the block, for link
// and meta elements. The count is checked with EXPECT because the ASSERT macros work only in
// functions that return void. If no recipe was found, the caller gets an empty Recipe, and its own
// comparisons then fail as well.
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
  // The name fills both name and title. The second "Main" among the categories is dropped, so only
  // "Dinner" is left once the first has become the type.
  EXPECT_EQ(r.name, "Chili");
  EXPECT_EQ(r.title, "Chili");
  EXPECT_EQ(r.type, "Main");
  EXPECT_THAT(r.categories, ElementsAre("Dinner"));
  EXPECT_EQ(r.cookingType, "Simmering");
  // An ingredient that does not start with a number keeps its whole text in ingredient and leaves
  // the amount empty.
  EXPECT_THAT(r.lines, ElementsAre(Line{"1 lb", "beans"}, Line{"", "salt to taste"}));
  EXPECT_EQ(r.preparation, "Soak.\nSimmer.");
  EXPECT_EQ(r.prepTime, "15 min");
  EXPECT_EQ(r.cookTime, "1 h 10 min");
  EXPECT_EQ(r.totalTime, "2 h");
  // Of "4" and "4 bowls" the entry with words wins over the bare number, although it comes second.
  EXPECT_EQ(r.yield, "4 bowls");
  // Only the day of the timestamp is used, written as month/day/year: 2021-03-04 becomes 03/04/21.
  EXPECT_EQ(r.date, "03/04/21");
  EXPECT_EQ(r.source, "https://example.org/chili#recipe");
  // None of the properties given here supplies an oven temperature, and the field stays empty.
  EXPECT_EQ(r.ovenTemp, "");
}

TEST(WebMapping, SmallerForms) {
  const std::string base = R"("@type":"Recipe","name":"X","recipeIngredient":["salt"])";
  // base has no braces of its own, so a test adds one more property after a comma and the lambda
  // closes the object. A property that base already has would appear twice, which is why the last
  // check, with the older name "ingredients", calls mapped directly.
  const auto with = [&](const std::string &more) { return mapped("{" + base + "," + more + "}"); };
  EXPECT_EQ(with(R"("recipeCategory":"Dessert, Snack")").type, "Dessert");
  EXPECT_THAT(with(R"("recipeCategory":"Dessert, Snack")").categories, ElementsAre("Snack"));
  EXPECT_EQ(with(R"("recipeYield":8)").yield, "8");
  EXPECT_EQ(with(R"("recipeYield":"Serves 6")").yield, "Serves 6");
  // Neither entry has words, so the first is taken.
  EXPECT_EQ(with(R"("recipeYield":["4","6"])").yield, "4");
  EXPECT_EQ(with(R"("datePublished":"March 4")").date, "");
  // Text that is no date, and a day the calendar lacks such as February 30, give an empty date.
  // Neither is kept as written nor moved to a nearby day.
  EXPECT_EQ(with(R"("datePublished":"2021-02-30")").date, "");
  // A year the two digits do not tell is kept in four.
  EXPECT_EQ(with(R"("datePublished":"2069-05-01")").date, "05/01/2069");
  EXPECT_EQ(with(R"("datePublished":"1899-12-31T08:00")").date, "12/31/1899");
  EXPECT_EQ(with(R"("datePublished":"2029-12-31")").date, "12/31/29");
  EXPECT_EQ(mapped(R"({"@type":"Recipe","name":"X","ingredients":["2 eggs"]})").lines.at(0),
            (Line{"2", "eggs"}));
}

TEST(WebMapping, TheSourceRules) {
  const std::string canonical = R"(<link rel="canonical" href="https://example.org/c">)";
  const std::string og = R"(<meta property="og:url" content="https://example.org/og">)";
  // An empty url leaves the property out altogether, so those cases test a recipe without a url
  // and not one with an empty text.
  const auto recipe = [](const std::string &url) {
    return R"({"@type":"Recipe","name":"X","recipeIngredient":["salt"])" +
           (url.empty() ? std::string() : R"(,"url":")" + url + "\"") + "}";
  };
  // The order is the recipe's own url, then the canonical link, then og:url. Each must be a full
  // http or https address to count.
  EXPECT_EQ(mapped(recipe("http://example.org/r"), canonical + og).source, "http://example.org/r");
  // A relative url is passed over and not joined to the page's address, so the canonical link is
  // used instead.
  EXPECT_EQ(mapped(recipe("/r#recipe"), canonical + og).source, "https://example.org/c");
  EXPECT_EQ(mapped(recipe(""), og).source, "https://example.org/og");
  // An address with another scheme, a blank or a line break is no source. The next candidate takes
  // its place, and the source stays empty if there is none, as here and in the last check.
  EXPECT_EQ(mapped(recipe("ftp://example.org/r")).source, "");
  EXPECT_EQ(mapped(recipe("https://example.org/a b"), og).source, "https://example.org/og");
  EXPECT_EQ(mapped(recipe(""), "<link rel=canonical href=\"https://example.org/a\nb\">").source, "");
}

TEST(WebMapping, InstructionsInEveryForm) {
  // The value column is raw JSON, so texts carry their own quotes and \n is a JSON escape. In each
  // form a step ends up on a line of its own: blank lines go, the ends of p and li and each br
  // break the line, and a section's name stands on the line before its steps. A step's text wins
  // over its name, so "Step 1" does not appear.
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
  // Amounts are added up and written in the largest fitting units: PT90S is 60 + 30 seconds, so "1
  // min 30 s", and PT36H is 24 + 12 hours, so "1 d 12 h". A week counts as 7 days. Months have no
  // fixed length, so P2M stays as written, while zero years and months do no harm. A zero duration
  // gives an empty text, and anything that cannot be read is returned unchanged.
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

// The amounts as pages write them, each split into the amount with its unit and the rest.
TEST(WebMapping, IngredientAmounts) {
  const struct {
    const char *text, *amount, *ingredient;
  } cases[] = {
      {"2 eggs", "2", "eggs"},
      {"1 1/2 cups all-purpose flour", "1 1/2 cups", "all-purpose flour"},
      {"\u00bd teaspoon salt", "\u00bd teaspoon", "salt"},
      {"1\u00bd tablespoons butter", "1\u00bd tablespoons", "butter"},
      {"1 \u00bd cups sugar", "1 \u00bd cups", "sugar"},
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
      {"2% milk", "", "2% milk"},
      // Fraction signs that Windows-1252 lacks, alone and after a digit, as the fractions they are.
      {"\u2153 cup milk", "1/3 cup", "milk"},
      {"1\u2153 cups flour", "1 1/3 cups", "flour"},
      {"2 \u215b tsp salt", "2 1/8 tsp", "salt"},
      {"\u2154 cup cream", "2/3 cup", "cream"},
      {"1\u20442 cup oats", "1/2 cup", "oats"},
      // Ranges.
      {"3\u20134 tablespoons olive oil", "3\u20134 tablespoons", "olive oil"},
      {"3 \u2014 4 cups stock", "3 \u2014 4 cups", "stock"},
      {"2 to 3 cloves garlic", "2 to 3", "cloves garlic"},
      {"\u00bd-1 tsp chili", "\u00bd-1 tsp", "chili"},
      {"2 bis 3 EL \u00d6l", "2 bis 3 EL", "\u00d6l"},
      // Units with "(s)", onto the number, a second amount after a slash.
      {"2 tablespoon(s) honey", "2 tablespoon(s)", "honey"},
      {"1 cup(s) rice", "1 cup(s)", "rice"},
      {"100g/3\u00bdoz butter", "100g", "3\u00bdoz butter"},
      {"1.5kg beef", "1.5kg", "beef"},
      {"500 g Mehl", "500 g", "Mehl"},
      {"2 kilo potatoes", "2 kilo", "potatoes"},
      {"[18.20] | gm extra virgin olive oil", "18.20 gm", "extra virgin olive oil"},
      {"\u25a2 2 eggs", "2", "eggs"},
      // The units of other languages.
      {"2 EL Zucker", "2 EL", "Zucker"},
      {"1 TL Salz", "1 TL", "Salz"},
      {"1 Prise Salz", "1 Prise", "Salz"},
      {"3 dl mj\u00f6lk", "3 dl", "mj\u00f6lk"},
      {"25 cl de cr\u00e8me", "25 cl", "de cr\u00e8me"},
      {"1 l Wasser", "1 l", "Wasser"},
      {"2 cs d'huile", "2 cs", "d'huile"},
      {"1 cc de sel", "1 cc", "de sel"},
      {"1 c. \u00e0 s. de sucre", "1 c. \u00e0 s.", "de sucre"},
      {"2 c. \u00e0 c. de cannelle", "2 c. \u00e0 c.", "de cannelle"},
      {"2 cucharadas de az\u00facar", "2 cucharadas", "de az\u00facar"},
      {"1 cucchiaio di olio", "1 cucchiaio", "di olio"},
      {"2 eetlepels suiker", "2 eetlepels", "suiker"},
      {"1 msk sm\u00f6r", "1 msk", "sm\u00f6r"},
      {"2 \u0142y\u017cki cukru", "2 \u0142y\u017cki", "cukru"},
      {"1 x\u00edcara de ch\u00e1 de farinha", "1 x\u00edcara de ch\u00e1", "de farinha"},
      {"2 colheres de sopa de a\u00e7\u00facar", "2 colheres de sopa", "de a\u00e7\u00facar"},
      {"1,5 kg Kartoffeln", "1,5 kg", "Kartoffeln"},
  };
  // c.text is streamed on failure, so a failing row can be found in the long table. The amount and
  // the ingredient are compared together as one Line.
  for (const auto &c : cases) EXPECT_EQ(splitIngredient(c.text), (Line{c.amount, c.ingredient})) << c.text;
}

// Every time a page gives, in each form, kept; one that is no duration kept as it stands, with a note.
TEST(WebMapping, TimesInEveryForm) {
  // A bare number counts as minutes, and times written in words are read here too, although
  // duration itself returns "20 minutes" unchanged. A time of zero leaves the field empty without
  // a note, while text that cannot be read is kept and noted.
  const struct {
    const char *value, *shown;
    bool noted;
  } cases[] = {
      {R"("PT2H")", "2 h", false},
      {R"({"@type":"Duration","@value":"P0DT0H10M0S"})", "10 min", false},
      {R"("PT900S")", "15 min", false},
      {R"("PT0D4H45M")", "4 h 45 min", false},
      {R"(["PT30M"])", "30 min", false},
      {"45", "45 min", false},
      {R"("1 hour 10 minutes")", "1 h 10 min", false},
      {R"("PT0M")", "", false},
      {R"("PTundefinedM")", "PTundefinedM", true},
      {R"("overnight")", "overnight", true},
  };
  for (const auto &c : cases) {
    const Found found = readPage(page(ldBlock(
        R"({"@type":"Recipe","name":"X","recipeIngredient":["salt"],"totalTime":)" + std::string(c.value) + "}")));
    ASSERT_EQ(found.recipes.size(), 1u) << c.value;
    EXPECT_EQ(found.recipes[0].recipe.totalTime, c.shown) << c.value;
    // The note belongs to the recipe with the doubtful time, not to the page, and names the field
    // together with the text that was kept.
    EXPECT_EQ(found.recipes[0].notes.size(), c.noted ? 1u : 0u) << c.value;
    if (c.noted) EXPECT_THAT(found.recipes[0].notes.at(0), HasSubstr("total time \"" + std::string(c.shown) + "\""));
  }
  // A total time alone, prep and cook time in Duration objects.
  const Recipe r = mapped(R"({"@type":"Recipe","name":"X","recipeIngredient":["salt"],
    "prepTime":{"@type":"Duration","@value":"PT5M"},"cookTime":"PT1H"})");
  EXPECT_EQ(r.prepTime, "5 min");
  EXPECT_EQ(r.cookTime, "1 h");
  // The total is not worked out from the other two: 5 minutes and 1 hour do not turn into 1 h 5
  // min.
  EXPECT_EQ(r.totalTime, "");
}

TEST(WebMapping, YieldsInEveryForm) {
  // Nested arrays are searched like flat ones, and the entry with words again wins over the bare
  // number. A QuantitativeValue is joined from its value and unit, or from its two bounds as a
  // range: 4, 6 and "servings" give "4-6 servings".
  const std::pair<const char *, const char *> cases[] = {
      {R"("Serves 6")", "Serves 6"},
      {"8", "8"},
      {R"(["4","4 servings"])", "4 servings"},
      {R"([["4"],["4 servings"]])", "4 servings"},
      {R"({"@type":"QuantitativeValue","value":12,"unitText":"cookies"})", "12 cookies"},
      {R"({"@type":"QuantitativeValue","value":"4"})", "4"},
      {R"([4,{"@type":"QuantitativeValue","minValue":4,"maxValue":6,"unitText":"servings"}])", "4-6 servings"},
  };
  for (const auto &[value, yield] : cases)
    EXPECT_EQ(mapped(R"({"@type":"Recipe","name":"X","recipeIngredient":["salt"],"recipeYield":)" +
                     std::string(value) + "}")
                  .yield,
              yield)
        << value;
}

// Blocks a strict JSON parser refuses, and names in another letter case: each gives its recipe whole.
TEST(WebPage, LenientJsonLd) {
  // Two ingredients and the steps, shared by the rows whose fault lies elsewhere. The rows that
  // are about the ingredients or the property names spell them out themselves but must give the
  // same two lines.
  const std::string two = R"("recipeIngredient":["1 cup rice","2 tbsp oil"],"recipeInstructions":"Cook.")";
  const std::string soup = R"({"@type":"Recipe","name":"Soup",)" + two + "}";
  const std::pair<const char *, std::string> cases[] = {
      {"trailing commas", R"({"@type":"Recipe","name":"Soup","recipeIngredient":["1 cup rice","2 tbsp oil",],
                            "recipeInstructions":"Cook.",})"},
      {"a trailing semicolon", soup + ";"},
      {"bad escapes", R"({"@type":"Recipe","name":"Soup\'","recipeIngredient":["1 cup rice","2 tbsp oil"],
                          "recipeInstructions":"Cook\.\x"})"},
      {"a CDATA wrapper with blanks", "// <![CDATA[\n" + soup + "\n// ]]>"},
      {"a CDATA comment with blanks", "/* <![CDATA[ */ " + soup + " /* ]]> */"},
      {"a comment wrapper and a semicolon", "<!-- " + soup + "; -->"},
      {"JavaScript comments", "{ // the recipe\n\"@type\":\"Recipe\", /* its name */ \"name\":\"Soup\"," + two + "}"},
      {"property names in another case",
       R"({"@Type":"Recipe","Name":"Soup","RecipeIngredient":["1 cup rice","2 tbsp oil"],
          "RecipeInstructions":[{"@type":"HowToSection","name":"","ItemListElement":[{"@type":"HowToStep","Text":"Cook."}]}]})"},
      {"a type in another case", R"({"@type":"recipe","name":"Soup",)" + two + "}"},
      {"a full type in another case", R"({"@type":"HTTPS://Schema.org/Recipe","name":"Soup",)" + two + "}"},
      {"nested ingredient arrays",
       R"({"@type":"Recipe","name":"Soup","recipeIngredient":[["1 cup rice"],[["2 tbsp oil"]]],"recipeInstructions":"Cook."})"},
      {"an ingredient text with line breaks",
       R"({"@type":"Recipe","name":"Soup","recipeIngredient":["1 cup rice\n2 tbsp oil"],"recipeInstructions":"Cook."})"},
      {"an ingredient text with raw line breaks",
       "{\"@type\":\"Recipe\",\"name\":\"Soup\",\"recipeIngredient\":[\"1 cup rice\r\n2 tbsp oil\"],"
       "\"recipeInstructions\":\"Cook.\"}"},
      {"ingredients as <br> lines",
       R"({"@type":"Recipe","name":"Soup","recipeIngredient":"1 cup rice<br>2 tbsp oil","recipeInstructions":"Cook."})"},
  };
  for (const auto &[what, block] : cases) {
    const Found found = readPage(page(ldBlock(block)));
    ASSERT_EQ(found.recipes.size(), 1u) << what << ": " << (found.notes.empty() ? "" : found.notes[0]);
    const Recipe &r = found.recipes[0].recipe;
    // Only the first four letters are compared, because the row with bad escapes has more
    // characters after "Soup" and "Cook". The start still matters: in the row whose section has an
    // empty name, an empty first line before "Cook." would fail the check on the preparation.
    EXPECT_EQ(r.name.substr(0, 4), "Soup") << what;
    EXPECT_THAT(r.lines, ElementsAre(Line{"1 cup", "rice"}, Line{"2 tbsp", "oil"})) << what;
    EXPECT_EQ(r.preparation.substr(0, 4), "Cook") << what;
  }
  // A block no lenient reading saves is still noted.
  EXPECT_THAT(readPage(page(ldBlock(R"({"@type":"Recipe","name":"Cut)"))).notes.at(0), HasSubstr("not JSON"));
}

TEST(WebPage, EntitiesEncodedTwiceAndNumericCategories) {
  // The texts are encoded twice, once more than JSON-LD needs: "&amp;#176;" becomes "&#176;" and
  // then the degree sign. What looks like a tag only after the last decoding, here "<b>", is text
  // and stays.
  const Recipe r = mapped(R"({"@type":"Recipe","name":"Sticky Pomegranate &amp;amp; Black Pepper",
    "recipeCategory":["21","Side dish"],"recipeIngredient":["1 cup &amp;frac12; rice"],
    "recipeInstructions":"Bake at 350&amp;#176;F &amp;lt;b&amp;gt;."})");
  EXPECT_EQ(r.name, "Sticky Pomegranate & Black Pepper");
  // "21" is a bare number that tells a reader nothing, so it is dropped and the next category
  // becomes the type.
  EXPECT_EQ(r.type, "Side dish");
  EXPECT_THAT(r.categories, IsEmpty());
  // The amount ends at "1 cup", and the fraction sign that follows the unit stays with the
  // ingredient.
  EXPECT_EQ(r.lines.at(0), (Line{"1 cup", "\u00bd rice"}));
  EXPECT_EQ(r.preparation, "Bake at 350\u00b0F <b>.");
}

// Microdata as pages lay it out.
TEST(WebPage, MicrodataLayouts) {
  // The div is left open on purpose. Each body that starts with this closes it, and where it does
  // so decides what lies inside the item.
  const std::string open = R"(<div itemscope itemtype="https://schema.org/Recipe"><h1 itemprop="name">Dip</h1>)";
  const struct {
    const char *what;
    std::string body;
    std::vector<Line> lines;
    std::string preparation;
  } cases[] = {
      {"content that holds HTML",
       open + R"(<meta itemprop="recipeIngredient" content="3 tablespoons olive oil, divided">
         <meta itemprop="recipeInstructions" content="<p>Stir.</p><p>Chill <b>well</b>.</p>"></div>)",
       {{"3 tablespoons", "olive oil, divided"}},
       "Stir.\nChill well."},
      {"table cells",
       open + R"(<table><tr itemprop="recipeIngredient"><td>1</td><td>Knoblauchzehe</td></tr>
         <tr itemprop="recipeIngredient"><td>200</td><td>g</td><td>Quark</td></tr></table>
         <div itemprop="recipeInstructions">Mix.</div></div>)",
       {{"1", "Knoblauchzehe"}, {"200 g", "Quark"}},
       "Mix."},
      {"itemref",
       R"(<div itemscope itemtype="http://schema.org/Recipe" itemref="ing steps"><h1 itemprop="name">Dip</h1></div>
         <ul id="ing"><li itemprop="recipeIngredient">2 eggs</li></ul><p id="steps" itemprop="recipeInstructions">Beat.</p>)",
       {{"2", "eggs"}},
       "Beat."},
      {"properties outside the one Recipe",
       open + R"(</div><ul><li itemprop="recipeIngredient">2 eggs</li></ul>
         <div itemprop="recipeInstructions">Beat.</div>)",
       {{"2", "eggs"}},
       "Beat."},
      {"the older names",
       open + R"(<span itemprop="ingredient">2 eggs</span><div itemprop="instructions">Beat.</div></div>)",
       {{"2", "eggs"}},
       "Beat."},
  };
  for (const auto &c : cases) {
    const Found found = readPage(page("", c.body));
    ASSERT_EQ(found.recipes.size(), 1u) << c.what;
    const Recipe &r = found.recipes[0].recipe;
    EXPECT_EQ(r.name, "Dip") << c.what;
    EXPECT_EQ(r.lines, c.lines) << c.what;
    EXPECT_EQ(r.preparation, c.preparation) << c.what;
  }
}

// A page without schema.org data, or whose data lack the ingredients or the steps, read from its layout:
// the lists under the headings that name them, in the page's language.
TEST(WebPage, IngredientsAndStepsFromTheLayout) {
  // Each pair must be found under its own language's words. The last pair also has capitals and a
  // colon, neither of which may matter.
  const std::pair<const char *, const char *> headings[] = {
      {"Ingredients", "Instructions"}, {"Zutaten", "Zubereitung"},     {"Ingr\u00e9dients", "Pr\u00e9paration"},
      {"Ingredientes", "Preparaci\u00f3n"}, {"Ingredienti", "Preparazione"}, {"Ingredi\u00ebnten", "Bereiding"},
      {"Ingredienser", "Fremgangsm\u00e5de"}, {"Ingredienser", "G\u00f6r s\u00e5 h\u00e4r"},
      {"Sk\u0142adniki", "Przygotowanie"}, {"Ingredientes", "Modo de preparo"}, {"INGREDIENTS:", "Method"},
  };
  for (const auto &[ingredients, steps] : headings) {
    // The page has traps around the real lists: a "Steps" heading inside the navigation, whose
    // "Home" must not become a step, and a "Comments" heading, which must end the steps before
    // "Lovely". The subheading "For the batter" must neither end the ingredients nor become one of
    // them.
    const std::string body = std::string("<nav><h2>Steps</h2><ul><li>Home</li></ul></nav><h1>Pancakes</h1><p>Intro.</p>"
                                         "<h2>") + ingredients + "</h2><h3>For the batter</h3><ul><li>2 eggs</li>"
                             "<li>1 cup milk</li></ul><h2>" + steps + "</h2><ol><li>Beat.</li><li>Fry.</li></ol>"
                             "<h2>Comments</h2><ul><li>Lovely</li></ul>";
    const Found found = readPage(page("", body));
    ASSERT_EQ(found.recipes.size(), 1u) << ingredients;
    const Recipe &r = found.recipes[0].recipe;
    EXPECT_EQ(r.name, "Pancakes") << ingredients;
    EXPECT_THAT(r.lines, ElementsAre(Line{"2", "eggs"}, Line{"1 cup", "milk"})) << ingredients;
    EXPECT_EQ(r.preparation, "Beat.\nFry.") << ingredients;
    // When ingredients and steps both come from the layout of a page without a block, one note
    // covers them.
    EXPECT_THAT(found.recipes[0].notes, ElementsAre(HasSubstr("layout"))) << ingredients;
  }
  // Steps as paragraphs; the ingredients from a recipe plugin's markup, for a schema.org recipe without them.
  const Found plugin = readPage(page(
      ldBlock(R"({"@type":"Recipe","name":"Stew","totalTime":"PT2H"})"),
      R"(<div class="wprm-recipe-ingredients-container"><ul class="wprm-recipe-ingredients">
         <li class="wprm-recipe-ingredient">1 lb beef</li><li class="wprm-recipe-ingredient">2 onions</li></ul></div>
         <h3>Method</h3><p>Brown the beef.</p><p>Simmer.</p>)"));
  ASSERT_EQ(plugin.recipes.size(), 1u);
  // The block alone has neither ingredients nor steps and would be skipped, but the layout
  // supplies both. Name and total time still come from the block, and the two parts filled in are
  // noted separately.
  EXPECT_EQ(plugin.recipes[0].recipe.name, "Stew");
  EXPECT_EQ(plugin.recipes[0].recipe.totalTime, "2 h");
  EXPECT_THAT(plugin.recipes[0].recipe.lines, ElementsAre(Line{"1 lb", "beef"}, Line{"2", "onions"}));
  EXPECT_EQ(plugin.recipes[0].recipe.preparation, "Brown the beef.\nSimmer.");
  EXPECT_THAT(plugin.recipes[0].notes, ElementsAre(HasSubstr("ingredients read from the page's layout"),
                                                   HasSubstr("steps read from the page's layout")));
  // A fact that starts with a heading's word names no section.
  const Found facts = readPage(page("", "<h1>Pie</h1><p>Preparation time: 10 min</p><ul><li>Quick</li></ul>"
                                        "<h2>Ingredients</h2><ul><li>1 apple</li></ul><h2>Method</h2><p>Bake.</p>"));
  ASSERT_EQ(facts.recipes.size(), 1u);
  // If "Preparation time: 10 min" counted as a heading, the list after it would put "Quick" among
  // the steps.
  EXPECT_EQ(facts.recipes[0].recipe.preparation, "Bake.");
  EXPECT_THAT(facts.recipes[0].recipe.lines, ElementsAre(Line{"1", "apple"}));
  // Never invented: a page with ingredients and no steps, or a heading without a list, has no recipe.
  for (const std::string &body : {std::string("<h1>Shop</h1><h2>Ingredients</h2><ul><li>2 eggs</li></ul>"),
                                  std::string("<h1>Blog</h1><h2>Ingredients</h2><p>Use good ones.</p><h2>Steps</h2>")}) {
    // Ingredients alone are not enough here, unlike in a JSON-LD recipe, because a shop page can
    // have such a list too. Nothing was promised as a recipe, so there is no note either.
    const Found none = readPage(page("", body));
    EXPECT_THAT(none.recipes, IsEmpty()) << body;
    EXPECT_THAT(none.notes, IsEmpty()) << body;
  }
}

TEST(WebSchema, ARecipeAloneInAnArrayOrInAGraph) {
  for (const std::string &doc :
       {kSoup, "[" + kSoup + "]", R"({"@context":"https://schema.org","@graph":[)" + kSoup + "]}",
        "\xEF\xBB\xBF" + kSoup}) {
    // readSchema takes the JSON document itself, with no page around it. It accepts a byte-order
    // mark and, as the check after the loop shows, raw line breaks inside strings.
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
  // The two descriptions differ in every shared field, so it shows which one was used. The
  // embedded object is taken whole and nothing is merged into it: "1 cup x" from the schema.org
  // part must not appear among the lines.
  const std::string doc = R"({"@type":"Recipe","name":"Short","recipeIngredient":["1 cup x"],
    "saffronel:recipe":{"name":"Whole name","type":"Soup","preparation":"Line one\nLine two",
                        "lines":[{"amount":"1 c","ingredient":"Water"}]}})";
  const Found found = readSchema(doc);
  ASSERT_EQ(found.recipes.size(), 1u);
  const Recipe &r = found.recipes[0].recipe;
  EXPECT_EQ(r.name, "Whole name");
  EXPECT_EQ(r.type, "Soup");
  EXPECT_EQ(r.preparation, "Line one\nLine two");
  // The amount and the ingredient are already separate in the embedded object and are taken over
  // as they stand.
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
  // The comma goes before each entry but the first, since i is 0 there, so the array has no
  // trailing comma.
  for (int i = 0; i < 30; ++i) lines += std::string(i ? "," : "") + R"({"amount":"1","ingredient":"x"})";
  const Found many =
      readSchema(R"({"@type":"Recipe","name":"A","saffronel:recipe":{"name":"A","lines":[)" + lines + "]}}");
  ASSERT_EQ(many.recipes.size(), 1u);
  // own tells a recipe taken from the embedded object from one mapped from schema.org properties.
  // The outer recipe here has no ingredients or steps, so the 30 lines can only come from the
  // object.
  EXPECT_TRUE(many.recipes[0].own);
  EXPECT_EQ(many.recipes[0].recipe.lines.size(), 30u);
}

TEST(WebFiles, Sniffing) {
  // Leading blanks and a byte-order mark are skipped before the first character decides. A JSON
  // object is a backup only if "recipes" is an array at its top level: an object under that name,
  // or an array one level down, makes it schema.org data. The backup row stops before its closing
  // brackets, so the start of a file must be enough to decide.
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
  // All the files have the same content, so the choice can rest only on their paths. B.html and
  // b.html must be two files, which needs a file system that tells letter case apart.
  for (const char *name : {"b.html", "a.htm", "c.json", "notes.txt", "B.html", "page_files/x.html",
                           "pasta/recipe.json", "pasta/other.json", "pie/deeper/recipe.json"}) {
    // Creates the subfolders where a name has them. For names at the top this is the existing
    // folder itself, which create_directories accepts.
    std::filesystem::create_directories((dir / name).parent_path());
    testsupport::writeBytes(dir / name, "x");
  }
  std::vector<std::string> got;
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.lexically_relative(dir.path()).string());
  // At the top level the pages and any .json file are taken; one folder down only recipe.json is,
  // so the parts a browser saves in page_files stay out. Anything deeper is not reached. The order
  // is by character code, which puts the capital B before the small a.
  EXPECT_THAT(got, ElementsAre("B.html", "a.htm", "b.html", "c.json", "pasta/recipe.json"));
}

// A site our export wrote is read for its recipe pages: its index lists them and holds no recipe.
TEST(WebFiles, ASitesIndexIsNotReadAsAPage) {
  testsupport::TempDir dir;
  for (const char *name : {"index.html", "soup.html"}) testsupport::writeBytes(dir / name, "x");
  std::vector<std::string> got;
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.filename().string());
  // Without the marker file an index.html is a page like any other, since a saved page may well
  // have that name.
  EXPECT_THAT(got, ElementsAre("index.html", "soup.html"));
  testsupport::writeBytes(dir / ".saffronel-site", "");
  // The loop below appends to got, so the names from the first pass have to go first.
  got.clear();
  for (const auto &p : folderFiles(dir.path())) got.push_back(p.filename().string());
  EXPECT_THAT(got, ElementsAre("soup.html"));
}

}  // namespace
}  // namespace exchange::web
