/*
 * Drives the recipe finder with simulated keys and clicks, then checks the windows, the printout
 * and the files it leaves behind. A test stores its recipes first and calls open() afterwards,
 * because the lists are expected to show what the file holds at that moment. Double-clicking a
 * type in combo1 fills namelist, and OK or a double-click on a name unloads the finder and shows
 * the recipe in a View, so a FindRecipe pointer is not used past that point. The program, dialogs
 * and printer objects come from WindowTest, and a message has to be announced to dialogs before
 * the action that brings it up.
 */
#include <QApplication>
#include <QTest>
#include <filesystem>

#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "storage/recipefile.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using Field = storage::RecipeRecord::Field;
using platform::kAppTitle;

namespace {

// Fills text with blanks to the width of a stored field: pad("Pie", 20) is "Pie" and 17 blanks.
// Text longer than the width comes back uncut, because leftJustified truncates only when asked to.
QString pad(const QString &s, int width) {
  return s.leftJustified(width, ' ');
}

// Strips blanks at the end only. Leading blanks are part of a type, so " Soup" must stay different
// from "Soup"; a row of nothing but blanks becomes an empty string.
QStringList trimmedRows(const QListWidget *list) {
  QStringList out;
  for (const QString &r : rows(list)) {
    QString t = r;
    while (t.endsWith(' ')) t.chop(1);
    out << t;
  }
  return out;
}

// Shared by several tests that spell out its contents, down to the printed page. Its three
// ingredient lines and two-line preparation are counted on there, so a change here means changing
// those expectations too.
storage::RecipeRecord applePie() {
  auto r = recipe("Apple Pie", "Pie", {{"2 cups", "Flour"}, {"3", "Apples"}, {"1 tbs", "Cinnamon"}});
  r.set(Field::Date, "12/03/93");
  r.set(Field::OvenTemp, "350");
  r.set(Field::CookingType, "Bake");
  r.set(Field::PrepTime, "45 min");
  r.set(Field::CookTime, "1 hour");
  r.set(Field::Preparation, "Peel the apples.\nBake until brown.");
  return r;
}

}  // namespace

class Finder : public WindowTest {
 protected:
  // A finder that did not open is recorded as a failure and returned as null. The check is an
  // EXPECT because the ASSERT macros return without a value and so cannot stand in a function that
  // returns a pointer.
  FindRecipe *open() {
    View *v = startReady();
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
    FindRecipe *f = program->loaded<FindRecipe>();
    EXPECT_NE(f, nullptr);
    return f;
  }
  // The match is exact, letter case included, and the first of equal rows wins. Without a match
  // the result is -1.
  int rowOf(QListWidget *list, const QString &trimmed) { return trimmedRows(list).indexOf(trimmed); }
};

TEST_F(Finder, ListsEachTypeOnceAsFirstStored) {
  // Seven records give four rows. "SOUP " and "cake" repeat earlier types, as letter case and
  // trailing blanks do not count; " Soup" is a type of its own because its leading blank does; ""
  // and "  " share one blank row. Each row keeps the spelling of the first record that had it.
  writeRecipes({recipe("a", "Soup"), recipe("b", "Cake"), recipe("c", "SOUP "), recipe("d", " Soup"),
                recipe("e", ""), recipe("f", "cake"), recipe("g", "  ")});
  FindRecipe *f = open();
  EXPECT_EQ(f->windowTitle(), "Find Ingredent");
  EXPECT_EQ(f->Frame3D2->title(), "List");
  EXPECT_EQ(f->Frame3D4->title(), "Type of recipe:");
  EXPECT_EQ(rows(f->combo1), QStringList({pad("Soup", 20), pad("Cake", 20), pad(" Soup", 20), pad("", 20)}));
  EXPECT_EQ(f->namelist->count(), 0);
}

TEST_F(Finder, ListsDrawWideRowsWhole) {
  expectListsDrawWideRowsWhole(open());
}

