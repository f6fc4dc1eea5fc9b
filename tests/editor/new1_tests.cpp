#include <QClipboard>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <cerrno>

#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "platform/fieldlimit.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using Field = storage::RecipeRecord::Field;
using platform::kAppTitle;
using platform::selectedRow;

namespace {

const QString kTitle = QStringLiteral("Quillmere Software");
const QString &kPrompt = kUnknownIngredientPrompt;

QString pad(const QString &s, int width) {
  return s.leftJustified(width, ' ');
}

// A stored field: the text, filled with blanks to its width.
std::string field(const std::string &text, std::size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

}  // namespace

class Editor : public WindowTest {
 protected:
  // Opens the editor from the main window, as a user does: Ctrl+N with the focus in a text box.
  New1 *open() {
    View *v = startReady();
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
    New1 *e = program->loaded<New1>();
    EXPECT_NE(e, nullptr);
    if (e) activate(e);
    return e;
  }
  static void type(QWidget *box, const QString &text) {
    box->setFocus();
    ::typeText(box, text);
  }
  // The editor filled as a user fills it for a recipe without lines.
  static void fill(New1 *e, const QString &name, const QString &type) {
    e->Text1->clear();
    Editor::type(e->Text1, name);
    e->combo2->lineEdit()->selectAll();
    Editor::type(e->combo2->lineEdit(), type);
  }
  static void save(New1 *e, QKeyCombination key = Qt::CTRL | Qt::Key_S) {
    press(QApplication::focusWidget() ? QApplication::focusWidget() : e->Text1, QKeySequence(key));
  }
  // The recipe file under whichever spelling it was made with.
  std::filesystem::path recipes() const { return storage::resolveNoCase(dataDir() / "RECIPE.SFN"); }
  std::filesystem::path ingredients() const { return dataDir() / "ingreds.sfn"; }
  std::vector<storage::RecipeRecord> stored() const {
    std::vector<storage::RecipeRecord> out;
    const storage::DataFile f{"RECIPE.SFN", recipes()};
    storage::scanRecipes(f, [&](std::uint32_t, const storage::RecipeRecord &r) {
      out.push_back(r);
      return false;
    });
    return out;
  }
  // Types an amount and an ingredient and presses Enter in the ingredient box.
  void enterLine(New1 *e, const QString &amount, const QString &ingredient) {
    type(e->Text17, amount);
    type(e->Text18, ingredient);
    QTest::keyClick(e->Text18, Qt::Key_Return);
    settle();
  }
};

TEST_F(Editor, FreshWindowAsDesigned) {
  New1 *e = open();
  EXPECT_EQ(view(), nullptr);
  EXPECT_EQ(e->windowTitle(), "New Recipe");
  EXPECT_EQ(e->Text1->text(), " ");
  EXPECT_EQ(e->MaskedEdit5->displayText(), "__/__/__");
  EXPECT_EQ(e->Text6->text(), "Text6");
  EXPECT_FALSE(e->Text6->visibleRegion().boundingRect().isValid());
  EXPECT_EQ(e->Frame3D4->title(), "PREPERATION:");
  EXPECT_EQ(e->COOKING->title(), "COOKING");
  EXPECT_EQ(e->Command1->text(), "ADD INGREDENT");
  EXPECT_EQ(e->Command2->text(), "DEL. INGREDENT");
  EXPECT_TRUE(e->combo2->isEditable());

  const struct {
    QAction *action;
    const char *caption;
    QKeySequence key;
    bool visible;
  } menu[] = {
      {e->saveing, "&Save recipe", QKeySequence(Qt::CTRL | Qt::Key_S), true},
      {e->saveedited, "&Save as edited", QKeySequence(Qt::CTRL | Qt::Key_E), false},
      {e->dddd, "&Don't save and clear", QKeySequence(Qt::CTRL | Qt::Key_C), true},
      {e->ex, "E&xit", QKeySequence(Qt::CTRL | Qt::Key_X), true},
  };
  EXPECT_EQ(e->file->title(), "&File");
  ASSERT_EQ(e->file->actions().size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e->file->actions()[i], menu[i].action);
    EXPECT_EQ(menu[i].action->text(), menu[i].caption);
    EXPECT_EQ(menu[i].action->shortcut(), menu[i].key);
    EXPECT_EQ(menu[i].action->isVisible(), menu[i].visible);
  }
  // Tab walks the boxes in their order of entry.
  QWidget *order[] = {e->Text1,    e->MaskedEdit5, e->combo2,      e->Text17, e->Text18,
                      e->Text3,    e->Text5,       e->MaskedEdit2, e->Text2,  e->Text4,
                      e->Command1, e->Command2,    e->List2,       e->List1};
  e->Text1->setFocus();
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == order[i] || focus->parentWidget() == order[i]) << i;
  }
}

TEST_F(Editor, TypeListOffersTypesAfterTheFirstRecordAndShowsTheFirstRecordsType) {
  const struct {
    std::vector<std::string> types;
    QStringList listed;
    QString shown;
  } cases[] = {
      {{"Soup", "Cake", "SOUP ", "Bread"}, {"Cake", "SOUP", "Bread"}, "Soup"},
      {{"Soup", "Cake", "soup"}, {"Cake", "soup"}, "Soup"},
      {{"Pie"}, {}, "Pie"},
      {{}, {}, ""},
  };
  startReady();
  for (const auto &c : cases) {
    std::filesystem::remove(dataDir() / "recipe.sfn");
    std::vector<storage::RecipeRecord> records;
    for (const std::string &t : c.types) records.push_back(recipe("r", t));
    testsupport::writeRecipes(dataDir() / "recipe.sfn", records);
    New1 *e = program->window<New1>();
    QStringList listed;
    for (int i = 0; i < e->combo2->count(); ++i) listed << e->combo2->itemText(i);
    EXPECT_EQ(listed, c.listed) << c.types.size();
    EXPECT_EQ(e->combo2->currentText(), c.shown);
    program->unload(e);
    settle();
  }
}

