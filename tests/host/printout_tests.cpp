#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/printout.h"

namespace {

std::vector<std::string> texts(const std::vector<host::PrintLine> &lines) {
  std::vector<std::string> out;
  for (const host::PrintLine &line : lines) out.push_back(line.text);
  return out;
}

}  // namespace

// A whole recipe prints its title, its yield, categories and source under the first line, its total time last,
// and amounts longer than the record's column push every ingredient to one column further right.
TEST(Printout, WholeRecipeLinesUpItsIngredientsAndPrintsYieldCategoriesSourceAndTotalTime) {
  exchange::Recipe r;
  r.name = "Swedish Meatballs";
  r.title = "Swedish Meatballs with Lingonberries and Cream";
  r.date = "12/24/26";
  r.type = "Main";
  r.yield = "6 servings";
  r.categories = {"Meat", "Holiday"};
  r.source = "nordic.mmf line 120";
  r.totalTime = "1 h 15 min";
  r.lines = {{"1 1/2 pounds", "ground beef"}, {"", ""}, {"2", "eggs"}, {"", "Salt and pepper"}};
  r.preparation = "Mix.\nFry.";
  const std::vector<host::PrintLine> lines = host::printoutLines(host::printoutOf(r));
  const std::vector<std::string> text = texts(lines);
  ASSERT_GE(text.size(), 19u);
  EXPECT_EQ(text[0], "NAME:" + r.title + "      DATE:12/24/26      TYPE:Main");
  EXPECT_EQ(text[1], "YIELD:6 servings");
  EXPECT_EQ(text[2], "CATEGORIES:Meat, Holiday");
  EXPECT_EQ(text[3], "SOURCE:nordic.mmf line 120");
  EXPECT_EQ(text[9], "AMT      INGREDENT");
  EXPECT_EQ(text[10], "1 1/2 pounds      ground beef");
  EXPECT_EQ(text[11], "2                 eggs");
  EXPECT_EQ(text[12], "                  Salt and pepper");
  EXPECT_EQ(lines[11].continuation, 18);
  EXPECT_EQ(text[16], "PREPERATION");
  EXPECT_EQ(text[17], "Mix.");
  EXPECT_EQ(text[18], "Fry.");
  EXPECT_EQ(text.back(), "TOTAL TIME:1 h 15 min");  // under the other times
}

// Without a yield or source, and with amounts that fit, the printout is the record's: amounts in 10 columns.
TEST(Printout, RecipeWithoutExtrasPrintsAsTheRecordDoes) {
  exchange::Recipe r;
  r.name = "Toast";
  r.lines = {{"1 slice", "bread"}};
  const std::vector<std::string> text = texts(host::printoutLines(host::printoutOf(r)));
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ(text[1], "");
  EXPECT_EQ(text[6], "AMT      INGREDENT");
  EXPECT_EQ(text[7], "1 slice         bread");
}

// A section heading stands at the left margin, apart from the ingredients before it; a line without an
// amount that is no heading stays in the ingredient column.
TEST(Printout, SectionHeadingsStandAtTheLeftMargin) {
  exchange::Recipe r;
  r.name = "Crepes";
  r.lines = {{"", "CREPES", true}, {"1 c", "flour"}, {"", "Salt"}, {"", "SAUCE", true}, {"1 c", "cream"}};
  const std::vector<host::PrintLine> lines = host::printoutLines(host::printoutOf(r));
  const std::vector<std::string> text = texts(lines);
  ASSERT_GE(text.size(), 13u);
  EXPECT_EQ(text[6], "AMT      INGREDENT");
  const std::vector<std::string> ingredients(text.begin() + 7, text.begin() + 13);
  EXPECT_EQ(ingredients, (std::vector<std::string>{"CREPES", "1 c             flour", "                Salt",
                                                   "", "SAUCE", "1 c             cream"}));
  EXPECT_EQ(lines[7].continuation, 0);
  EXPECT_EQ(lines[8].continuation, 16);
}