TEST_F(Finder, DoubleClickOnATypeListsItsNamesInFileOrder) {
  // Choosing "Soup" must find "SOUP" and "soup" but not " Soup". The two Tomato records both
  // appear, since names, unlike types, are not merged.
  writeRecipes({recipe("Tomato", "Soup"), recipe("Sponge", "Cake"), recipe("Leek", "SOUP"),
                recipe("Tomato", "soup"), recipe("Odd", " Soup")});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Tomato", "Leek", "Tomato"}));
  EXPECT_EQ(f->namelist->item(0)->text(), pad("Tomato", 35));
  // A second choice replaces the names of the first; they are not added to.
  doubleClickRow(f->combo1, 1);
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Sponge"}));
}

// A type is listed by its whole category when every recipe of it has the same one, else as the records
// have it; its recipes by their whole titles, in file order. Two recipes whose titles agree in the record's
// 35 characters are told apart, each shown as its own.
TEST_F(Finder, TypesAndNamesAreListedWhole) {
  // Here the name carries the full title and the title field stays unset. The title is repeated in
  // the preparation, so the text on screen later tells which recipe was loaded.
  const auto whole = [](const std::string &title, const std::string &category) {
    exchange::Recipe r;
    r.name = title;
    r.type = category;
    r.preparation = "Cook " + title + ".";
    return r;
  };
  writeRecipes({recipe("Leek", "Soúpes")});  // no row: its category is its type
  // This category differs from Leek's as a whole, yet both recipes land in one type, listed as
  // "Soúpes". That is the case where whole categories disagree and the record's own spelling is
  // shown.
  appendWhole(whole("Φασολάδα", "Σούπες"));
  appendWhole(whole("Μουσακάς", "Κυρίως"));
  appendWhole(whole("Kentucky Kernels - S.A. Express News - Karen H", "Hors d'oeuvres and finger foods"));
  appendWhole(whole("Παστίτσιο", "Κυρίως"));
  exchange::Recipe second =
      whole("Kentucky Kernels - S.A. Express News - Karen Haram", "Hors d'oeuvres and finger foods");
  // Both titles start with the same 35 characters, "Kentucky Kernels - S.A. Express New". The
  // second recipe therefore gets a distinct name, exactly 35 characters long with its "(2)", and
  // carries the real title separately.
  second.name = "Kentucky Kernels - S.A. Express (2)";
  second.title = "Kentucky Kernels - S.A. Express News - Karen Haram";
  appendWhole(second);
  FindRecipe *f = open();
  EXPECT_EQ(trimmedRows(f->combo1), QStringList({"Soúpes", "Κυρίως", "Hors d'oeuvres and finger foods"}));
  doubleClickRow(f->combo1, 0);
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Leek", "Φασολάδα"}));
  doubleClickRow(f->combo1, 1);
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Μουσακάς", "Παστίτσιο"}));
  // Read without trimming: a type shown by its whole category has no padding, unlike the 20-column
  // rows taken from records.
  EXPECT_EQ(f->combo1->item(1)->text(), "Κυρίως");
  doubleClickRow(f->combo1, 2);
  // Stops here if a row is missing, because the next step clicks row 1.
  ASSERT_EQ(f->namelist->count(), 2);
  clickRow(f->namelist, 1);
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "Kentucky Kernels - S.A. Express News - Karen Haram");
  // The caption alone could come from the list row; the preparation shows that the second recipe
  // itself was fetched, not the one that shares its first 35 characters.
  EXPECT_EQ(view()->Text4->toPlainText(), "Cook Kentucky Kernels - S.A. Express News - Karen Haram.");
}

TEST_F(Finder, OkShowsTheRecipeAsStored) {
  // Apple Pie is stored second, so a finder that simply showed the first record would fail. Its
  // type is then row 1, which rowOf looks up.
  writeRecipes({recipe("Leek", "Soup"), applePie()});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, rowOf(f->combo1, "Pie"));
  clickRow(f->namelist, 0);
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
  View *v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->windowTitle(), "Apple Pie");
  // The boxes show each field without its padding; the rows are shown as stored.
  EXPECT_EQ(v->MaskedEdit5->maskedText(), "12/03/93");
  EXPECT_EQ(v->combo2->text(), "Pie");
  EXPECT_EQ(v->Text3->text(), "350");
  EXPECT_EQ(v->combo1->text(), "Bake");
  EXPECT_EQ(v->MaskedEdit2->maskedText(), "45 min");
  EXPECT_EQ(v->Text2->text(), "1 hour");
  EXPECT_EQ(v->Text4->toPlainText(), "Peel the apples.\nBake until brown.");
  EXPECT_EQ(rows(v->List1), QStringList({pad("2 cups", 10), pad("3", 10), pad("1 tbs", 10)}));
  EXPECT_EQ(rows(v->List2), QStringList({pad("Flour", 20), pad("Apples", 20), pad("Cinnamon", 20)}));
  EXPECT_TRUE(v->editing->isEnabled());
}