TEST_F(Editor, ListsKeepTheSameRowSelectedAndDeleteRemovesTheLineFromBoth) {
  New1 *e = open();
  e->addLine("1", "a");
  e->addLine("2", "b");
  e->addLine("3", "c");
  clickRow(e->List2, 2);
  EXPECT_EQ(selectedRow(e->List1), 2);
  clickRow(e->List1, 1);
  EXPECT_EQ(selectedRow(e->List2), 1);

  e->Command2->click();
  EXPECT_EQ(rows(e->List1), QStringList({"1", "3"}));
  EXPECT_EQ(rows(e->List2), QStringList({"a", "c"}));

  e->List1->clearSelection();
  e->List2->clearSelection();
  e->Command2->click();  // nothing selected: nothing changes, nothing is said
  EXPECT_EQ(rows(e->List1), QStringList({"1", "3"}));
  EXPECT_EQ(rows(e->List2), QStringList({"a", "c"}));
}

// Ctrl+click on the selected row of either list deselects the line in both, and DEL. INGREDENT then takes
// nothing; a line it takes goes from both lists, so every later line is saved with its own amount.
TEST_F(Editor, DeselectingARowDeselectsItsPairAndDeleteTakesWholeLines) {
  New1 *e = open();
  for (QListWidget *clicked : {e->List1, e->List2}) {
    SCOPED_TRACE(clicked->objectName().toStdString());
    QListWidget *other = clicked == e->List1 ? e->List2 : e->List1;
    e->ClearEditor();
    fill(e, "Cake", "Baking");
    e->addLine("1 cup", "Flour");
    e->addLine("2", "Eggs");
    e->addLine("3 tbs", "Sugar");
    clickRow(other, 1);
    ASSERT_EQ(selectedRow(clicked), 1);
    clickRow(clicked, 1, Qt::ControlModifier);
    EXPECT_EQ(selectedRow(clicked), -1);
    EXPECT_EQ(selectedRow(other), -1);
    QTest::mouseClick(e->Command2, Qt::LeftButton);
    EXPECT_EQ(rows(e->List1), QStringList({"1 cup", "2", "3 tbs"}));
    EXPECT_EQ(rows(e->List2), QStringList({"Flour", "Eggs", "Sugar"}));

    clickRow(clicked, 0);
    QTest::mouseClick(e->Command2, Qt::LeftButton);
    EXPECT_EQ(rows(e->List1), QStringList({"2", "3 tbs"}));
    EXPECT_EQ(rows(e->List2), QStringList({"Eggs", "Sugar"}));
    EXPECT_EQ(selectedRow(e->List1), -1);  // a second delete takes no neighbour
    EXPECT_EQ(selectedRow(e->List2), -1);
    QTest::mouseClick(e->Command2, Qt::LeftButton);
    EXPECT_EQ(e->List1->count(), 2);

    save(e);
    ASSERT_EQ(stored().size(), 1u);
    const storage::RecipeRecord r = stored()[0];
    EXPECT_EQ(r.amount(0) + r.ingredient(0), field("2", 10) + field("Eggs", 20));
    EXPECT_EQ(r.amount(1) + r.ingredient(1), field("3 tbs", 10) + field("Sugar", 20));
    std::filesystem::remove(recipes());
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Editor, DontSaveAndClearFromThePreparationTextKeepsTheEntryBoxesCaptionAndMenu) {
  New1 *e = open();
  fill(e, "Soup", "Starter");
  type(e->MaskedEdit5, "010293");
  type(e->Text3, "350");
  type(e->Text5, "Bake");
  type(e->MaskedEdit2, "20 min");
  type(e->Text2, "1 hour");
  type(e->Text17, "2");
  type(e->Text18, "Leek");
  e->addLine("1", "Salt");
  type(e->Text4, "Stir.");
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_C));

  for (QLineEdit *box : {e->Text1, e->Text3, e->Text5, e->Text2, static_cast<QLineEdit *>(e->MaskedEdit2)})
    EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
  EXPECT_EQ(e->combo2->currentText(), "");
  EXPECT_EQ(e->Text4->toPlainText(), "");
  EXPECT_EQ(e->List1->count(), 0);
  EXPECT_EQ(e->List2->count(), 0);
  EXPECT_EQ(e->MaskedEdit5->displayText(), "__/__/__");  // ready for the next date
  EXPECT_EQ(e->Text17->text(), "2");
  EXPECT_EQ(e->Text18->text(), "Leek");
  EXPECT_EQ(e->windowTitle(), "New Recipe");
  EXPECT_EQ(e->saveing->text(), "&Save recipe");
  EXPECT_FALSE(e->saveedited->isVisible());
  EXPECT_TRUE(dialogs.allAsked());
}

TEST_F(Editor, SaveAsEditedIsNotThereForANewRecipe) {
  writeRecipes({recipe("Stew", "Main")});
  New1 *e = open();
  fill(e, "Soup", "Starter");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_EQ(e->Text1->text(), "Soup");
}

TEST_F(Editor, ExitShowsAnEmptyMainWindow) {
  New1 *e = open();
  fill(e, "Soup", "Starter");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));
  settle();
  EXPECT_EQ(program->loaded<New1>(), nullptr);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->isVisible());
  EXPECT_EQ(view()->windowTitle(), "");
  EXPECT_FALSE(view()->editing->isEnabled());
  EXPECT_TRUE(stored().empty());
}

TEST_F(Editor, ClosingTheEditorByItsTitleBarLeavesTheMainWindowClosed) {
  New1 *e = open();
  e->close();
  settle();
  EXPECT_EQ(program->loaded<New1>(), nullptr);
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(program->hasEnded());
}

