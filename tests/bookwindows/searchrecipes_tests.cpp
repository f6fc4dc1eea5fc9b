// Book, Search...: words typed, the recipes holding them listed by type and title, one shown in the main
// window by Enter or a double-click.
#include <QApplication>
#include <QTest>

#include "bookwindows/searchrecipes.h"
#include "storage/recipefile.h"
#include "tests/bookwindows/bookfixture.h"

namespace {

// Joins the first two columns of the model's top-level rows, type then title, so a test compares
// what the user reads in the list, in its order: "Pie | Apple pie".
QStringList resultRows(const QTreeView *tree) {
  QStringList out;
  const QAbstractItemModel *m = tree->model();
  for (int i = 0; i < m->rowCount(); ++i)
    out << m->index(i, 0).data().toString() + " | " + m->index(i, 1).data().toString();
  return out;
}

}  // namespace

class Search : public BookWindowTest {
 protected:
  // Uses the main window already there, or starts one, and gets the search window the way a user
  // does, through the menu action. A function that returns a value cannot use ASSERT_NE, so a
  // missing window is reported here and returned as null; the callers must stop on it.
  SearchRecipes *open() {
    View *v = view() ? view() : startReady();
    activate(v);
    v->Text4->setFocus();
    v->searchbook->trigger();
    settle();
    SearchRecipes *s = program->loaded<SearchRecipes>();
    EXPECT_NE(s, nullptr);
    if (s) activate(s);
    return s;
  }
  // The old words are selected first, so that the typed ones replace them and a test can search
  // again and again in the same window.
  static void search(SearchRecipes *s, const QString &words) {
    s->words->setFocus();
    s->words->selectAll();
    QTest::keyClicks(s->words, words);
    QTest::keyClick(s->words, Qt::Key_Return);
    settle();
  }
};

TEST_F(Search, FindsEveryWordInNameTitleIngredientsOrPreparationOrInTheIngredientsAlone) {
  startBook();
  SearchRecipes *s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), s->words);
  // The words must all be in the same recipe, in either case: "flour" finds two, "flour golden"
  // leaves one. Two blanks between words make no empty word, and blanks alone bring a prompt.
  const struct {
    QString words;
    bool ingredientsOnly;
    QStringList rows;
    QString status;
  } cases[] = {
      {"flour", false, {"Pie | Apple pie", "Bread | Flatbread"}, "2 recipes found."},
      {"PIE",
       false,
       {"Pie | Apple pie", "Main | Shepherd's pie as the farmhouse made it on a Sunday"},
       "2 recipes found."},
      {"farmhouse", false, {"Main | Shepherd's pie as the farmhouse made it on a Sunday"}, "1 recipe found."},
      {"flour  bake", false, {"Pie | Apple pie", "Bread | Flatbread"}, "2 recipes found."},
      {"flour golden", false, {"Pie | Apple pie"}, "1 recipe found."},
      {"pie", true, {}, "No ingredient contains \"pie\"."},
      {"potato", true, {"Main | Shepherd's pie as the farmhouse made it on a Sunday"}, "1 recipe found."},
      {"leek stew", false, {}, "No recipe contains \"leek\" and \"stew\"."},
      {"   ", false, {}, "Type the words to search for."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.words.toStdString());
    // The cases share one window, so the box keeps its state from the case before. It is toggled
    // where it differs, and before the search, whose rows depend on it.
    if (s->ingredientsOnly->isChecked() != c.ingredientsOnly) {
      s->ingredientsOnly->setFocus();
      QTest::keyClick(s->ingredientsOnly, Qt::Key_Space);
    }
    search(s, c.words);
    EXPECT_EQ(resultRows(s->results), c.rows);
    EXPECT_EQ(s->status->text(), c.status);
  }
  // A search that finds nothing, or has no words, says so in the status line and not in a message
  // box.
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Search, EnterOrADoubleClickShowsTheRecipeInTheMainWindow) {
  startBook();
  SearchRecipes *s = open();
  ASSERT_NE(s, nullptr);
  search(s, "flour");
  ASSERT_EQ(s->results->model()->rowCount(), 2);
  s->results->setFocus();
  // Down goes from Apple pie to Flatbread, so Enter must show the current row and not simply the
  // first.
  QTest::keyClick(s->results, Qt::Key_Down);
  QTest::keyClick(s->results, Qt::Key_Return);
  settle();
  View *v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), "Flatbread");
  EXPECT_EQ(v->Text4->toPlainText(), "Knead and bake.");
  EXPECT_TRUE(v->editing->isEnabled());
  EXPECT_TRUE(v->deleterecipe->isEnabled());
  EXPECT_EQ(program->loaded<SearchRecipes>(), s);  // stays open for the next one

  search(s, "potatoes");
  ASSERT_EQ(s->results->model()->rowCount(), 1);
  const QPoint at = s->results->visualRect(s->results->model()->index(0, 1)).center();
  // An item view takes a double-click only on the item pressed just before, hence the plain click
  // first. Both go to the viewport, whose coordinates visualRect gives.
  QTest::mouseClick(s->results->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(s->results->viewport(), Qt::LeftButton, {}, at);
  settle();
  EXPECT_EQ(view()->windowTitle(), "Shepherd's pie as the farmhouse made it on a Sunday");
  EXPECT_EQ(view()->shownName(), "Shepherd's pie");

  // Another program deletes a recipe before the one chosen: it is shown where it is now.
  search(s, "flour");
  ASSERT_EQ(resultRows(s->results), QStringList({"Pie | Apple pie", "Bread | Flatbread"}));
  cli({"delete", "--yes", "Leek soup"});
  s->results->setFocus();
  // The list was filled before the deletion, so its second row still stands for Flatbread although
  // the recipe's number has dropped by one.
  s->results->setCurrentIndex(s->results->model()->index(1, 0));
  QTest::keyClick(s->results, Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(view()->windowTitle(), "Flatbread");

  // Another program deletes the chosen recipe: the one that comes to its number is not shown in its place.
  search(s, "flour");
  cli({"delete", "--yes", "Apple pie"});
  s->results->setFocus();
  s->results->setCurrentIndex(s->results->model()->index(0, 0));
  // The message must be expected before the key is pressed, since the box comes up while the key
  // is handled.
  dialogs.expectMessage(platform::kAppTitle, "This recipe is no longer in the recipe file.");
  QTest::keyClick(s->results, Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(view()->windowTitle(), "Flatbread");
  EXPECT_EQ(resultRows(s->results), QStringList({"Bread | Flatbread"}));  // searched again
}

TEST_F(Search, EscClosesTheWindowAndF1OpensItsHelpTopic) {
  startBook();
  SearchRecipes *s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->accessibleName(), "Search Recipes");
  QTest::keyClick(s->words, Qt::Key_F1);
  settle();
  // Must stop here if the count is wrong, as the next lines index the first request.
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "SEARCH");
  EXPECT_EQ(help.requests[0].helpFile, "C:\\SAFFREL\\RECIPE.HLP");
  QTest::keyClick(s->words, Qt::Key_Escape);
  settle();
  EXPECT_EQ(program->loaded<SearchRecipes>(), nullptr);
  // Esc closes the search window alone; the main window stays.
  EXPECT_NE(view(), nullptr);
}