// A stored "#" is shown as it is, not taken as a place to type a digit.
TEST_F(Finder, StoredDateAndTimeAreFixedTextWhateverTheyHold) {
  auto r = recipe("Stew", "Main");
  r.set(Field::Date, "#1 of 3");
  r.set(Field::PrepTime, "Gas #4");
  writeRecipes({r});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  doubleClickRow(f->namelist, 0);
  View *v = view();
  EXPECT_EQ(v->MaskedEdit5->maskedText(), "#1 of 3");
  EXPECT_EQ(v->MaskedEdit2->maskedText(), "Gas #4");
  EXPECT_TRUE(v->MaskedEdit5->isReadOnly());
  // The date box is checked by its read-only flag, the time box by typing into it: the digits must
  // not land in the place of the "#".
  QTest::keyClicks(v->MaskedEdit2, "12");
  EXPECT_EQ(v->MaskedEdit2->maskedText(), "Gas #4");
}

TEST_F(Finder, DoubleClickOnANameActsAsOk) {
  writeRecipes({applePie()});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  doubleClickRow(f->namelist, 0);
  EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "Apple Pie");
}

// For plain records the chosen name is what counts, not the chosen row. Row 1 is "STEW ", which
// equals "Stew" once letter case and trailing blanks are ignored, so the search stops at the first
// record. The oven temperatures serve as markers to tell the two apart.
TEST_F(Finder, OfTwoRecipesWithOneNameOkShowsTheFirst) {
  auto first = recipe("Stew", "Main");
  first.set(Field::OvenTemp, "first");
  auto second = recipe("STEW ", "Main");
  second.set(Field::OvenTemp, "second");
  writeRecipes({first, second});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  ASSERT_EQ(f->namelist->count(), 2);
  clickRow(f->namelist, 1);
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(view()->Text3->text(), "first");
  EXPECT_EQ(view()->windowTitle(), "Stew");
}

// With nothing selected the search is for an empty name: the first blank-named record, else the last record.
// A list reached by keyboard shows its current row selected: the finder opens with the first type
// selected, the first Down selects the second, and Tab into the names selects the first name.
TEST_F(Finder, AListFocusedByKeyboardSelectsItsCurrentRow) {
  writeRecipes({recipe("Apple Pie", "Pie"), recipe("Borscht", "Soup"), recipe("Pear Pie", "Pie"),
                recipe("Leek Soup", "Soup")});
  FindRecipe *f = open();
  ASSERT_NE(f, nullptr);
  // QApplication::focusWidget() is null unless a window of the program is active, and the keys
  // below are sent to whatever it returns.
  activate(f);
  // Sends each key to the widget that has the focus at that moment rather than to a named one, so
  // the tab order is tested along with the lists.
  const auto keyToFocus = [](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), k, mods);
    settle();
  };
  ASSERT_EQ(QApplication::focusWidget(), f->combo1);
  EXPECT_EQ(platform::selectedRow(f->combo1), 0);
  keyToFocus(Qt::Key_Down);
  EXPECT_EQ(platform::selectedRow(f->combo1), 1);
  // Enter on a type works like a double-click: row 1 is Soup, which lists Borscht and Leek Soup.
  keyToFocus(Qt::Key_Return);
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Borscht", "Leek Soup"}));
  keyToFocus(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f->namelist);
  EXPECT_EQ(platform::selectedRow(f->namelist), 0);
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
  keyToFocus(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(platform::selectedRow(f->combo1), 1);  // a selected row is kept
  // Two Tabs lead from the types through the names to OK. Row 0 of the names is still selected on
  // the way, so Space on the button shows Borscht.
  keyToFocus(Qt::Key_Tab);
  keyToFocus(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), f->OKButton);
  keyToFocus(Qt::Key_Space);
  EXPECT_EQ(view()->windowTitle(), "Borscht");
}