TEST_F(Editor, ValidationAsksForTheTypeFirstThenTheName) {
  New1 *e = open();
  const struct {
    QString name, type, message;
  } cases[] = {
      {"", "   ", "Please enter a type of recipe for this recipe!"},
      {"  ", "", "Please enter a type of recipe for this recipe!"},
      {"   ", "Soup", "Please enter a name for this recipe"},
  };
  for (const auto &c : cases) {
    fill(e, c.name, c.type);
    e->addLine("1", "Salt");
    dialogs.expectMessage(kTitle, c.message);
    save(e);
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_EQ(e->Text1->text(), c.name);
    EXPECT_EQ(e->List1->count(), 1);
    e->ClearEditor();
  }
  EXPECT_EQ(dialogs.shown.size(), 3);
  EXPECT_TRUE(stored().empty());
}

TEST_F(Editor, SavedRecipeHasExactlyTheseBytes) {
  New1 *e = open();
  fill(e, "Apple Pie  ", "Pie ");
  type(e->MaskedEdit5, "120393");
  type(e->Text3, "350");
  type(e->Text5, " Bake");
  type(e->MaskedEdit2, "45 min");
  type(e->Text2, "1 hour");
  e->Text4->setFocus();
  QTest::keyClicks(e->Text4, "Peel.");
  QTest::keyClick(e->Text4, Qt::Key_Return);
  QTest::keyClicks(e->Text4, "Bake.  ");
  e->addLine("2 cups ", "Flour");
  e->addLine("3", " Apples");
  e->addLine("1 tbs", "Cinnamon  ");
  save(e);
  EXPECT_TRUE(dialogs.shown.isEmpty());

  std::string expected = field("Apple Pie", 35) + field("12/03/93", 10) + field("Pie", 20) +
                         field("350", 10) + field(" Bake", 20) + field("45 min", 10) + field("1 hour", 20) +
                         field("Peel.\r\nBake.", 400);
  for (const char *i : {"Flour", " Apples", "Cinnamon"}) expected += field(i, 20);
  expected += std::string(18 * 20, ' ');
  for (const char *a : {"2 cups", "3", "1 tbs"}) expected += field(a, 10);
  expected += std::string(18 * 10, ' ');
  ASSERT_EQ(expected.size(), 1155u);
  EXPECT_EQ(testsupport::readBytes(recipes()), expected);

  // Saved, so the editor is cleared; the type list stays as loaded.
  EXPECT_EQ(e->Text1->text(), "");
  EXPECT_EQ(e->List1->count(), 0);
}

// A preparation of any length is saved: the record holds its first 400 bytes as stored (a line break
// takes two, an accented letter one, trailing blanks none), never half of a line break, and the whole
// recipe reads back with all of it.
TEST_F(Editor, PreparationOfAnyLengthIsSavedWhole) {
  QString lines;
  for (int i = 0; i < 100; ++i) lines += QStringLiteral("ab\n");
  std::string linesStored;
  for (int i = 0; i < 100; ++i) linesStored += "ab\r\n";
  const struct {
    const char *name;
    QString typed;
    std::string stored;  // the field's bytes
  } cases[] = {
      {"400 letters", QString(400, u'x'), std::string(400, 'x')},
      {"401 letters", QString(401, u'x'), std::string(400, 'x')},
      {"100 lines of 4 bytes", lines, linesStored},
      {"and one letter more", lines + "x", linesStored},
      {"a line break at the field's end", QString(399, u'x') + "\ny", std::string(399, 'x') + ' '},
      {"trailing blanks", QString(400, u'x') + "   ", std::string(400, 'x')},
      {"accented letters", QString(401, u'é'), std::string(400, '\xE9')},
      {"a long paragraph", QString(150, u'x') + "\n\n" + QString(300, u'y'),
       std::string(150, 'x') + "\r\n\r\n" + std::string(246, 'y')},
  };
  New1 *e = open();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(recipes());
    std::filesystem::remove(dataDir() / "recipe.db");
    fill(e, "Bread", "Baking");
    e->Text4->setPlainText(c.typed);
    e->Text4->setFocus();
    save(e);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(testsupport::readBytes(recipes()).substr(125, 400), c.stored);
    EXPECT_EQ(readWhole(1).preparation, platform::withoutTrailingBlanks(c.typed).toStdString());
    EXPECT_EQ(e->Text4->toPlainText(), "");  // saved and cleared
  }
}

TEST_F(Editor, SaveAsNewRefusesAStoredNameButNotOneWithALeadingBlank) {
  writeRecipes({recipe("Apple Pie", "Pie")});
  New1 *e = open();
  fill(e, "apple pie ", "Pie");
  dialogs.expectMessage(kTitle, "This recipe has allready been entered into your database");
  save(e);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(e->Text1->text(), "apple pie ");
  ASSERT_EQ(stored().size(), 1u);

  fill(e, " Apple Pie", "Pie");
  save(e);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[1].get(Field::Name), pad(" Apple Pie", 35).toStdString());
}

// Save recipe compares the whole title typed with every whole title (Unicode case folding); titles that
// agree in the record's 35 characters are different recipes, their records given distinct names.
TEST_F(Editor, TheWholeTitleIsComparedAndTheRecordNamedDistinctly) {
  New1 *e = open();
  const QString forty = QStringLiteral("A very long name for a recipe of soups!");
  ASSERT_EQ(forty.size(), 39);
  fill(e, forty + "s", "Soup");
  save(e);
  fill(e, forty.left(35) + "-and more", "Soup");
  save(e);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[0].get(Field::Name), forty.left(35).toStdString());
  EXPECT_EQ(stored()[1].get(Field::Name), (forty.left(31) + " (2)").toStdString());
  EXPECT_EQ(readWhole(2).title, (forty.left(35) + "-and more").toStdString());
  for (const QString &again :
       {(forty + "S").toUpper(), QStringLiteral("Μουσακάς"), QStringLiteral("ΜΟΥΣΑΚΆΣ  ")}) {
    fill(e, again, "Soup");
    if (again != QStringLiteral("Μουσακάς"))
      dialogs.expectMessage(kTitle, "This recipe has allready been entered into your database");
    save(e);
    EXPECT_TRUE(dialogs.allAsked());
  }
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(Editor, SaveAfterAClearTakesANewDate) {
  New1 *e = open();
  fill(e, "One", "Soup");
  type(e->MaskedEdit5, "010193");
  save(e);
  fill(e, "Two", "Soup");
  type(e->MaskedEdit5, "020293");
  save(e);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[1].get(Field::Date), "02/02/93  ");
}

