#include <QTest>
#include <filesystem>

#include "editor/addingredent.h"
#include "editor/new1.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using platform::kAppTitle;
using testsupport::ingredient;

namespace {

const QString kTitle = QStringLiteral("quillmere software");
const QString kPrompt = QStringLiteral("Please enter an amount for the ingredent: ");
const QString kNoEditor =
    QStringLiteral("The recipe editor is not open, so there is no recipe to add ingredients to.");

QString pad(const QString &s) {
  return s.leftJustified(20, ' ');
}

QList<int> selectedRows(const QListWidget *list) {
  QList<int> out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << i;
  return out;
}

}  // namespace

class AmountDialog : public WindowTest {
 protected:
  // The editor opened from the main window with Ctrl+N, then the dialog with a click on "ADD INGREDENT".
  AddIngredent *open() {
    View *v = startReady();
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
    editor = program->loaded<New1>();
    EXPECT_NE(editor, nullptr);
    if (!editor) return nullptr;
    activate(editor);
    QTest::mouseClick(editor->Command1, Qt::LeftButton);
    settle();
    AddIngredent *d = program->loaded<AddIngredent>();
    EXPECT_NE(d, nullptr);
    if (d) activate(d);
    return d;
  }
  void writeIngredients(const std::vector<storage::IngredientRecord> &records) {
    testsupport::writeIngredients(dataDir() / "ingreds.sfn", records);
  }
  static void add(AddIngredent *d) {
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    settle();
  }
  void expectLines(const QStringList &amounts, const QStringList &ingredients) {
    EXPECT_EQ(rows(editor->List1), amounts);
    EXPECT_EQ(rows(editor->List2), ingredients);
  }
  New1 *editor = nullptr;
};

TEST_F(AmountDialog, OpensBesideTheEditorAsDesigned) {
  AddIngredent *d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->objectName(), "addingredent");
  EXPECT_EQ(d->windowTitle(), "Add ingredent");
  EXPECT_EQ(d->Command1->text(), "add to list of ingredents");
  EXPECT_EQ(d->Command2->text(), "exit");
  EXPECT_EQ(d->List1->selectionMode(), QAbstractItemView::MultiSelection);
  EXPECT_FALSE(d->List1->isSortingEnabled());
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(program->loaded<New1>(), editor);
  // Tab order: exit, add, the list.
  EXPECT_TRUE(d->Command2->hasFocus());
  QTest::keyClick(d->Command2, Qt::Key_Tab);
  EXPECT_TRUE(d->Command1->hasFocus());
  QTest::keyClick(d->Command1, Qt::Key_Tab);
  EXPECT_TRUE(d->List1->hasFocus());
}

// Only the flag "Y" itself withholds a record; the name is listed as stored, padding included.
TEST_F(AmountDialog, ListsTheFileInOrderWithoutTheWithheld) {
  writeIngredients({ingredient("Salt", "N"), ingredient("Saffron", "Y"), ingredient("Pepper", "y"),
                    ingredient("Sugar", "n"), ingredient("Yeast", " Y"), ingredient(" Oil", "YY")});
  AddIngredent *d = open();
  EXPECT_EQ(rows(d->List1),
            QStringList({pad("Salt"), pad("Pepper"), pad("Sugar"), pad("Yeast"), pad(" Oil")}));
  EXPECT_TRUE(selectedRows(d->List1).isEmpty());
}

TEST_F(AmountDialog, EmptyListFromNoFileOrOnlyWithheldRecords) {
  {
    AddIngredent *d = open();
    EXPECT_EQ(d->List1->count(), 0);
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "ingreds.sfn"));
    add(d);  // nothing selected: nothing asked
    expectLines({}, {});
  }
  writeIngredients({ingredient("Saffron", "Y"), ingredient("Vanilla", "Y")});
  QTest::mouseClick(program->loaded<AddIngredent>()->Command2, Qt::LeftButton);
  settle();
  QTest::mouseClick(editor->Command1, Qt::LeftButton);
  settle();
  ASSERT_NE(program->loaded<AddIngredent>(), nullptr);
  EXPECT_EQ(program->loaded<AddIngredent>()->List1->count(), 0);
}