TEST_F(Finder, OkWithNothingSelected) {
  // Two records have a blank name, "" and " ", and either would give an empty caption. The type is
  // what tells them apart: B must win over D because it comes first.
  writeRecipes({recipe("One", "A"), recipe("", "B"), recipe("Three", "C"), recipe(" ", "D")});
  FindRecipe *f = open();
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(view()->windowTitle(), "");
  EXPECT_EQ(view()->combo2->text(), "B");
}

TEST_F(Finder, OkWithNothingSelectedAndNoBlankNameShowsTheLastRecord) {
  writeRecipes({recipe("One", "A"), recipe("Two", "B")});
  FindRecipe *f = open();
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(view()->windowTitle(), "Two");
  // The last record counts as a shown recipe although nobody chose it, so it can be edited.
  EXPECT_TRUE(view()->editing->isEnabled());
}

TEST_F(Finder, LinesStayInPairs) {
  storage::RecipeRecord full = recipe("Full", "T");
  for (int i = 0; i < 21; ++i) {
    full.setAmount(i, std::to_string(i));
    full.setIngredient(i, "item " + std::to_string(i));
  }
  // Only the line empty on both sides disappears. A line with one side missing keeps a blank row
  // in the other list: "Pepper" stands beside an empty amount and "2" beside an empty ingredient,
  // so five lines give four rows.
  auto gaps = recipe("Gaps", "T", {{"1", "Salt"}, {"", ""}, {"", "Pepper"}, {"2", ""}, {"3", "Oil"}});
  writeRecipes({full, gaps});
  const struct {
    int row;
    QStringList amounts, ingredients;
  } cases[] = {
      {0, {}, {}},
      {1, {"1", "", "2", "3"}, {"Salt", "Pepper", "", "Oil"}},
  };
  for (const auto &c : cases) {
    // The finder is opened anew for each case, since OK unloads it.
    FindRecipe *f = open();
    doubleClickRow(f->combo1, 0);
    clickRow(f->namelist, c.row);
    QTest::mouseClick(f->OKButton, Qt::LeftButton);
    settle();
    View *v = view();
    if (c.row == 0) {
      EXPECT_EQ(v->List1->count(), 21);
      EXPECT_EQ(v->List2->count(), 21);
      EXPECT_EQ(v->List1->item(20)->text(), pad("20", 10));
      EXPECT_EQ(v->List2->item(20)->text(), pad("item 20", 20));
    } else {
      EXPECT_EQ(trimmedRows(v->List1), c.amounts);
      EXPECT_EQ(trimmedRows(v->List2), c.ingredients);
    }
  }
}

TEST_F(Finder, CancelShowsAnEmptyMainWindow) {
  writeRecipes({applePie()});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  // A recipe is selected on purpose: Cancel has to ignore it, not merely find nothing to show.
  clickRow(f->namelist, 0);
  QTest::mouseClick(f->CancelButton, Qt::LeftButton);
  settle();
  EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
  View *v = view();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->windowTitle(), "");
  EXPECT_EQ(v->List1->count(), 0);
  EXPECT_FALSE(v->editing->isEnabled());
}

TEST_F(Finder, AbsentRecipeFileIsCreatedEmpty) {
  // No recipe was written, so opening the finder is what creates the file. With no records at all,
  // OK has no last record to fall back on either.
  FindRecipe *f = open();
  EXPECT_TRUE(std::filesystem::exists(dataDir() / "recipe.sfn"));
  EXPECT_EQ(std::filesystem::file_size(dataDir() / "recipe.sfn"), 0u);
  EXPECT_EQ(f->combo1->count(), 0);
  EXPECT_EQ(f->namelist->count(), 0);
  // Nothing to show: the main window comes back empty.
  QTest::mouseClick(f->OKButton, Qt::LeftButton);
  settle();
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "");
  EXPECT_FALSE(view()->editing->isEnabled());
}

TEST_F(Finder, ExistingFileIsFoundWhateverItsLetterCase) {
  // The file is written under its upper-case name only. Where file names are case-sensitive, a
  // lookup by the exact lower-case name would miss it and create an empty recipe.sfn beside it,
  // which the last check rules out.
  const storage::DataFile upper{"RECIPE.SFN", dataDir() / "RECIPE.SFN"};
  storage::appendRecipe(upper, applePie());
  FindRecipe *f = open();
  EXPECT_EQ(trimmedRows(f->combo1), QStringList({"Pie"}));
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "recipe.sfn"));
}