// The name and the type take any character: the whole recipe keeps them, the record is named and typed
// from them in Latin letters. Every other box and any number of lines take any character too: the record
// stores "?" and the whole recipe keeps the character.
TEST_F(Editor, EveryBoxTakesAnyCharacter) {
  New1 *e = open();
  const QString chili = QStringLiteral("Chili 🌶");
  fill(e, QStringLiteral("Борщ "), QStringLiteral("Супы"));
  e->Text1->setFocus();
  e->Text1->insert(chili);  // as pasted
  save(e);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].text(Field::Name), "Bors Chili");
  EXPECT_EQ(stored()[0].text(Field::Type), "Supy");
  EXPECT_EQ(readWhole(1).title, "Борщ Chili 🌶");
  EXPECT_EQ(readWhole(1).category, "Супы");

  fill(e, "Soup", "Starter");
  for (QLineEdit *box : {e->Text3, e->Text5, static_cast<QLineEdit *>(e->MaskedEdit2), e->Text2}) {
    box->setFocus();
    box->insert(chili);
  }
  e->Text4->setFocus();
  e->Text4->insertPlainText(chili);
  for (int i = 0; i < 22; ++i) e->addLine(QString::number(i), "Salt");
  e->addLine(chili, chili);
  const qsizetype shown = dialogs.shown.size();
  save(e);
  EXPECT_EQ(dialogs.shown.size(), shown);
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[1].text(Field::OvenTemp), "Chili ?");
  EXPECT_EQ(stored()[1].text(Field::Preparation), "Chili ?");
  const exchange::Recipe back = readWhole(2);
  for (const std::string &s :
       {back.ovenTemp, back.cookingType, back.prepTime, back.cookTime, back.preparation})
    EXPECT_EQ(s, chili.toStdString());
  ASSERT_EQ(back.lines.size(), 23u);
  EXPECT_EQ(back.lines[21], (exchange::Line{"21", "Salt"}));
  EXPECT_EQ(back.lines[22], (exchange::Line{chili.toStdString(), chili.toStdString()}));
}

TEST_F(Editor, FailedWriteIsShownAndKeepsEverythingTyped) {
  New1 *e = open();
  fill(e, "Soup", "Starter");
  type(e->Text4, "Stir.");
  e->addLine("1", "Salt");
  testsupport::FailingLayer layer;
  testsupport::LayerScope scope(layer);
  layer.failAt(testsupport::Op::Write, 1, ENOSPC);
  dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\recipe.sfn\n", platform::Dialogs::Icon::Stop);
  save(e);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(dialogs.shown.last().endsWith("No space left on device")) << dialogs.shown.last().toStdString();
  EXPECT_EQ(e->Text1->text(), "Soup");
  EXPECT_EQ(e->Text4->toPlainText(), "Stir.");
  EXPECT_EQ(rows(e->List2), QStringList({"Salt"}));
  EXPECT_EQ(std::filesystem::file_size(recipes()), 0u);
}

