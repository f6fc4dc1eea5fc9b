// Book, Delete recipe: the shown recipe taken out after asking, as saffronel-cli delete takes it out.
#include <QTest>

#include "book/recipebook.h"
#include "storage/recipefile.h"
#include "tests/bookwindows/bookfixture.h"

namespace {

const QString kQuestion = QStringLiteral("Delete the recipe \"%1\"?");

}  // namespace

class DeleteRecipe : public BookWindowTest {
 protected:
  void deleteShown(View *v) {
    v->Text4->setFocus();
    v->deleterecipe->trigger();
    settle();
  }
};

TEST_F(DeleteRecipe, IsGreyedUntilARecipeIsShown) {
  startBook();
  View *v = startReady();
  EXPECT_FALSE(v->deleterecipe->isEnabled());
  v = findAndShow("Pie", "Apple pie");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->deleterecipe->isEnabled());
}

// No leaves the book byte for byte as it was and the recipe shown; Yes takes it out, as the command line
// does, and the main window is then empty.
TEST_F(DeleteRecipe, AsksAndNoKeepsItYesTakesItOutAsTheCommandLineDoes) {
  startBook();
  const std::string sfn = sfnBytes(), db = dbBytes();
  const QString title = "Shepherd's pie as the farmhouse made it on a Sunday";
  View *v = findAndShow("Main", title);
  ASSERT_NE(v, nullptr);
  dialogs.expectQuestion(platform::kAppTitle, kQuestion.arg(title), false);
  deleteShown(v);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(dbBytes(), db);
  EXPECT_EQ(view(), v);
  EXPECT_EQ(v->windowTitle(), title);

  dialogs.expectQuestion(platform::kAppTitle, kQuestion.arg(title), true);
  deleteShown(v);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(dialogs.shown.size() == 2);
  EXPECT_EQ(names(), QStringList({"Leek soup", "Apple pie", "Flatbread"}));
  EXPECT_TRUE(book::check(recipeFile()).empty());
  v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), "");
  EXPECT_EQ(v->Text4->toPlainText(), "");
  EXPECT_FALSE(v->editing->isEnabled());
  EXPECT_FALSE(v->deleterecipe->isEnabled());

  // The same book with the command line's delete: the files alike, byte for byte.
  const std::string windowsSfn = sfnBytes();
  std::filesystem::remove(recipeFile().host);
  std::filesystem::remove(dataDir() / "recipe.db");
  startBook();
  cli({"delete", "--yes", "--record", "3"});
  EXPECT_EQ(sfnBytes(), windowsSfn);
}

// Another program deleted recipes after the recipe was shown: one before it, and it is taken out where it
// is now; the shown one itself, and the user is told, the book left as it is.
TEST_F(DeleteRecipe, AfterADeleteByAnotherProgramTakesOutTheRecipeWhereItIsNowOrSaysItIsGone) {
  startBook();
  View *v = findAndShow("Bread", "Flatbread");
  ASSERT_NE(v, nullptr);
  cli({"delete", "--yes", "Leek soup"});
  dialogs.expectQuestion(platform::kAppTitle, kQuestion.arg("Flatbread"), true);
  deleteShown(v);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(names(), QStringList({"Apple pie", "Shepherd's pie"}));
  EXPECT_TRUE(book::check(recipeFile()).empty());

  v = findAndShow("Pie", "Apple pie");
  ASSERT_NE(v, nullptr);
  cli({"delete", "--yes", "Apple pie"});
  const std::string sfn = sfnBytes();
  dialogs.expectQuestion(platform::kAppTitle, kQuestion.arg("Apple pie"), true);
  dialogs.expectMessage(platform::kAppTitle, "This recipe is no longer in the recipe file.");
  deleteShown(v);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "");
}

// Another program changed the shown recipe: nothing is taken out, and the user is told so, not that it
// was deleted.
TEST_F(DeleteRecipe, ARecipeChangedByAnotherProgramIsLeftAsItIs) {
  startBook();
  View *v = findAndShow("Pie", "Apple pie");
  ASSERT_NE(v, nullptr);
  exchange::Recipe changed = readWhole(2);
  changed.preparation = "Bake until dark golden.";
  std::vector<std::string> notes;
  ASSERT_EQ(book::rewrite(recipeFile(), 2, book::prepare(changed, notes)), book::Rewritten::Done);
  const std::string sfn = sfnBytes();
  dialogs.expectQuestion(platform::kAppTitle, kQuestion.arg("Apple pie"), true);
  dialogs.expectMessage(
      platform::kAppTitle,
      "This recipe was changed by another program after it was shown. Find it again to delete it.");
  deleteShown(v);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(view(), v);
  EXPECT_EQ(v->windowTitle(), "Apple pie");
}
