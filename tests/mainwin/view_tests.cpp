#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <functional>

#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using MainWindow = WindowTest;
using platform::kAppTitle;

TEST_F(MainWindow, StartsEmptyWithEditCurrentRecipeGreyed) {
  View *v = startReady();
  EXPECT_EQ(v->windowTitle(), "");
  EXPECT_FALSE(v->editing->isEnabled());
  EXPECT_EQ(v->MaskedEdit5->maskedText(), "__/__/__");
  for (QLineEdit *box : {v->combo2, v->Text3, v->combo1, v->Text2})
    EXPECT_EQ(box->text(), "") << qPrintable(box->objectName());
  EXPECT_EQ(v->MaskedEdit2->maskedText(), "");
  EXPECT_EQ(v->Text4->toPlainText(), "");
  EXPECT_EQ(v->List1->count(), 0);
  EXPECT_EQ(v->List2->count(), 0);
  EXPECT_FALSE(v->Text17->isEnabled());
  EXPECT_FALSE(v->Text18->isEnabled());
  // Only the preparation text and the lists take the focus; the boxes in the two plain frames do not.
  EXPECT_EQ(v->combo2->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(v->Text2->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(v->Text4->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindow, MenuAsDesigned) {
  View *v = startReady();
  const auto entries = [](QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions())
      out << (a->isSeparator() ? a->objectName() + " -"
                               : a->objectName() + " " + a->text() + " " + a->shortcut().toString());
    return out;
  };
  EXPECT_EQ(entries(v->file),
            QStringList({"new &New Recipe Ctrl+N", "find &Find Recipe Ctrl+F", "line3 -",
                         "editing Edit current recipe Ctrl+E", "LINE6 -", "ingredentnow New Ingredent Ctrl+I",
                         "lind22 -", "print &Print Recipe Ctrl+P", "line1 -", "exyty e&xit Ctrl+X"}));
  EXPECT_EQ(entries(v->help), QStringList({"contents &Contents F1", "line2332 -", "about &about Ctrl+A"}));
  QStringList bar;
  for (QAction *a : v->menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar, QStringList({"&File", "&Help"}));
}

// The text box would take Ctrl+X (cut) and Ctrl+A (select all) for itself; the menu comes first.
TEST_F(MainWindow, ExitEndsTheProgramFromThePreparationText) {
  View *v = startReady();
  v->Text4->setPlainText("some text");
  v->Text4->setFocus();
  v->Text4->selectAll();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_TRUE(program->hasEnded());
  EXPECT_EQ(v->Text4->toPlainText(), "some text");
}

TEST_F(MainWindow, HelpContentsAsksForTheKeywordInTheDataDirectory) {
  writeWinIni("[SAFFREL]\nPath=D:\\RECIPES\\  \n");
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::Key_F1));
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].helpFile, "D:\\RECIPES\\RECIPE.HLP");
  EXPECT_EQ(help.requests[0].command, 0x0101u);
  EXPECT_EQ(help.requests[0].keyword, "CONTENTS");
}

TEST_F(MainWindow, ListsKeepTheSameRowSelected) {
  View *v = startReady();
  v->List1->addItems({"1 cup", "2 tbs", "3", "4 lb"});
  v->List2->addItems({"Flour", "Sugar", "Eggs", "Butter"});
  clickRow(v->List1, 2);
  EXPECT_EQ(platform::selectedRow(v->List2), 2);
  clickRow(v->List2, 0);
  EXPECT_EQ(platform::selectedRow(v->List1), 0);
  v->List1->setCurrentRow(3);  // by the program
  EXPECT_EQ(platform::selectedRow(v->List2), 3);
  QTest::keyClick(v->List2, Qt::Key_Up);
  EXPECT_EQ(platform::selectedRow(v->List1), 2);
}

// A row the other list does not have leaves nothing selected there, not a stale row.
TEST_F(MainWindow, ShorterOtherListHasNothingSelected) {
  View *v = startReady();
  v->List1->addItems({"1", "2", "3"});
  v->List2->addItems({"a", "b"});
  clickRow(v->List1, 1);
  EXPECT_EQ(platform::selectedRow(v->List2), 1);
  clickRow(v->List1, 2);
  EXPECT_EQ(platform::selectedRow(v->List2), -1);
  EXPECT_EQ(platform::selectedRow(v->List1), 2);
}

TEST_F(MainWindow, NewRecipeReplacesTheMainWindowWithAFreshEditor) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
  settle();
  EXPECT_EQ(view(), nullptr);
  New1 *editor = program->loaded<New1>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "New Recipe");
  EXPECT_FALSE(program->hasEnded());
}