// Three selected rows are asked in list order; the empty second answer is refused and the walk goes on.
TEST_F(AmountDialog, AsksForEachSelectedRowAndAddsAnsweredOnesInPairs) {
  writeIngredients(
      {ingredient("Flour"), ingredient("Salt"), ingredient("Sugar"), ingredient("Eggs"), ingredient("Milk")});
  AddIngredent *d = open();
  for (int r : {4, 0, 2, 3, 3}) clickRow(d->List1, r);  // the second click on row 3 unselects it again
  ASSERT_EQ(selectedRows(d->List1), QList<int>({0, 2, 4}));
  dialogs.expectInput("entering amounts", kPrompt + pad("Flour"), "1 cup", "2 cups");
  dialogs.expectInput("entering amounts", kPrompt + pad("Sugar"), "1 cup", "");
  dialogs.expectMessage(kTitle, "You must have an amount");
  dialogs.expectInput("entering amounts", kPrompt + pad("Milk"), "1 cup", "1 cup");
  add(d);
  EXPECT_TRUE(dialogs.allAsked());
  expectLines({"2 cups", "1 cup"}, {pad("Flour"), pad("Milk")});
  EXPECT_EQ(selectedRows(d->List1), QList<int>({0, 2, 4}));
  EXPECT_EQ(d->List1->currentRow(), 4);

  // The selection stays, so a second click adds the same ingredients again.
  dialogs.expectInput("entering amounts", kPrompt + pad("Flour"), "1 cup", "1 lb");
  dialogs.expectInput("entering amounts", kPrompt + pad("Sugar"), "1 cup", "3 tbs");
  dialogs.expectInput("entering amounts", kPrompt + pad("Milk"), "1 cup", "1 pt");
  add(d);
  EXPECT_TRUE(dialogs.allAsked());
  expectLines({"2 cups", "1 cup", "1 lb", "3 tbs", "1 pt"},
              {pad("Flour"), pad("Milk"), pad("Flour"), pad("Sugar"), pad("Milk")});
}

// Space toggles the current row only, also beside a blank-named ingredient (which a search for a row
// starting with a blank would find); the arrows and typed letters move the current row without selecting.
TEST_F(AmountDialog, SpaceTogglesTheCurrentRowOnlyAndTypingSelectsNothing) {
  writeIngredients({ingredient("Flour"), ingredient(""), ingredient("Salt")});
  AddIngredent *d = open();
  d->List1->setFocus();
  QTest::keyClick(d->List1, Qt::Key_Home);
  QTest::keyClick(d->List1, Qt::Key_Down);
  QTest::keyClick(d->List1, Qt::Key_Down);
  ASSERT_EQ(d->List1->currentRow(), 2);
  QTest::keyClick(d->List1, Qt::Key_Space);
  EXPECT_EQ(selectedRows(d->List1), QList<int>({2}));
  EXPECT_EQ(d->List1->currentRow(), 2);
  QTest::keyClick(d->List1, Qt::Key_Up);
  QTest::keyClick(d->List1, Qt::Key_Up);
  QTest::keyClick(d->List1, Qt::Key_Space);
  EXPECT_EQ(selectedRows(d->List1), QList<int>({0, 2}));
  QTest::keyClick(d->List1, Qt::Key_Space);  // and off again
  EXPECT_EQ(selectedRows(d->List1), QList<int>({2}));
  QTest::keyClick(d->List1, Qt::Key_End);
  QTest::keyClicks(d->List1, "f");  // to the row starting with "F", leaving the selection
  EXPECT_EQ(d->List1->currentRow(), 0);
  EXPECT_EQ(selectedRows(d->List1), QList<int>({2}));
  dialogs.expectInput("entering amounts", kPrompt + pad("Salt"), "1 cup", "1 tsp");
  add(d);
  EXPECT_TRUE(dialogs.allAsked());
  expectLines({"1 tsp"}, {pad("Salt")});
}

// Lines go after those already in the editor; the walk's current row ends on the last row even when the
// last row is not selected.
TEST_F(AmountDialog, AddsAfterTheEditorsLines) {
  writeIngredients({ingredient("Flour"), ingredient("Salt"), ingredient("Sugar")});
  AddIngredent *d = open();
  editor->addLine("1", "Butter");
  clickRow(d->List1, 1);
  dialogs.expectInput("entering amounts", kPrompt + pad("Salt"), "1 cup", "1 pinch");
  add(d);
  expectLines({"1", "1 pinch"}, {"Butter", pad("Salt")});
  EXPECT_EQ(d->List1->currentRow(), 2);
  EXPECT_EQ(selectedRows(d->List1), QList<int>({1}));
}