TEST_F(Editor, EnterWithAKnownIngredientAddsTheLineAndOtherKeysTypeAsUsual) {
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Salt")});
  New1 *e = open();
  type(e->Text17, "1 tsp");
  type(e->Text18, "Salt water");  // the blank after "Salt" only types a blank
  EXPECT_EQ(e->Text18->text(), "Salt water");
  e->Text18->setText("salt ");
  QTest::keyClick(e->Text18, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(rows(e->List1), QStringList({"1 tsp"}));
  EXPECT_EQ(rows(e->List2), QStringList({"salt "}));
  EXPECT_EQ(e->Text17->text(), "");
  EXPECT_EQ(e->Text18->text(), "");
  EXPECT_TRUE(e->Text17->hasFocus());

  enterLine(e, "", "SALT");  // an empty amount gives an empty row
  EXPECT_EQ(rows(e->List1), QStringList({"1 tsp", ""}));
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Editor, UnknownIngredientBringsThePrompt) {
  const struct {
    QString answer;
    bool lineAdded;
    bool fileGrows;
  } cases[] = {
      {"yes", true, true},     {"Nope", true, false}, {"no", true, false},
      {"maybe", false, false}, {"", false, false},  // "" is what Cancel gives
  };
  New1 *e = open();
  for (const auto &c : cases) {
    e->List1->clear();
    e->List2->clear();
    const std::string before =
        std::filesystem::exists(ingredients()) ? testsupport::readBytes(ingredients()) : "";
    dialogs.expectInput("new ingredent", kPrompt + "Saffron", "no", c.answer);
    enterLine(e, "a pinch", "Saffron");
    EXPECT_TRUE(dialogs.allAsked()) << c.answer.toStdString();
    EXPECT_EQ(e->List2->count(), c.lineAdded ? 1 : 0) << c.answer.toStdString();
    EXPECT_EQ(e->Text18->text(), c.lineAdded ? "" : "Saffron");
    EXPECT_EQ(e->Text17->text(), c.lineAdded ? "" : "a pinch");
    const std::string after = testsupport::readBytes(ingredients());
    EXPECT_EQ(after, c.fileGrows ? before + field("Saffron", 20) + "n " : before) << c.answer.toStdString();
    if (c.fileGrows) std::filesystem::remove(ingredients());  // unknown again for the next answer
    e->Text17->clear();
    e->Text18->clear();
  }
}

// Another program adds the ingredient while the question is open: "yes" adds the line and stores the name
// once.
TEST_F(Editor, IngredientAddedByAnotherProgramDuringThePromptIsStoredOnce) {
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Salt")});
  New1 *e = open();
  dialogs.expectInput("new ingredent", kPrompt + "Saffron", "no", "yes", [&] {
    storage::appendIngredient(storage::DataFile{"INGREDS.SFN", ingredients()},
                              testsupport::ingredient("SAFFRON"));
  });
  enterLine(e, "a pinch", "Saffron");
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(rows(e->List2), QStringList({"Saffron"}));
  EXPECT_EQ(testsupport::readBytes(ingredients()), field("Salt", 20) + "N " + field("SAFFRON", 20) + "N ");
}

// A blank ingredient is neither looked up nor asked about nor stored: Enter adds nothing, also when the
// file holds a blank record.
TEST_F(Editor, LongNameIsLookedUpAsItWouldBeStoredAndABlankNameAddsNothing) {
  const QString longName = QStringLiteral("Extra virgin olive oil");  // 22 characters, stored cut to 20
  testsupport::writeIngredients(
      ingredients(), {testsupport::ingredient(longName.left(20).toStdString()), testsupport::ingredient("")});
  const std::string before = testsupport::readBytes(ingredients());
  New1 *e = open();
  enterLine(e, "1 tbs", longName);
  for (const char *blank : {"", " ", "   "}) {
    SCOPED_TRACE(testing::Message() << '"' << blank << '"');
    enterLine(e, "1", blank);
    EXPECT_EQ(e->Text17->text(), "1");
    e->Text17->clear();
    e->Text18->clear();
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(rows(e->List2), QStringList({longName}));  // the line keeps the name whole
  EXPECT_EQ(testsupport::readBytes(ingredients()), before);
}

// The line keeps the typed ingredient whole; the ingredient file gets it as its field holds it, cut at 20.
// One that the file cannot hold at all (a character Windows-1252 lacks) is not looked up or offered to
// the file: Enter adds its line at once.
TEST_F(Editor, TypedIngredientsBeyondWhatTheIngredientFileHolds) {
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Salt")});
  const std::string before = testsupport::readBytes(ingredients());
  New1 *e = open();
  const QString greek = QStringLiteral("ρίγανη");
  type(e->Text17, "1 tsp");
  e->Text18->setFocus();
  e->Text18->insert(greek);  // as pasted: the test keyboard types ASCII only
  QTest::keyClick(e->Text18, Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(testsupport::readBytes(ingredients()), before);

  const QString chopped = QStringLiteral("chopped fresh parsley leaves");
  dialogs.expectInput("new ingredent", kPrompt + chopped, "no", "yes");
  enterLine(e, "2 tbs", chopped);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(testsupport::readBytes(ingredients()), before + field("chopped fresh parsle", 20) + "n ");
  EXPECT_EQ(rows(e->List2), QStringList({greek, chopped}));
  EXPECT_EQ(rows(e->List1), QStringList({"1 tsp", "2 tbs"}));
  // Found now as the file holds it: no question.
  enterLine(e, "1 cup", chopped + " and stems");
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(e->List2->count(), 3);
}

TEST_F(Editor, FailedIngredientAppendAddsNoLine) {
  New1 *e = open();
  testsupport::FailingLayer layer;
  testsupport::LayerScope scope(layer);
  layer.failAt(testsupport::Op::Write, 1, EIO);
  dialogs.expectInput("new ingredent", kPrompt + "Saffron", "no", "y");
  dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\ingreds.sfn\n", platform::Dialogs::Icon::Stop);
  enterLine(e, "1", "Saffron");
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(e->List2->count(), 0);
  EXPECT_EQ(e->Text18->text(), "Saffron");
}

TEST_F(Editor, ListsDrawWideRowsWhole) {
  expectListsDrawWideRowsWhole(open());
}

// The pair of lists has one scroll bar, the ingredients': the amounts keep the whole width of their list.
TEST_F(Editor, TheAmountsLeaveScrollingToTheIngredientsBar) {
  New1 *e = open();
  for (int i = 0; i < 21; ++i) e->addLine("2 kilogram", "Potatoes");
  settle();
  ASSERT_TRUE(e->List2->verticalScrollBar()->isVisible());
  EXPECT_FALSE(e->List1->verticalScrollBar()->isVisible());
  EXPECT_EQ(e->List1->viewport()->width(), e->List1->width() - 2 * e->List1->frameWidth());
}

// A screen reader names the type box's drop-down list after the box.
TEST_F(Editor, TypeListIsNamedAfterItsBox) {
  New1 *e = open();
  EXPECT_EQ(e->combo2->view()->accessibleName(), "TYPE OF RECIPE");
}

TEST_F(Editor, TheTwoListsScrollAsOne) {
  New1 *e = open();
  expectScrollingTogether(e->List1, e->List2);
}

// A typed line comes into view in both lists as it is added.
TEST_F(Editor, TypedLinesComeIntoViewInBothLists) {
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Salt")});
  New1 *e = open();
  for (int i = 0; i < storage::RecipeRecord::kLines; ++i) {
    SCOPED_TRACE(i);
    enterLine(e, QString::number(i), "Salt");
    ASSERT_EQ(e->List2->count(), i + 1);
    EXPECT_TRUE(rowIsVisible(e->List1, i));
    EXPECT_TRUE(rowIsVisible(e->List2, i));
    EXPECT_EQ(firstVisibleRow(e->List2), firstVisibleRow(e->List1));
  }
  EXPECT_GT(firstVisibleRow(e->List1), 0);
}

// The name and the type take any length; every other box takes 100 characters, typing or pasting past
// that cut at the width.
TEST_F(Editor, TypingPastABoxsWidthIsCutThere) {
  New1 *e = open();
  const struct {
    QLineEdit *box;
    int width;
  } boxes[] = {{e->Text17, 100}, {e->Text18, 100},      {e->Text3, 100},
               {e->Text5, 100},  {e->MaskedEdit2, 100}, {e->Text2, 100}};
  const QString typed = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH").repeated(3);
  // The name box starts with a blank.
  type(e->Text1, typed);
  EXPECT_EQ(e->Text1->text(), " " + typed);
  type(e->combo2->lineEdit(), typed);
  EXPECT_EQ(e->combo2->currentText(), typed);
  // The date box keeps its mask.
  type(e->MaskedEdit5, "1203931234");
  EXPECT_EQ(e->MaskedEdit5->displayText(), "12/03/93");
  for (const auto &b : boxes) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    b.box->clear();
    type(b.box, typed);
    EXPECT_EQ(b.box->text(), typed.left(b.width));
    // Pasting into the middle keeps the pasted text and cuts the end.
    b.box->setText(QStringLiteral("ten"));
    QApplication::clipboard()->setText(QStringLiteral(" minutes please, stirring now and then"));
    b.box->setCursorPosition(2);
    press(b.box, QKeySequence::Paste);
    EXPECT_EQ(b.box->text(),
              (QStringLiteral("te minutes please, stirring now and then") + "n").left(b.width));
  }
}

// Edit current recipe: the main window shows a recipe found by the finder, and Ctrl+E opens it here.
class EditCurrent : public Editor {
 protected:
  // From the main window of a start, or the one the editor's Exit brought back.
  New1 *edit(const QString &shownName) {
    View *v = view();
    if (v)
      activate(v);
    else
      v = startReady();
    exchange::Recipe shown;  // as if the finder had shown a recipe of that name
    shown.name = shownName.toStdString();
    v->showRecipe(shown);
    v->editing->setEnabled(true);
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
    New1 *e = program->loaded<New1>();
    if (e) activate(e);
    return e;
  }
  static storage::RecipeRecord full(const std::string &name, const std::string &type) {
    auto r = recipe(name, type, {{"2 cups", "Flour"}, {"", "Salt"}, {"", ""}, {"3", "Apples"}});
    r.set(Field::Date, "12/03/93");
    r.set(Field::OvenTemp, "350");
    r.set(Field::CookingType, "Bake");
    r.set(Field::PrepTime, "45 min");
    r.set(Field::CookTime, "1 hour");
    r.set(Field::Preparation, "Peel.\nBake.");
    return r;
  }
};

TEST_F(EditCurrent, FillsEverythingFromTheRecordAndSwitchesToEditMode) {
  writeRecipes({recipe("One", "Soup"), recipe("Two", "Cake"), full("APPLE PIE", "Pie"),
                recipe("Four", "Soup"), recipe("Apple Pie", "Bread")});
  New1 *e = edit("Apple pie");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(e->isVisible());
  EXPECT_EQ(e->windowTitle(), "Editing Recipe:APPLE PIE");
  EXPECT_EQ(e->Text6->text(), "3");
  // The boxes show the fields without their padding; the rows are shown as stored.
  EXPECT_EQ(e->Text1->text(), "APPLE PIE");
  EXPECT_EQ(e->MaskedEdit5->displayText(), "12/03/93");
  EXPECT_EQ(e->combo2->currentText(), "Pie");
  EXPECT_EQ(e->Text3->text(), "350");
  EXPECT_EQ(e->Text5->text(), "Bake");
  EXPECT_EQ(e->MaskedEdit2->displayText(), "45 min");
  EXPECT_EQ(e->Text2->text(), "1 hour");
  EXPECT_EQ(e->Text4->toPlainText(), "Peel.\nBake.");  // CR LF is one line break on screen
  EXPECT_EQ(rows(e->List1), QStringList({pad("2 cups", 10), pad("", 10), pad("3", 10)}));
  EXPECT_EQ(rows(e->List2), QStringList({pad("Flour", 20), pad("Salt", 20), pad("Apples", 20)}));
  EXPECT_EQ(e->saveing->text(), "Save as new");
  EXPECT_TRUE(e->saveedited->isVisible());
  // The editor's own load read every record for its type list.
  EXPECT_EQ(e->combo2->count(), 4);
}

TEST_F(EditCurrent, SaveAsEditedRewritesOnlyThatRecordAndStaysInEditMode) {
  writeRecipes({recipe("One", "Soup"), recipe("Two", "Cake"), full("Apple Pie", "Pie"),
                recipe("Four", "Soup"), recipe("Five", "Bread")});
  const std::string before = testsupport::readBytes(recipes());
  New1 *e = edit("Apple Pie");
  ASSERT_NE(e, nullptr);
  e->MaskedEdit2->selectAll();
  type(e->MaskedEdit2, "50 min");
  e->Text4->setFocus();
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.shown.isEmpty());

  const std::string after = testsupport::readBytes(recipes());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 2 * 1155), before.substr(0, 2 * 1155));
  EXPECT_EQ(after.substr(3 * 1155), before.substr(3 * 1155));
  storage::RecipeRecord want = full("Apple Pie", "Pie");
  want.set(Field::PrepTime, "50 min");
  // The line with both sides blank is gone; the others keep their order and pairs.
  want.setAmount(2, "3");
  want.setIngredient(2, "Apples");
  want.setAmount(3, "");
  want.setIngredient(3, "");
  const storage::RecipeRecord got = stored()[2];
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()),
            std::string(want.bytes.begin(), want.bytes.end()));

  EXPECT_EQ(e->Text1->text(), "");
  EXPECT_EQ(e->windowTitle(), "Editing Recipe:Apple Pie");
  EXPECT_EQ(e->Text6->text(), "3");
  EXPECT_TRUE(e->saveedited->isVisible());
}

