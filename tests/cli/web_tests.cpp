// import of saved recipe pages and schema.org JSON, and export as a cookbook site and as schema.org JSON:
// what goes into the recipe file, what the log says, and which folders the export writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "book/recordname.h"
#include "cli/context.h"
#include "exchange/recipe.h"
#include "storage/ansi.h"
#include "storage/recipefile.h"
#include "tests/cli/runcli.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using clitest::Result;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;
using testsupport::readBytes;
using testsupport::writeBytes;
using namespace std::string_literals;

namespace {

// A page as recipe sites write them: a block that is not JSON, then a @graph holding a web page, two
// recipes and a list page's summary of a third.
const std::string kPage = R"(<!DOCTYPE html>
<html><head><title>Soups</title>
<link rel="canonical" href="https://example.org/soup">
<script type="application/ld+json">{ "@type": "Recipe", oops </script>
<script type="application/ld+json">
{"@context": "https://schema.org", "@graph": [
  {"@type": "WebPage", "name": "Soups"},
  {"@type": "Recipe", "name": "Leek &amp; Potato Soup", "recipeCategory": "Soups, Winter",
   "recipeIngredient": ["2 leeks", "500 g potatoes", "salt to taste"],
   "recipeInstructions": [{"@type": "HowToStep", "text": "Chop."}, {"@type": "HowToStep", "text": "Simmer."}],
   "prepTime": "PT15M", "cookTime": "PT1H10M", "recipeYield": ["4", "4 bowls"], "datePublished": "2024-03-05"},
  {"@type": "Recipe", "name": "Bread", "recipeIngredient": ["3 cups flour"], "recipeInstructions": "Bake."},
  {"@type": "Recipe", "name": "Summary only"}
]}
</script></head><body><h1>Soups</h1></body></html>
)";

// A page of one recipe with a single ingredient.
std::string page(const std::string &name, const std::string &ingredient = "1 c water") {
  // The name and ingredient go in unescaped, so neither may hold a quote, a backslash or a closing
  // script tag. The instructions are there because a recipe with one ingredient should look whole,
  // unlike the bare summary in kPage.
  return "<html><head><script type=\"application/ld+json\">{\"@context\": \"https://schema.org\", \"@type\": "
         "\"Recipe\", \"name\": \"" +
         name + "\", \"recipeIngredient\": [\"" + ingredient +
         "\"], \"recipeInstructions\": \"Stir.\"}</script></head><body></body></html>";
}

// The same kind of recipe as bare JSON, with no page round it. The name is pasted in unescaped
// here too, so it has to be valid inside a JSON string as it stands.
std::string schemaRecipe(const std::string &name) {
  return R"({"@context": "https://schema.org", "@type": "Recipe", "name": ")" + name +
         R"(", "recipeIngredient": ["1 ts sugar"], "recipeInstructions": ["Mix."]})";
}