TEST_F(AmountDialog, AnswersAreTakenAsTypedExceptNoneOrALoneBlank) {
  writeIngredients({ingredient("Salt")});
  AddIngredent *d = open();
  clickRow(d->List1, 0);
  const struct {
    QString answer;
    bool added;
  } cases[] = {
      {" 1 tsp ", true},
      {"  ", true},
      {"1", true},
      {"", false},
      {" ", false},
      {"ten minutes please", true},
      {QString(120, u'x'), true},
  };
  QStringList amounts;
  for (const auto &c : cases) {
    SCOPED_TRACE(qPrintable("answer \"" + c.answer + "\""));
    dialogs.expectInput("entering amounts", kPrompt + pad("Salt"), "1 cup", c.answer);
    if (!c.added) dialogs.expectMessage(kTitle, "You must have an amount");
    if (c.added) amounts << c.answer.left(100);  // the prompt's box takes what the amount box takes
    add(d);
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_EQ(rows(editor->List1), amounts);
    EXPECT_EQ(editor->List2->count(), amounts.size());
  }
}

TEST_F(AmountDialog, ListDrawsWideRowsWhole) {
  expectListsDrawWideRowsWhole(open());
}

// The editor's lists show the lines just added, side by side.
TEST_F(AmountDialog, AddedLinesComeIntoViewInBothOfTheEditorsLists) {
  std::vector<storage::IngredientRecord> all;
  for (int i = 0; i < storage::RecipeRecord::kLines; ++i)
    all.push_back(ingredient("Spice " + std::to_string(i)));
  writeIngredients(all);
  AddIngredent *d = open();
  for (int i = 0; i < d->List1->count(); ++i) d->List1->item(i)->setSelected(true);
  dialogs.answerAlways("entering amounts", "1 tsp");
  add(d);
  ASSERT_EQ(editor->List1->count(), storage::RecipeRecord::kLines);
  const int last = editor->List1->count() - 1;
  EXPECT_TRUE(rowIsVisible(editor->List1, last));
  EXPECT_TRUE(rowIsVisible(editor->List2, last));
  EXPECT_GT(firstVisibleRow(editor->List1), 0);
  EXPECT_EQ(firstVisibleRow(editor->List2), firstVisibleRow(editor->List1));
}

// Without an editor there is no recipe to add to: nothing is asked, and no editor is opened for it.
TEST_F(AmountDialog, AddingAfterTheEditorWasClosedTellsSoAndAddsNothing) {
  writeIngredients({ingredient("Salt")});
  AddIngredent *d = open();
  clickRow(d->List1, 0);
  activate(editor);
  press(editor->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));
  ASSERT_EQ(program->loaded<New1>(), nullptr);
  ASSERT_EQ(program->loaded<AddIngredent>(), d);
  activate(d);
  dialogs.expectMessage(kTitle, kNoEditor);
  add(d);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(program->loaded<New1>(), nullptr);
  EXPECT_EQ(selectedRows(d->List1), QList<int>({0}));
}

// Exit leaves the editor as it is; the next opening reads the file again.
TEST_F(AmountDialog, ExitClosesTheDialogOnlyAndReopeningReadsTheFileAgain) {
  writeIngredients({ingredient("Salt")});
  AddIngredent *d = open();
  clickRow(d->List1, 0);
  dialogs.expectInput("entering amounts", kPrompt + pad("Salt"), "1 cup", "1 tsp");
  add(d);
  writeIngredients({ingredient("Salt"), ingredient("Pepper")});
  EXPECT_EQ(d->List1->count(), 1);  // not refreshed while open
  QTest::mouseClick(d->Command2, Qt::LeftButton);
  settle();
  EXPECT_EQ(program->loaded<AddIngredent>(), nullptr);
  ASSERT_EQ(program->loaded<New1>(), editor);
  EXPECT_TRUE(editor->isVisible());
  expectLines({"1 tsp"}, {pad("Salt")});

  QTest::mouseClick(editor->Command1, Qt::LeftButton);
  settle();
  AddIngredent *again = program->loaded<AddIngredent>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(rows(again->List1), QStringList({pad("Salt"), pad("Pepper")}));
  EXPECT_TRUE(selectedRows(again->List1).isEmpty());
}

TEST_F(AmountDialog, ClosingByTheTitleBarActsAsExit) {
  AddIngredent *d = open();
  d->close();
  settle();
  EXPECT_EQ(program->loaded<AddIngredent>(), nullptr);
  EXPECT_EQ(program->loaded<New1>(), editor);
  EXPECT_FALSE(program->hasEnded());
}

TEST_F(AmountDialog, UnreadableIngredientFileIsReported) {
  writeWinIni("[SAFFREL]\nPath=D:\\NOWHERE\\\n");
  dialogs.expectMessageStartingWith(kAppTitle, "D:\\NOWHERE\\recipe.sfn\n", platform::Dialogs::Icon::Stop);
  dialogs.expectMessageStartingWith(kAppTitle, "D:\\NOWHERE\\ingreds.sfn\n", platform::Dialogs::Icon::Stop);
  AddIngredent *d = open();
  EXPECT_TRUE(dialogs.allAsked());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->List1->count(), 0);
}