TEST_F(EditCurrent, SaveAsNewIsRefusedUntilRenamedThenAppends) {
  writeRecipes({full("Apple Pie", "Pie")});
  New1 *e = edit("Apple Pie");
  ASSERT_NE(e, nullptr);
  dialogs.expectMessage(kTitle, "This recipe has allready been entered into your database");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(dialogs.allAsked());
  e->Text1->setText("Pear Pie");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(stored().size(), 2u);
  EXPECT_EQ(stored()[0].get(Field::Name), pad("Apple Pie", 35).toStdString());
  EXPECT_EQ(stored()[1].get(Field::Name), pad("Pear Pie", 35).toStdString());
  EXPECT_EQ(stored()[1].get(Field::Date), "12/03/93  ");
}

// A user clicks into each box of a stored recipe, at a point inside it past the text, and types: the
// typing lands after the shown text, the preparation's too, and the record stores what the boxes show.
// What is not touched is stored byte for byte as before.
TEST_F(EditCurrent, ClickingIntoABoxAndTypingAddsToWhatItShows) {
  auto r = full("Apple Pie", "Pie");
  r.set(Field::OvenTemp, "");
  r.set(Field::CookTime, "");
  writeRecipes({recipe("Soup", "Starter"), r});
  New1 *e = edit("Apple Pie");
  ASSERT_NE(e, nullptr);
  const struct {
    QWidget *box;
    const char *typed;
    Field field;
    const char *stored;
  } cases[] = {
      {e->Text1, " with basil", Field::Name, "Apple Pie with basil"},
      {e->combo2->lineEdit(), "s", Field::Type, "Pies"},
      {e->Text3, "350F", Field::OvenTemp, "350F"},
      {e->Text5, " slowly", Field::CookingType, "Bake slowly"},
      {e->MaskedEdit2, "+", Field::PrepTime, "45 min+"},
      {e->Text2, "1 hour", Field::CookTime, "1 hour"},
      {e->Text4, " Serve hot.", Field::Preparation, "Peel.\nBake. Serve hot."},
  };
  storage::RecipeRecord want = r;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    QWidget *target = c.box;
    if (auto *prep = qobject_cast<QPlainTextEdit *>(c.box)) target = prep->viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() * 3 / 4, target->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), c.box == e->combo2->lineEdit() ? e->combo2 : c.box);
    QTest::keyClicks(c.box, c.typed);
    want.set(c.field, c.stored);
  }
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.shown.isEmpty());
  // The line with both sides blank is left out; the others keep their order.
  want.setAmount(2, "3");
  want.setIngredient(2, "Apples");
  want.setAmount(3, "");
  want.setIngredient(3, "");
  const storage::RecipeRecord got = stored()[1];
  EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()),
            std::string(want.bytes.begin(), want.bytes.end()));
}