TEST_F(MainWindow, FindRecipeReplacesTheMainWindowWithTheFinder) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
  EXPECT_EQ(view(), nullptr);
  ASSERT_NE(program->loaded<FindRecipe>(), nullptr);
  EXPECT_TRUE(program->loaded<FindRecipe>()->isVisible());
  EXPECT_FALSE(program->hasEnded());
}

TEST_F(MainWindow, ClosingTheLastWindowEndsTheProgram) {
  View *v = startReady();
  v->close();
  settle();
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(program->hasEnded());
}

TEST_F(MainWindow, PrintoutOfAnEmptyMainWindow) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  const QString six(6, ' ');
  const QStringList expected = {"NAME:" + six + "DATE:__/__/__" + six + "TYPE:",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "AMT" + six + "INGREDENT",
                                "",
                                "",
                                "",
                                "PREPERATION",
                                "",
                                "",
                                "",
                                "",
                                "OVEN TEMP:" + six + "COOKING:",
                                "",
                                "PREPERATION TIME:" + QString(4, ' ') + "TIME:"};
  EXPECT_EQ(printer.documents[0], expected);
}

// A data directory without a drive lies below the current folder; when that folder has been deleted, each
// window that reads a data file says so with the file's name, opens empty, and the program goes on.
TEST_F(MainWindow, DataDirectoryBelowACurrentFolderThatIsGoneIsReported) {
  writeWinIni("[SAFFREL]\nPath=RECIPES\\\n");
  testsupport::TempDir gone;
  testsupport::CurrentDir cd(gone.path());
  std::filesystem::remove(gone.path());
  const auto reported = [&](const char *file, const std::function<void()> &act) {
    SCOPED_TRACE(file);
    dialogs.expectMessage(kAppTitle, QString("RECIPES\\") + file + "\nNo such file or directory",
                          platform::Dialogs::Icon::Stop);
    act();
    EXPECT_TRUE(dialogs.allAsked());
  };
  const auto typeAndEnter = [](QLineEdit *box) {
    activate(box->window());
    box->setFocus();
    QTest::keyClicks(box, "Mace");
    QTest::keyClick(box, Qt::Key_Return);
  };
  View *v = startReady();

  reported("ingreds.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_I)); });
  NewIngredent *list = program->loaded<NewIngredent>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->List1->count(), 0);
  reported("ingreds.sfn", [&] { typeAndEnter(list->T1); });
  EXPECT_EQ(list->T1->text(), "Mace");

  activate(v);
  reported("recipe.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F)); });
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->combo1->count(), 0);
  QTest::mouseClick(f->CancelButton, Qt::LeftButton);
  settle();

  v = view();
  ASSERT_NE(v, nullptr);
  activate(v);
  reported("recipe.sfn", [&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N)); });
  New1 *e = program->loaded<New1>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->combo2->count(), 0);
  reported("ingreds.sfn", [&] { typeAndEnter(e->Text18); });
  EXPECT_EQ(e->List2->count(), 0);
  EXPECT_FALSE(program->hasEnded());
}

// Two recipe files whose names differ only in letter case (a backup copied back): every window refuses to
// pick one, names both, and writes neither.
TEST_F(MainWindow, RecipeFilesDifferingOnlyInLetterCaseAreNeverPickedFrom) {
  testsupport::writeRecipes(dataDir() / "RECIPE.SFN", {recipe("Stew", "Main")});
  testsupport::writeRecipes(dataDir() / "recipe.sfn", {recipe("Soup", "Starter")});
  const std::string upper = testsupport::readBytes(dataDir() / "RECIPE.SFN"),
                    lower = testsupport::readBytes(dataDir() / "recipe.sfn");
  const auto refused = [&](const std::function<void()> &act) {
    dialogs.expectMessage(
        kAppTitle,
        "C:\\SAFFREL\\recipe.sfn\nRECIPE.SFN and recipe.sfn differ only in letter case; keep "
        "one of them",
        platform::Dialogs::Icon::Stop);
    act();
    EXPECT_TRUE(dialogs.allAsked());
  };
  View *v = startReady();
  v->setWindowTitle("Stew");
  v->editing->setEnabled(true);
  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E)); });
  ASSERT_EQ(view(), v);

  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F)); });
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->combo1->count(), 0);
  QTest::mouseClick(f->CancelButton, Qt::LeftButton);
  settle();

  v = view();
  ASSERT_NE(v, nullptr);
  activate(v);
  refused([&] { press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N)); });
  New1 *e = program->loaded<New1>();
  ASSERT_NE(e, nullptr);
  activate(e);
  e->Text1->setText("Stew");
  e->combo2->setEditText("Main");
  refused([&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S)); });
  EXPECT_EQ(e->Text1->text(), "Stew");
  EXPECT_EQ(testsupport::readBytes(dataDir() / "RECIPE.SFN"), upper);
  EXPECT_EQ(testsupport::readBytes(dataDir() / "recipe.sfn"), lower);
}