// Unlike OK and Cancel, the title bar brings back no main window. No window is then left, and the
// program ends.
TEST_F(Finder, ClosingTheFinderByItsTitleBarEndsTheProgram) {
  FindRecipe *f = open();
  f->close();
  settle();
  EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(program->hasEnded());
}

TEST_F(Finder, MissingDataDirectoryIsReported) {
  writeWinIni("[SAFFREL]\nPath=D:\\NOWHERE\\\n");
  // Only the start of the message is compared: the path as the user knows it, then a line break.
  // What follows is left open.
  dialogs.expectMessageStartingWith(kAppTitle, "D:\\NOWHERE\\recipe.sfn\n", platform::Dialogs::Icon::Stop);
  FindRecipe *f = open();
  EXPECT_TRUE(dialogs.allAsked());
  // The finder still opens after the message, with nothing in it, and the missing folder is not
  // created.
  EXPECT_EQ(f->combo1->count(), 0);
  EXPECT_FALSE(std::filesystem::exists(drive('d')));
}

TEST_F(Finder, ShownRecipeIsPrintedLineByLine) {
  writeRecipes({applePie()});
  FindRecipe *f = open();
  doubleClickRow(f->combo1, 0);
  doubleClickRow(f->namelist, 0);
  View *v = view();
  v->Text4->setFocus();
  v->Text4->moveCursor(QTextCursor::End);
  // Typing before printing shows that the page is taken from the text on screen, not read again
  // from the file.
  QTest::keyClicks(v->Text4, "!");
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  const QString six(6, ' ');
  const QStringList expected = {
      "NAME:Apple Pie" + six + "DATE:12/03/93  " + six + "TYPE:" + pad("Pie", 20),
      "",
      "",
      "",
      "",
      "",
      "AMT" + six + "INGREDENT",
      pad("2 cups", 10) + six + pad("Flour", 20),
      pad("3", 10) + six + pad("Apples", 20),
      pad("1 tbs", 10) + six + pad("Cinnamon", 20),
      "",
      "",
      "",
      "PREPERATION",
      "Peel the apples.",
      pad("Bake until brown.!", 382),  // typed after the shown text, then padded as stored
      "",
      "",
      "",
      "OVEN TEMP:" + pad("350", 10) + six + "COOKING:" + pad("Bake", 20),
      "",
      "PREPERATION TIME:45 min    " + QString(4, ' ') + "TIME:" + pad("1 hour", 20)};
  EXPECT_EQ(printer.documents[0], expected);
  // Printing leaves the last of the three ingredient rows selected in both lists.
  EXPECT_EQ(platform::selectedRow(v->List1), 2);
  EXPECT_EQ(platform::selectedRow(v->List2), 2);
}