// Every box the editor fills shows its text from the first character, also a text wider than the box.
TEST_F(EditCurrent, LongValuesShowFromTheirFirstCharacter) {
  auto r = recipe("A name of thirty-five characters ab", "Twenty character typ");
  r.set(Field::OvenTemp, "180 degree");
  r.set(Field::CookingType, "Bake in a slow oven ");
  r.set(Field::PrepTime, "20 minutes");
  r.set(Field::CookTime, "1 hour 10 minutes");
  writeRecipes({r});
  New1 *e = edit("A name of thirty-five characters ab");
  ASSERT_NE(e, nullptr);
  for (QLineEdit *box : std::initializer_list<QLineEdit *>{e->Text1, e->combo2->lineEdit(), e->Text3,
                                                           e->Text5, e->MaskedEdit2, e->Text2}) {
    SCOPED_TRACE(box->objectName().toStdString());
    EXPECT_EQ(box->cursorPosition(), 0);
  }
  EXPECT_EQ(e->Text1->text(), "A name of thirty-five characters ab");
}

// The record changed in the file after it was loaded (another program saved it): Save as edited writes
// nothing, says so and keeps what was typed. What this editor wrote itself, it may write over again.
TEST_F(EditCurrent, SaveAsEditedNeverWritesOverAnotherProgramsChange) {
  auto soup = full("Tomato Soup", "Soup");
  writeRecipes({recipe("Stew", "Main"), soup});
  const storage::DataFile file{"RECIPE.SFN", recipes()};
  New1 *e = edit("Tomato Soup");
  ASSERT_NE(e, nullptr);

  // Saved as new and as edited from here: each compares with the record as this editor left it.
  e->Text1->setText("Tomato Soup II");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(stored().size(), 3u);
  fill(e, "Tomato Soup", "Soup");
  type(e->Text3, "200");
  press(e->Text3, QKeySequence(Qt::CTRL | Qt::Key_E));
  fill(e, "Tomato Soup", "Soup");
  type(e->Text3, "220");
  press(e->Text3, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(stored()[1].text(Field::OvenTemp), "220");

  // Another program changes the oven temperature; this editor only the type of cooking.
  auto other = stored()[1];
  other.set(Field::OvenTemp, "180");
  storage::rewriteRecipe(file, 2, other);
  const std::string before = testsupport::readBytes(recipes());
  fill(e, "Tomato Soup", "Soup");
  type(e->Text5, "Simmer");
  dialogs.expectMessage(kTitle,
                        "This recipe was changed by another program after you opened it. "
                        "Open it again to see the change.");
  press(e->Text5, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(testsupport::readBytes(recipes()), before);
  EXPECT_EQ(e->Text1->text(), "Tomato Soup");
  EXPECT_EQ(e->Text5->text(), "Simmer");
  EXPECT_TRUE(e->saveedited->isVisible());
}

TEST_F(EditCurrent, DateNotOfTheMasksFormIsKeptAsStored) {
  auto r = full("Stew", "Main");
  r.set(Field::Date, "May 1993");
  writeRecipes({r});
  New1 *e = edit("Stew");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->MaskedEdit5->displayText(), "May 1993");
  type(e->MaskedEdit5, "12");
  EXPECT_EQ(e->MaskedEdit5->displayText(), "May 1993");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(stored()[0].get(Field::Date), pad("May 1993", 10).toStdString());
}

// A date saved untyped ("__/__/__"), typed in part, or after a clear by the old program ("**/**/**") opens
// in the mask, ready for a date. Saved as edited with the date untouched, the record keeps its date as
// stored; a date typed in goes in.
TEST_F(EditCurrent, DateNotGivenYetCanBeGivenNow) {
  const struct {
    const char *stored, *shown;
  } cases[] = {
      {"__/__/__", "__/__/__"}, {"12/__/__", "12/__/__"}, {"_2/0_/_3", "_2/0_/_3"},
      {"**/**/**", "__/__/__"}, {"12/03/93", "12/03/93"}, {"", "__/__/__"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    std::filesystem::remove(recipes());
    auto r = recipe("Stew", "Main", {{"2 cups", "Flour"}});  // saved again as it is
    r.set(Field::Date, c.stored);
    writeRecipes({recipe("Soup", "Starter"), r});
    const std::string before = testsupport::readBytes(recipes());

    New1 *e = edit("Stew");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->MaskedEdit5->displayText(), c.shown);
    EXPECT_FALSE(e->MaskedEdit5->isReadOnly());
    press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(testsupport::readBytes(recipes()), before);
    press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));

    e = edit("Stew");
    ASSERT_NE(e, nullptr);
    e->MaskedEdit5->setFocus();
    QTest::keyClick(e->MaskedEdit5, Qt::Key_Home);
    QTest::keyClicks(e->MaskedEdit5, "010294");
    press(e->MaskedEdit5, QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(stored()[1].get(Field::Date), field("01/02/94", 10));
    press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The preparation keeps what the file holds: a no-break space stays one, and each line break typed (Enter,
// or Shift+Enter within a paragraph) is stored as CR LF.
TEST_F(EditCurrent, PreparationKeepsItsCharactersAndStoresEachLineBreakAsCrLf) {
  auto r = recipe("Stew", "Main", {{"2 cups", "Flour"}});
  r.set(Field::Preparation, "Mix\u00A0well.\nBake 20\u00A0min.");
  writeRecipes({r});
  const std::string before = testsupport::readBytes(recipes());
  ASSERT_NE(before.find("Mix\xA0well.\r\nBake 20\xA0min."), std::string::npos);

  New1 *e = edit("Stew");
  ASSERT_NE(e, nullptr);
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(testsupport::readBytes(recipes()), before);
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));

  e = edit("Stew");
  ASSERT_NE(e, nullptr);
  e->Text4->setFocus();
  QTest::keyClick(e->Text4, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClicks(e->Text4, "Wash.");
  QTest::keyClick(e->Text4, Qt::Key_Return);
  QTest::keyClicks(e->Text4, "Dry.");
  QTest::keyClick(e->Text4, Qt::Key_Return, Qt::ShiftModifier);
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_EQ(stored()[0].raw(Field::Preparation),
            field("Wash.\r\nDry.\r\nMix\xA0well.\r\nBake 20\xA0min.", 400));
}

TEST_F(EditCurrent, RecipeNoLongerInTheFileLeavesTheMainWindow) {
  writeRecipes({recipe("Stew", "Main")});
  dialogs.expectMessage(kAppTitle, "The recipe \"Apple Pie\" is no longer in the recipe file.");
  EXPECT_EQ(edit("Apple Pie"), nullptr);
  EXPECT_TRUE(dialogs.allAsked());
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "Apple Pie");
}

// The record is gone, and no record has its name: the user is asked, and No writes nothing.
TEST_F(EditCurrent, SaveAsEditedOverARecordNoLongerThereAsksAndNoWritesNothing) {
  writeRecipes({full("Apple Pie", "Pie")});
  New1 *e = edit("Apple Pie");
  ASSERT_NE(e, nullptr);
  std::filesystem::resize_file(recipes(), 0);
  dialogs.expectQuestion(kTitle,
                         "This recipe was deleted by another program after you opened it. "
                         "Save it as a new recipe?",
                         false);
  e->Text6->setText("3");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(std::filesystem::file_size(recipes()), 0u);
  EXPECT_EQ(e->Text1->text(), "Apple Pie");
}

// A user types a recipe in, saves it, leaves the editor, finds the recipe and prints it.
TEST_F(Editor, TypedRecipeCanBeFoundAndPrinted) {
  testsupport::writeIngredients(ingredients(), {testsupport::ingredient("Leeks")});
  New1 *e = open();
  fill(e, "Leek soup", "Soup");
  type(e->MaskedEdit5, "120393");
  enterLine(e, "2", "Leeks");
  dialogs.expectInput("new ingredent", kPrompt + "Stock", "no", "y");
  enterLine(e, "1 l", "Stock");
  type(e->Text4, "Simmer.");
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_S));
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_X));
  settle();

  View *v = view();
  ASSERT_NE(v, nullptr);
  activate(v);
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  doubleClickRow(f->combo1, 0);
  doubleClickRow(f->namelist, 0);
  settle();
  v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle(), "Leek soup");
  activate(v);
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  const QStringList &out = printer.documents[0];
  const QString six(6, ' ');
  EXPECT_EQ(out[0], "NAME:Leek soup" + six + "DATE:" + pad("12/03/93", 10) + six + "TYPE:" + pad("Soup", 20));
  EXPECT_EQ(out[7], pad("2", 10) + six + pad("Leeks", 20));
  EXPECT_EQ(out[8], pad("1 l", 10) + six + pad("Stock", 20));
  EXPECT_EQ(out[out.indexOf("PREPERATION") + 1], pad("Simmer.", 400));
  EXPECT_TRUE(dialogs.allAsked());
}