// UTF-8 text (ASCII and Latin-1 only) as UTF-16LE with its byte-order mark.
std::string utf16le(std::string_view utf8) {
  // The bytes FF FE are U+FEFF with its low byte first, which is what marks the text as
  // little-endian UTF-16.
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    // A byte from 0xC0 up leads a two-byte sequence, so it must have its continuation byte behind
    // it, and the extra ++i consumes that one. For "ê", C3 AA gives (3 << 6) | 0x2A = 0xEA,
    // written below as EA 00.
    if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Works on two temporary directories: `data` is what the command gets as its data directory, and
// `inputs` holds the files to import and receives the exports. GoogleTest builds a new fixture for
// each test, so a test starts without the records of another; loops over cases inside one test
// have to clear the recipe file themselves.
class Web : public ::testing::Test {
 protected:
  Result run(std::vector<std::string> args) {
    // The option goes in front of the command word: {"import", f} becomes --data DIR import f. The
    // vector is taken by value, so the caller's list stays as it was.
    args.insert(args.begin(), {"--data", data.path().string()});
    return clitest::runCli(args);
  }
  std::string in(const std::string &file) const { return (inputs / file).string(); }
  fs::path recipes() const { return data / "recipe.sfn"; }
  // Reads the records from the file itself and not through the command's output, so a test sees
  // the bytes that were stored. The file is a parameter because some tests also read a second data
  // directory.
  std::vector<RecipeRecord> stored(const fs::path &file) const {
    std::vector<RecipeRecord> all;
    // The callback copies each record, and its false lets the scan go on; the tests that expect
    // two or more records depend on that.
    storage::scanRecipes({"recipe.sfn", file}, [&](std::uint32_t, const RecipeRecord &r) {
      all.push_back(r);
      return false;
    });
    return all;
  }
  std::vector<RecipeRecord> stored() const { return stored(recipes()); }
  // Gives the names in file order, each closed by a semicolon, so one comparison checks number,
  // order and spelling: "Jam;Bread;Tart;" leaves no room for a fourth record. The padding behind a
  // name is trimmed first.
  std::string names() {
    std::string s;
    for (const RecipeRecord &r : stored()) s += std::string(storage::trimRight(r.get(Field::Name))) + ";";
    return s;
  }

  testsupport::TempDir data, inputs;
};

// The broken first block and the summary are only noted: the status stays 0, and the summary does
// not count as skipped. The two whole recipes of the second block must arrive all the same.
TEST_F(Web, APageGivesEachOfItsRecipesWholeAndLogsWhatItNoted) {
  writeBytes(inputs / "soup.html", kPage);
  const Result r = run({"import", in("soup.html")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(in("soup.html") + ": JSON-LD block 1 is not JSON: "), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find(in("soup.html") + ": recipe \"Summary only\" has neither ingredients nor instructions"),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(in("soup.html") + ": imported 2, skipped 0, cut 0\n"), std::string::npos) << r.err;

  const std::vector<RecipeRecord> all = stored();
  // Fatal, because the checks below index the first two records.
  ASSERT_EQ(all.size(), 2u);
  const exchange::Recipe soup = exchange::fromRecord(all[0]);
  EXPECT_EQ(soup.name, "Leek & Potato Soup");
  // Of "Soups, Winter" only the first category becomes the type.
  EXPECT_EQ(soup.type, "Soups");
  EXPECT_EQ(soup.prepTime, "15 min");
  EXPECT_EQ(soup.cookTime, "1 h 10 min");
  // The page's 2024-03-05 is stored as month, day and two-digit year.
  EXPECT_EQ(soup.date, "03/05/24");
  EXPECT_EQ(soup.preparation, "Chop.\nSimmer.");
  ASSERT_EQ(soup.lines.size(), 3u);
  EXPECT_EQ(soup.lines[0], (exchange::Line{"2", "leeks"}));
  // A line that starts with no quantity keeps an empty amount and goes whole into the ingredient
  // text, whereas "2 leeks" above is split after the number.
  EXPECT_EQ(soup.lines[2], (exchange::Line{"", "salt to taste"}));
  EXPECT_EQ(storage::trimRight(all[1].get(Field::Name)), "Bread");
}

// A page's total time is kept in the whole recipe: shown, and exported as schema.org, in the site and as
// MealMaster, which an import reads back.
TEST_F(Web, ThePagesTotalTimeIsKeptShownAndExported) {
  // The page gives the total time as an object with an @value instead of a plain string, and the
  // amount as the single character for one third, which `show` must write out as 1/3.
  writeBytes(inputs / "stew.html",
             "<html><head><script type=\"application/ld+json\">{\"@type\": \"Recipe\", \"name\": \"Stew\", "
             "\"recipeIngredient\": [\"\u2153 cup flour\"], \"recipeInstructions\": \"Simmer.\", "
             "\"totalTime\": {\"@type\": \"Duration\", \"@value\": \"PT2H30M\"}}</script></head></html>");
  ASSERT_EQ(run({"import", in("stew.html")}).status, 0);
  const Result shown = run({"show", "--record", "1"});
  EXPECT_NE(shown.out.find("TOTAL TIME:2 h 30 min"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("1/3 cup"), std::string::npos) << shown.out;
  const Result schema = run({"export", "--format", "schema"});
  ASSERT_EQ(schema.status, 0) << schema.err;
  // The time has to return to the ISO 8601 duration it came from: PT2H30M is shown as 2 h 30 min
  // and exported as PT2H30M again.
  EXPECT_EQ(nlohmann::json::parse(schema.out).at(0).at("totalTime"), "PT2H30M");
  // The amount's unit, which is no MealMaster code, goes with the ingredient text (and is named).
  const Result mm = run({"export", "--output", in("stew.mmf")});
  // Status 1 reports the unit that had to move; the file is written nevertheless, as the next
  // check reads it.
  ASSERT_EQ(mm.status, 1) << mm.err;
  EXPECT_NE(readBytes(inputs / "stew.mmf").find("  Total time: 2 h 30 min\r\n"), std::string::npos);
  // A second, empty data directory makes record 1 the one that came through the MealMaster file.
  // In the first directory the original would still be there to satisfy the check.
  testsupport::TempDir other;
  ASSERT_EQ(clitest::runCli({"--data", other.path().string(), "import", in("stew.mmf")}).status, 0);
  const Result again = clitest::runCli({"--data", other.path().string(), "show", "--record", "1"});
  EXPECT_NE(again.out.find("TOTAL TIME:2 h 30 min"), std::string::npos) << again.out;
}

TEST_F(Web, ARecipeWithoutACategoryTakesTheGivenTypeAndOnlyThen) {
  writeBytes(inputs / "plain.html", page("Tea"));
  writeBytes(inputs / "soup.html", kPage);
  // The expected string holds one type per stored recipe. In the last case Soup keeps the category
  // of its page and only Bread, which has none, takes Drinks, hence "Soups;Drinks;".
  const struct {
    std::vector<std::string> args;
    std::string types;
  } cases[] = {
      {{in("plain.html")}, ";"},
      {{"--type", "Drinks", in("plain.html")}, "Drinks;"},
      {{"--type", "Drinks", in("soup.html")}, "Soups;Drinks;"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.types);
    std::vector<std::string> args{"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args).status, 0);
    std::string types;
    for (const RecipeRecord &r : stored()) types += std::string(storage::trimRight(r.get(Field::Type))) + ";";
    EXPECT_EQ(types, c.types);
    // Each case must start from no recipes, or the records of the case before would appear in
    // `types` and Tea would meet its own duplicate.
    fs::remove(recipes());
  }
}

// No case passes --format, so the content has to decide. The samples cover leading white space
// before a page, a page in UTF-16, and a schema recipe both in an array and on its own.
TEST_F(Web, AutoTellsPagesSchemaJsonBackupsAndMealMasterByTheirFirstBytes) {
  const struct {
    const char *file;
    std::string bytes;
    const char *name;  // the recipe it gives
  } cases[] = {
      {"page.htm", "\n  " + page("Tart"), "Tart"},
      {"utf16.html", utf16le(page("Crêpes")), "Crêpes"},
      {"array.json", "[" + schemaRecipe("Tea") + "]", "Tea"},
      {"recipe.json", schemaRecipe("Jam"), "Jam"},
      // A backup whose "recipes" comes after the first bytes the choice looks at.
      {"late.json", R"({"note": ")" + std::string(6000, 'x') + R"(", "recipes": [{"name": "Cake"}]})",
       "Cake"},
      {"archive.txt",
       "MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: Stew\n Categories: Mains\n      Yield: "
       "4\n\n"
       "      1 c  Beans\n\nMMMMM\n",
       "Stew"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    writeBytes(inputs / c.file, c.bytes);
    const Result r = run({"import", in(c.file)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Equality with the one name also shows that the file was not read as some other format that
    // yields extra or differently named recipes.
    EXPECT_EQ(names(), std::string(c.name) + ";");
    fs::remove(recipes());
  }
}

// A pipe gives its bytes once and cannot be rewound, so those looked at to tell the format must
// still reach the page reader. No --format is given, which forces that look.
TEST_F(Web, APageThroughAPipeIsReadWhole) {
  const fs::path fifo = inputs / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO waits for the other end, so the writing has to happen on a thread of its own
  // while the command reads. The trailing comment adds 5000 bytes behind the recipe.
  std::thread writer([&] { writeBytes(fifo, page("Piped") + "<!--" + std::string(5000, '-') + "-->"); });
  const Result r = run({"import", fifo.string()});
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names(), "Piped;");
}

// With the format named there is no guess at work: the file is read as a page, holds no recipe,
// and the command ends with status 1.
TEST_F(Web, APageWithoutARecipeSaysSoAndWritesNothing) {
  writeBytes(inputs / "news.html", "<html><body><p>No recipe today.</p></body></html>");
  const Result r = run({"import", "--format", "html", in("news.html")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no recipes found in " + in("news.html") + "\n"), std::string::npos) << r.err;
  EXPECT_TRUE(stored().empty());
}

// Of the five files, three count: a.json, b.html and sub/recipe.json, in that order. A direct
// import of a file goes by its content, but inside a folder notes.txt is passed over although it
// begins like a MealMaster archive.
TEST_F(Web, AFolderIsReadForItsPagesAndRecipeFilesInNameOrder) {
  const fs::path dir = inputs / "saved";
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "b_files");
  writeBytes(dir / "b.html", page("Bread"));
  writeBytes(dir / "a.json", schemaRecipe("Jam"));
  writeBytes(dir / "sub" / "recipe.json", schemaRecipe("Tart"));
  // Browsers save a page's own resources in such a folder next to it. This page holds a valid
  // recipe, so its name would show up in names() if the folder were entered.
  writeBytes(dir / "b_files" / "ad.html", page("From the saved page's files"));
  writeBytes(dir / "notes.txt",
             "MMMMM----- Recipe via Meal-Master (tm) v8.05\n      Title: Notes\n\nMMMMM\n");

  // The log may not replace a file the folder stands for.
  const Result overInput = run({"import", "--log", (dir / "a.json").string(), dir.string()});
  // Status 2 is a refusal before any work; the next checks confirm that a.json still has its
  // bytes.
  EXPECT_EQ(overInput.status, 2);
  EXPECT_NE(overInput.err.find("names the input"), std::string::npos) << overInput.err;
  EXPECT_EQ(readBytes(dir / "a.json"), schemaRecipe("Jam"));

  const Result r = run({"import", dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // Jam from a.json, Bread from b.html, then Tart from the subfolder.
  EXPECT_EQ(names(), "Jam;Bread;Tart;");
  EXPECT_NE(r.err.find((dir / "sub" / "recipe.json").string() + ": imported 1,"), std::string::npos) << r.err;

  const fs::path empty = inputs / "empty";
  fs::create_directory(empty);
  const Result none = run({"import", empty.string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no recipes found in " + empty.string() + "\n"), std::string::npos) << none.err;
}

TEST_F(Web, PageRecipesGoThroughTheDuplicateCheckRenameAndDryRun) {
  writeBytes(inputs / "soup.html", kPage);
  ASSERT_EQ(run({"import", in("soup.html")}).status, 0);
  // The bytes after the first import are the baseline: neither the skipped recipes nor the dry run
  // below may change the file.
  const std::string before = readBytes(recipes());

  const Result again = run({"import", in("soup.html")});
  EXPECT_EQ(again.status, 1);
  // "recipe 2" counts within the page and "record 2" within the recipe file; both are 2 because
  // the page's two recipes were the first ones stored.
  EXPECT_NE(again.err.find(in("soup.html") + ": recipe 2: skipped \"Bread\": the same recipe as record 2"),
            std::string::npos)
      << again.err;

  // The same name with another ingredient is not the same recipe, so the check for equal recipes
  // lets it by and only the taken name is left to settle.
  writeBytes(inputs / "other.html", page("Bread", "2 c rye flour"));
  const Result taken = run({"import", "--skip-taken", in("other.html")});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("skipped \"Bread\": already in the recipe file as record 2"), std::string::npos)
      << taken.err;
  EXPECT_EQ(readBytes(recipes()), before);

  // A dry run without --rename still reports the new name it would give, "Bread (2)", and leaves
  // the file alone.
  const Result dry = run({"import", "--dry-run", in("other.html")});
  EXPECT_NE(dry.err.find(in("other.html") + ": recipe 1: renamed \"Bread\" as \"Bread (2)\""),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(readBytes(recipes()), before);

  ASSERT_EQ(run({"import", "--rename", in("other.html")}).status, 0);
  EXPECT_EQ(names(), "Leek & Potato Soup;Bread;Bread (2);");
}

// One import of three files: a refusal ends only the file it concerns. Status 1 reports the
// refusals, while the recipe of a.html is stored.
TEST_F(Web, APageThatPassesTheReadersLimitsEndsAloneAndTheImportGoesOn) {
  writeBytes(inputs / "a.html", page("Soup"));
  std::string deep;
  // 300,000 open elements of 5 bytes make about 1.5 MB, far below the 64 MB bound, so it is the
  // nesting that stops this page and not its size.
  for (int i = 0; i < 300000; ++i) deep += "<div>";
  writeBytes(inputs / "deep.html", "<html><body>" + deep);
  // 65 << 20 is 68,157,440 blanks, which puts the recipe behind the bound; it must not turn up in
  // names().
  writeBytes(inputs / "huge.html", "<html><body>" + std::string(65 << 20, ' ') + page("Too far"));
  const Result r = run({"import", in("a.html"), in("deep.html"), in("huge.html")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(in("deep.html") + ": not read: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(in("huge.html") + ": not read: over 64 MB"), std::string::npos) << r.err;
  EXPECT_EQ(names(), "Soup;");
}

// The bound holds however a page or schema file comes in: a file over it is refused from its size, with
// its format told from its start (a 200 MB schema file named .json, a sparse file that holds blanks past its
// start), and standard input is read up to the bound and refused there.
TEST_F(Web, AFileOverThePagesBoundIsRefusedFromItsSizeAndAPipeAtTheBound) {
  const fs::path big = inputs / "big.json";
  writeBytes(big, R"({"@context": "https://schema.org", "@type": "Recipe", "name": ")");
  // Growing the file sets its size without writing the rest, so the test need not produce 200 MB.
  // The JSON stays unfinished, so a reader that parsed it would report something other than the
  // size.
  fs::resize_file(big, std::uintmax_t{200} << 20);
  // Once with the format told from the start of the file and once with it named, since the bound
  // has to hold on both ways in.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"import", big.string()}, {"import", "--format", "schema", big.string()}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(big.string() + ": not read: over 64 MB"), std::string::npos) << r.err;
  }
  // A backup as large is no page: it is read as a backup.
  const fs::path backup = inputs / "backup.json";
  // The 68,157,440 blanks stand between the array and the closing brace, where JSON allows white
  // space, so the backup is over 64 MB and still valid.
  writeBytes(backup, R"({"recipes": [{"name": "Soup", "type": "Soups", "preparation": ")" +
                         std::string(70 << 10, ' ') + R"("}])" + std::string(65 << 20, ' ') + "}");
  const Result restored = run({"import", backup.string()});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(names(), "Soup;");

  const fs::path fifo = inputs / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The opening tags are 12 bytes, so the whole is 64 MB - 11 + 12, one byte over the bound. A
  // pipe has no size to ask for, so the excess only shows when that last byte arrives.
  std::thread writer([&] { writeBytes(fifo, "<html><body>" + std::string((64 << 20) - 11, ' ')); });
  const Result piped = run({"import", "--format", "html", fifo.string()});
  writer.join();
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find(fifo.string() + ": not read: over 64 MB"), std::string::npos) << piped.err;
}

// Fills just the first ingredient line. The amount uses the unit code "c", which the schema export
// writes out as cups, and the preparation has an empty line that must survive a trip through the
// pages.
RecipeRecord typed(std::string_view name, std::string_view type) {
  RecipeRecord r = testsupport::recipe(name);
  r.set(Field::Type, std::string(type));
  r.setAmount(0, "2 c");
  r.setIngredient(0, "Water");
  r.set(Field::Preparation, "Boil.\n\nServe hot.");
  return r;
}

class WebExport : public Web {
 protected:
  // Writes the records straight to the file, so the export tests do not depend on import. Two
  // types allow filtering, one name is markup that the pages must escape, and the order is not
  // alphabetical, which lets a test tell the book's order from that of the page names.
  void SetUp() override {
    testsupport::writeRecipes(recipes(), {typed("Soup", "Soups"), typed("<script>alert(1)</script>", "Soups"),
                                          typed("Rye Bread", "Breads")});
  }
  // Gives paths relative to `dir` and leaves out directories, so the counts in the tests are
  // counts of files at any depth.
  std::set<std::string> filesIn(const fs::path &dir) const {
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir).string());
    return names;
  }
};

TEST_F(WebExport, TheSiteIsWrittenWholeReplacedWholeAndReadBackByImport) {
  const Result noDir = run({"export", "--format", "html"});
  // A site is many files and cannot go to standard output, so a missing --output is refused with
  // status 2.
  EXPECT_EQ(noDir.status, 2);
  EXPECT_NE(noDir.err.find("--output"), std::string::npos) << noDir.err;

  const fs::path site = inputs / "site";
  const Result made = run({"export", "--format", "html", "--output", site.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::set<std::string> files = filesIn(site);
  EXPECT_EQ(files.size(), 5u);  // the index, three pages, the marker
  EXPECT_TRUE(files.count("index.html") && files.count(".saffronel-site"));
  const std::string index = readBytes(site / "index.html");
  EXPECT_NE(index.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // The name must appear in its escaped form only; finding that form above would not rule out a
  // raw copy elsewhere.
  EXPECT_EQ(index.find("<script>alert"), std::string::npos);

  // Another recipe program, or this one, reads the recipes back from the pages.
  testsupport::TempDir other;
  const Result back = clitest::runCli({"--data", other.path().string(), "import", site.string()});
  EXPECT_EQ(back.status, 0) << back.err;  // the site's index, which lists the pages, is not read
  EXPECT_EQ(back.err.find("index.html"), std::string::npos) << back.err;
  // In the book's order, which the index gives, not in the order of the pages' names.
  std::vector<std::string> original, read;
  for (const RecipeRecord &r : stored()) original.push_back(std::string(r.bytes.data(), r.bytes.size()));
  for (const RecipeRecord &r : stored(other / "recipe.sfn"))
    read.push_back(std::string(r.bytes.data(), r.bytes.size()));
  // Whole records are compared byte by byte and as lists, so a lost field and a changed order both
  // fail.
  EXPECT_EQ(read, original);

  const Result breads = run({"export", "--format", "html", "--type", "breads", "--output", site.string()});
  ASSERT_EQ(breads.status, 0) << breads.err;
  // The index, the one page for Rye Bread and the marker: the two pages for soups from the first
  // export must be gone. The type matches although it is given in lower case.
  EXPECT_EQ(filesIn(site).size(), 3u);

  const Result nothing = run({"export", "--format", "html", "--type", "Cakes", "--output", site.string()});
  EXPECT_EQ(nothing.status, 1);
  // With no recipe to write, the command ends with status 1 and the site already there is kept.
  EXPECT_EQ(filesIn(site).size(), 3u);
}

TEST_F(WebExport, AFolderThatIsNoSiteOrHoldsTheDataIsRefusedAndLeftAsItWas) {
  const fs::path mine = inputs / "mine";
  fs::create_directory(mine);
  writeBytes(mine / "letter.txt", "Dear ...");
  // A folder is refused when it exists without being a site, when it is the data directory, and
  // when it lies inside that directory. The fourth target does not exist yet, so only its place
  // can rule it out.
  const struct {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--format", "html", "--output", mine.string()}, "exists and is not a site"},
      {{"--format", "schema", "--output", mine.string()}, "exists and is not a site"},
      {{"--format", "html", "--output", data.path().string()}, "is the data directory"},
      {{"--format", "schema", "--output", (data / "recipes").string() + "/"}, "lies in it"},
      {{"--format", "html", "--output", inputs.path().string()}, "exists and is not a site"},
  };
  const std::string before = readBytes(recipes());
  for (const auto &c : cases) {
    // In each case the fourth argument is the output path, which names the case in a failure.
    SCOPED_TRACE(c.args[3]);
    std::vector<std::string> args{"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(mine), std::set<std::string>{"letter.txt"});
    // A refused export may not leave the folder behind, not even empty.
    EXPECT_FALSE(fs::exists(data / "recipes"));
    EXPECT_EQ(filesIn(data.path()), std::set<std::string>{"recipe.sfn"});
    EXPECT_EQ(readBytes(recipes()), before);
  }
}

TEST_F(WebExport, SchemaGoesToStandardOutputAFileOrAFolderOfRecipeFiles) {
  // The recipes are named in another order than the file's, where Rye Bread is last; the array
  // follows the command line.
  const Result out = run({"export", "--format", "schema", "Rye Bread", "Soup"});
  ASSERT_EQ(out.status, 0) << out.err;
  const nlohmann::json array = nlohmann::json::parse(out.out);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["@type"], "Recipe");
  EXPECT_EQ(array[0]["name"], "Rye Bread");
  // The MealMaster unit code written out, as web recipe managers read it.
  EXPECT_EQ(array[1]["recipeIngredient"], nlohmann::json::array({"2 cups Water"}));

  ASSERT_EQ(run({"export", "--format", "schema", "--output", in("book.json"), "Rye Bread", "Soup"}).status,
            0);
  EXPECT_EQ(readBytes(inputs / "book.json"), out.out);

  // The closing slash asks for a folder where nothing exists yet; without it the same option names
  // a single file, as book.json above.
  const Result folder = run({"export", "--format", "schema", "--output", in("cookbook") + "/"});
  ASSERT_EQ(folder.status, 0) << folder.err;
  const std::set<std::string> files = filesIn(inputs / "cookbook");
  // One recipe.json for each of the three recipes and one file more. The later export of the two
  // Soups leaves 3, so the folder of Rye Bread has been removed.
  EXPECT_EQ(files.size(), 4u);
  EXPECT_TRUE(files.count("soup/recipe.json") && files.count("rye-bread/recipe.json")) << *files.begin();
  // An existing export folder is named without the "/".
  ASSERT_EQ(run({"export", "--format", "schema", "--type", "Soups", "--output", in("cookbook")}).status, 0);
  EXPECT_EQ(filesIn(inputs / "cookbook").size(), 3u);

  // The guards of a FILE output hold.
  const Result overData = run({"export", "--format", "schema", "--output", (data / "RECIPE.SFN").string()});
  EXPECT_EQ(overData.status, 2);
  EXPECT_NE(overData.err.find("the data file recipe.sfn"), std::string::npos) << overData.err;
  EXPECT_EQ(stored().size(), 3u);
  // Status 2 means that the options do not go together; the next line gets status 1, because the
  // command is well formed but no recipe has that name.
  EXPECT_EQ(run({"export", "--format", "schema", "--encoding", "utf-8"}).status, 2);
  EXPECT_EQ(run({"export", "--format", "schema", "Pancakes"}).status, 1);
}

// Generated records: every field at random widths of bytes 0x20 to 0xFF (the preparation with CR LF pairs
// and lone CRs), names unique as the program compares them, a third of the ingredient lines blank.
std::vector<RecipeRecord> generated(std::size_t count) {
  // The fixed seed makes a run repeatable with the same standard library. Another library may give
  // other records, because the standard fixes the engine's numbers but not those of the
  // distributions.
  std::mt19937 random(20261225);
  const auto text = [&](std::size_t width, bool preparation) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, width)(random), ' ');
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Of 16 picks, 13 give a random byte. In the preparation 0 gives CR LF and 1 a lone CR, and
      // in the other fields both leave the blank, as 2 does everywhere. A 0 on the last position
      // also leaves a blank, since the pair needs two places.
      const int pick = std::uniform_int_distribution<int>(0, 15)(random);
      if (preparation && pick == 0 && i + 1 < s.size()) {
        s[i] = '\r';
        s[++i] = '\n';
      } else if (preparation && pick == 1) {
        s[i] = '\r';
      } else if (pick > 2) {
        s[i] = static_cast<char>(std::uniform_int_distribution<int>(0x20, 0xFF)(random));
      }
    }
    return s;
  };
  std::vector<RecipeRecord> records;
  std::set<std::string> names;
  while (records.size() < count) {
    RecipeRecord r = testsupport::recipe("");
    const auto put = [&](std::string_view field, const std::string &bytes) {
      // `field` must be a view into r.bytes: its distance from the start of the record is the
      // place to write to. A text shorter than the field leaves the bytes behind it untouched.
      std::copy(bytes.begin(), bytes.end(), r.bytes.begin() + (field.data() - r.bytes.data()));
    };
    for (const Field f : {Field::Name, Field::Date, Field::Type, Field::OvenTemp, Field::CookingType,
                          Field::PrepTime, Field::CookTime, Field::Preparation})
      put(r.raw(f), text(r.raw(f).size(), f == Field::Preparation));
    for (int i = 0; i < RecipeRecord::kLines; ++i) {
      // Skipping both halves of a line leaves gaps between filled ones, and the export has to keep
      // the position of the lines after them.
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0) continue;
      put(r.rawAmount(i), text(RecipeRecord::kAmountWidth, false));
      put(r.rawIngredient(i), text(RecipeRecord::kIngredientWidth, false));
    }
    const std::string key = book::storedKey(r.raw(Field::Name));
    // A record whose name compares as blank or as one already drawn is thrown away and the loop
    // draws again, so `records` still reaches `count`. insert both tests and remembers the key.
    if (key.find_first_not_of(' ') == std::string::npos || !names.insert(key).second) continue;
    records.push_back(r);
  }
  return records;
}

TEST_F(Web, ASchemaExportImportedGivesTheSameRecipesBack) {
  const std::vector<RecipeRecord> records = generated(300);
  testsupport::writeRecipes(recipes(), records);
  // The folder is exported with a closing slash and imported without it, which is what the choice
  // of argument below does.
  for (const std::string &output : {in("book.json"), in("book") + "/"}) {
    SCOPED_TRACE(output);
    const Result exported = run({"export", "--format", "schema", "--output", output});
    ASSERT_EQ(exported.status, 0) << exported.err;
    testsupport::TempDir other;
    const Result imported = clitest::runCli(
        {"--data", other.path().string(), "import", output == in("book.json") ? output : in("book")});
    // Cut to 2000 characters, as 300 recipes can fill a long log.
    EXPECT_EQ(imported.status, 0) << imported.err.substr(0, 2000);
    std::vector<RecipeRecord> back = stored(other / "recipe.sfn");
    ASSERT_EQ(back.size(), records.size());
    // A folder is read in the order of its names, so the records are compared as sets. Unique
    // names keep two records from falling together, and the size check above rules out extra ones.
    // EXPECT_TRUE keeps a failure from printing every record.
    std::set<std::string> want, got;
    for (const RecipeRecord &r : records) want.insert(std::string(r.bytes.data(), r.bytes.size()));
    for (const RecipeRecord &r : back) got.insert(std::string(r.bytes.data(), r.bytes.size()));
    EXPECT_TRUE(want == got);
    if (output == in("book.json")) {  // one array keeps the file's order
      EXPECT_EQ(readBytes(other / "recipe.sfn"), readBytes(recipes()));
    }
  }
}

}  // namespace