// A recipe stored whole is shown and printed whole: the caption is the whole title, the rows and the
// preparation hold everything, and the printout has the title, the yield and the source, with the amounts
// lined up to the longest one.
TEST_F(Finder, WholeRecipeIsShownAndPrintedWhole) {
  exchange::Recipe r;
  r.name = "Swedish Meatballs";
  r.title = "Swedish Meatballs as my grandmother made them every Sunday";
  r.date = "12/03/93";
  r.type = "Main";
  r.yield = "4 servings";
  r.source = "meat.mmf:42";
  // The first line overflows both columns, with 12 characters against 10 for the amount and more
  // than 20 for the ingredient, while the second fits. Long rows are shown uncut and short ones
  // keep the padding of a record.
  r.lines = {{"1 1/2 pounds", "Ground beef, or beef and pork mixed"}, {"1", "Egg"}};
  r.preparation = std::string(395, 'm') + " Add meat balls and fry them until brown.";
  appendWhole(r);
  View *v = findAndShow("Main", QString::fromStdString(r.title));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->windowTitle().toStdString(), r.title);
  // The name stored in the record is kept apart from the long title in the caption.
  EXPECT_EQ(v->shownName(), "Swedish Meatballs");
  EXPECT_EQ(v->Text4->toPlainText().toStdString(), r.preparation);
  EXPECT_EQ(rows(v->List1), QStringList({"1 1/2 pounds", pad("1", 10)}));
  EXPECT_EQ(rows(v->List2), QStringList({"Ground beef, or beef and pork mixed", pad("Egg", 20)}));

  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_P));
  ASSERT_EQ(printer.documents.size(), 1u);
  EXPECT_EQ(printer.names[0].toStdString(), r.title);  // the print queue shows the heading of the paper
  const QStringList out = printer.documents[0];
  const QString six(6, ' ');
  // Guards the fixed indexes below, the highest of which is 10.
  ASSERT_GE(out.size(), 12);
  EXPECT_EQ(out[0], "NAME:" + QString::fromStdString(r.title) + six + "DATE:12/03/93  " + six +
                        "TYPE:" + pad("Main", 20));
  EXPECT_EQ(out[1], "YIELD:4 servings");
  EXPECT_EQ(out[2], "SOURCE:meat.mmf:42");
  EXPECT_EQ(out[9], "1 1/2 pounds" + six + "Ground beef, or beef and pork mixed");
  // The amount column grows to the 12 characters of "1 1/2 pounds". With six blanks after it, both
  // ingredients start at column 18.
  EXPECT_EQ(out[10], pad("1", 12) + six + pad("Egg", 20));
  // The preparation has no line break, so it must be one printed line, without padding at its end.
  EXPECT_TRUE(out.contains(QString::fromStdString(r.preparation)));
}

// A recipe.db that cannot be read is reported once, naming it, and the record is shown as it is. The
// editor then refuses Save as edited (whether the record has a whole recipe cannot be told), and Save as
// new goes on for a recipe that fits its record. The store is never written.
TEST_F(Finder, UnreadableStoreIsReportedOnceAndTheRecordIsShown) {
  writeRecipes({applePie()});
  const std::filesystem::path db = dataDir() / "recipe.db";
  const std::string garbage(3000, '\x5A');
  testsupport::writeBytes(db, garbage);
  // Taken before anything is opened, as the measure for both saves below: the first must leave
  // these bytes alone, the second may only add after them.
  const std::string before = testsupport::readBytes(recipeFile().host);
  dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\recipe.db\n", platform::Dialogs::Icon::Stop);
  View *v = findAndShow("Pie", "Apple Pie");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(dialogs.allAsked());
  // Listing the types and showing the recipe together may bring up the message only once.
  EXPECT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(v->windowTitle(), "Apple Pie");
  EXPECT_EQ(v->Text4->toPlainText(), "Peel the apples.\nBake until brown.");
  EXPECT_EQ(v->List2->count(), 3);

  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  New1 *e = program->loaded<New1>();
  ASSERT_NE(e, nullptr);
  activate(e);
  // Opening the editor on this recipe does not repeat the message.
  EXPECT_EQ(dialogs.shown.size(), 1);
  EXPECT_EQ(e->Text4->toPlainText(), "Peel the apples.\nBake until brown.");
  e->combo2->lineEdit()->selectAll();
  e->combo2->lineEdit()->setFocus();
  // Gives the editor a change to save, so that a refusal can be told from a save that had nothing
  // to do.
  QTest::keyClicks(e->combo2->lineEdit(), "Tart");
  // The message comes again here because it now explains why the save was refused. The typed type
  // stays in the box for the user.
  dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\recipe.db\n", platform::Dialogs::Icon::Stop);
  press(e->combo2->lineEdit(), QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(e->combo2->currentText(), "Tart");
  EXPECT_EQ(testsupport::readBytes(recipeFile().host), before);

  e->Text1->setFocus();
  // Puts the cursor behind the text without selecting it, so that " 2" is added and does not
  // replace what is there.
  e->Text1->end(false);
  QTest::keyClicks(e->Text1, " 2");
  press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(storage::recipeCount(recipeFile()), 2u);
  // The old record is still the start of the file, byte for byte, so the new one was appended and
  // nothing was rewritten.
  EXPECT_EQ(testsupport::readBytes(recipeFile().host).substr(0, before.size()), before);
  EXPECT_EQ(testsupport::readBytes(db), garbage);
}
