#include <QMenuBar>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/new1.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using platform::kAppTitle;
using platform::selectedRow;
using testsupport::ingredient;
using testsupport::readBytes;

namespace {

QString pad(const QString &s) {
  return s.leftJustified(20, ' ');
}

// A record as it lies in the file: the name filled to 20, then the flag letter and a blank.
std::string stored(const std::string &name, const std::string &flag = "N") {
  std::string r = name.substr(0, 20);
  r.resize(20, ' ');
  return r + flag + ' ';
}

std::string concat(std::initializer_list<std::string> records) {
  std::string out;
  for (const std::string &r : records) out += r;
  return out;
}

}  // namespace

class IngredientList : public WindowTest {
 protected:
  // Opened from the main window with Ctrl+I while its preparation text has the focus; the program is
  // started first when no main window is there yet.
  NewIngredent *open() {
    View *v = view();
    if (v)
      activate(v);
    else
      v = startReady();
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_I));
    NewIngredent *w = program->loaded<NewIngredent>();
    EXPECT_NE(w, nullptr);
    if (w) activate(w);
    return w;
  }
  std::filesystem::path file() const { return dataDir() / "ingreds.sfn"; }
  std::filesystem::path scratch() const { return dataDir() / "temp.sfn"; }
  std::string bytes() const { return readBytes(file()); }
  void write(std::initializer_list<std::string> records) { testsupport::writeBytes(file(), concat(records)); }
  static void type(NewIngredent *w, const QString &text) {
    w->T1->setFocus();
    QTest::keyClicks(w->T1, text);
  }
  // The editor, opened from the main window while this window stays open, adds the name to the file as a
  // user does: typed in its ingredient box, Enter, and "yes" to its question. This window is not told.
  void addFromTheEditor(const QString &name) {
    New1 *e = program->loaded<New1>();
    if (!e) {
      View *v = view();
      ASSERT_NE(v, nullptr);
      activate(v);
      press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
      e = program->loaded<New1>();
      ASSERT_NE(e, nullptr);
    }
    activate(e);
    e->Text18->setFocus();
    QTest::keyClicks(e->Text18, name);
    dialogs.expectInput("new ingredent", kUnknownIngredientPrompt + name, "no", "yes");
    QTest::keyClick(e->Text18, Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialogs.allAsked());
  }
  void deleteRow(NewIngredent *w, int row) {
    activate(w);
    clickRow(w->List1, row);
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D));
  }
  // The rows must show the records' names, row k record k + 1.
  void expectPaired(NewIngredent *w) {
    const std::string b = bytes();
    ASSERT_EQ(b.size() % 22, 0u);
    QStringList names;
    for (std::size_t at = 0; at < b.size(); at += 22) names << QString::fromLatin1(b.substr(at, 20));
    EXPECT_EQ(rows(w->List1), names);
  }
};

TEST_F(IngredientList, OpensOverTheMainWindowAsDesigned) {
  NewIngredent *w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName(), "newingredent");
  EXPECT_EQ(w->windowTitle(), "New Ingredent");
  EXPECT_EQ(w->Frame3D2->title(), "NAME OF NEW INGREDEINT:");
  EXPECT_EQ(w->Frame3D3->title(), "LIST OF INGREDENTS:");
  EXPECT_EQ(w->List1->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(w->List1->isSortingEnabled());
  // The list comes first, then the name box.
  EXPECT_TRUE(w->List1->hasFocus());
  QTest::keyClick(w->List1, Qt::Key_Tab);
  EXPECT_TRUE(w->T1->hasFocus());
  QStringList menu;
  for (QAction *a : w->file->actions())
    menu << a->objectName() + " " + a->text() + " " + a->shortcut().toString();
  EXPECT_EQ(menu,
            QStringList({"save &Save ingredent Ctrl+S", "s &delete ingredent Ctrl+D", "e E&xit Ctrl+X"}));
  EXPECT_EQ(w->menuBar()->actions().first()->text(), "&File");
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->isVisible());
}

// The main window stays as it was, recipe and all.
TEST_F(IngredientList, ListDrawsWideRowsWhole) {
  expectListsDrawWideRowsWhole(open());
}

TEST_F(IngredientList, MainWindowKeepsItsRecipe) {
  View *v = startReady();
  v->setWindowTitle("Apple Pie");
  v->List2->addItem("Apples");
  v->editing->setEnabled(true);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_I));
  ASSERT_NE(program->loaded<NewIngredent>(), nullptr);
  ASSERT_EQ(view(), v);
  EXPECT_EQ(v->windowTitle(), "Apple Pie");
  EXPECT_EQ(rows(v->List2), QStringList({"Apples"}));
  EXPECT_TRUE(v->editing->isEnabled());
}

TEST_F(IngredientList, ListsEveryRecordAsStoredWhateverItsFlag) {
  write({stored("Salt"), stored("Saffron", "Y"), stored(" Pepper", "n"), stored("")});
  NewIngredent *w = open();
  EXPECT_EQ(rows(w->List1), QStringList({pad("Salt"), pad("Saffron"), pad(" Pepper"), pad("")}));
  EXPECT_EQ(selectedRow(w->List1), -1);
}

TEST_F(IngredientList, AbsentFileIsCreatedEmpty) {
  NewIngredent *w = open();
  EXPECT_EQ(w->List1->count(), 0);
  ASSERT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(std::filesystem::file_size(file()), 0u);
}

// Ctrl+S with the focus in the box, Enter and the keypad's Enter each append the typed name with the flag N.
TEST_F(IngredientList, TypedNameIsAppendedByCtrlSOrEnter) {
  const struct {
    const char *how;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  } ways[] = {
      {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
      {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier},
  };
  write({stored("Salt")});
  NewIngredent *w = open();
  std::string expected = stored("Salt");
  QStringList expectedRows = {pad("Salt")};
  int n = 0;
  for (const auto &way : ways) {
    SCOPED_TRACE(way.how);
    const QString name = QStringLiteral("Spice %1").arg(++n);
    type(w, name);
    QTest::keyClick(w->T1, way.key, way.mods);
    settle();
    expected += stored(name.toStdString());
    expectedRows << name;
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(rows(w->List1), expectedRows);
    EXPECT_EQ(w->T1->text(), "");
    EXPECT_TRUE(w->T1->hasFocus());
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A blank name could be neither found nor told apart from another: Enter and Ctrl+S store nothing.
TEST_F(IngredientList, EmptyOrBlankNameAddsNothing) {
  write({stored("Salt")});
  NewIngredent *w = open();
  for (const char *blank : {"", " ", "    "}) {
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Return), Qt::CTRL | Qt::Key_S}) {
      SCOPED_TRACE(testing::Message() << '"' << blank << "\" " << QKeySequence(key).toString().toStdString());
      w->T1->clear();
      type(w, blank);
      QTest::keyClick(w->T1, key.key(), key.keyboardModifiers());
      settle();
      EXPECT_EQ(bytes(), stored("Salt"));
      EXPECT_EQ(rows(w->List1), QStringList({pad("Salt")}));
    }
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A name added to a list longer than the window comes into view at the list's end; what was selected stays.
TEST_F(IngredientList, ListScrollsToANameJustAdded) {
  std::string many;
  for (int i = 1; i <= 60; ++i) many += stored("Spice " + std::to_string(i));
  testsupport::writeBytes(file(), many);
  NewIngredent *w = open();
  ASSERT_EQ(w->List1->count(), 60);
  clickRow(w->List1, 1);
  const auto inView = [w](int row) {
    return w->List1->viewport()->rect().contains(w->List1->visualItemRect(w->List1->item(row)));
  };
  ASSERT_FALSE(inView(59)) << "the list is meant to be longer than the window";
  type(w, "Mace");
  QTest::keyClick(w->T1, Qt::Key_Return);
  settle();
  ASSERT_EQ(w->List1->count(), 61);
  EXPECT_TRUE(inView(60));
  EXPECT_EQ(selectedRow(w->List1), 1);
  EXPECT_TRUE(w->T1->hasFocus());
}

TEST_F(IngredientList, FirstNameInAnEmptyFileGivesOneRecord) {
  NewIngredent *w = open();
  type(w, "Mace");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(bytes(), std::string("Mace") + std::string(16, ' ') + "N ");
}

// The row shows the name as typed until the window is opened again; the file holds it cut to 20.
// The box takes what the name field holds, so the list shows the name as stored.
TEST_F(IngredientList, TypingStopsAtTheWidthOfTheName) {
  NewIngredent *w = open();
  type(w, "Extra virgin olive oil  ");  // 24 characters
  EXPECT_EQ(w->T1->text(), "Extra virgin olive o");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(bytes(), stored("Extra virgin olive o"));
  EXPECT_EQ(rows(w->List1), QStringList({"Extra virgin olive o"}));
  press(w->T1, QKeySequence(Qt::CTRL | Qt::Key_X));
  NewIngredent *again = open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(rows(again->List1), QStringList({"Extra virgin olive o"}));
}

// A name the file already holds, compared as it would be stored, is refused; the typed text stays.
TEST_F(IngredientList, NameAlreadyInTheFileIsRefused) {
  write({stored("Salt"), stored("Extra virgin olive o", "n"), stored("Ground pepper", "Y")});
  const std::string before = bytes();
  NewIngredent *w = open();
  const struct {
    QString typed;
    QString shown;  // the name as the message gives it
  } refused[] = {
      {"Salt", "Salt"},
      {"SALT   ", "SALT"},
      {"Extra virgin olive oil", "Extra virgin olive o"},
      {"ground PEPPER", "ground PEPPER"},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(qPrintable(c.typed));
    w->T1->clear();
    type(w, c.typed);
    dialogs.expectMessage(kAppTitle, "\"" + c.shown + "\" is already in the list of ingredients.");
    press(w->T1, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(w->List1->count(), 3);
    EXPECT_EQ(w->T1->text(), c.typed.left(20));  // the box takes 20 characters
  }
  // Leading blanks count, so this one is new.
  w->T1->clear();
  type(w, " Salt");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(bytes(), before + stored(" Salt"));
  EXPECT_EQ(rows(w->List1).last(), " Salt");
}

TEST_F(IngredientList, TextTheFileCannotHoldIsRefused) {
  write({stored("Salt")});
  NewIngredent *w = open();
  w->T1->setFocus();
  w->T1->insert("Chili 🌶");  // as pasted
  dialogs.expectMessage(kAppTitle,
                        "The character \"🌶\" (U+1F336) cannot be stored in the name of the ingredient.");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(bytes(), stored("Salt"));
  EXPECT_EQ(rows(w->List1), QStringList({pad("Salt")}));
  EXPECT_EQ(w->T1->text(), "Chili 🌶");

  // Letters of the code page are fine.
  w->T1->setText("Crème fraîche");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(rows(w->List1).last(), "Crème fraîche");
  EXPECT_EQ(bytes().substr(22, 13), std::string("Cr\xE8me fra\xEE") + "che");
}

// Deleting the first, a middle and the last row of five, and the only one, rebuilds the file without that
// record, byte for byte otherwise, and takes the same row off the list. An old scratch file is discarded
// first and none is left.
TEST_F(IngredientList, DeleteTakesTheSameRecordFromFileAndList) {
  const std::string a = stored("Anise"), b = stored("Basil", "Y"), c = stored(" Clove", "n"),
                    d = stored("Dill"), e = stored("Egg");
  const struct {
    std::initializer_list<std::string> before;
    int row;
    std::string after;
  } cases[] = {
      {{a, b, c, d, e}, 0, concat({b, c, d, e})},
      {{a, b, c, d, e}, 2, concat({a, b, d, e})},
      {{a, b, c, d, e}, 4, concat({a, b, c, d})},
      {{a}, 0, ""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.row);
    write(k.before);
    testsupport::writeBytes(scratch(), "left over from an interrupted deletion");
    NewIngredent *w = open();
    clickRow(w->List1, k.row);
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(bytes(), k.after);
    expectPaired(w);
    EXPECT_FALSE(std::filesystem::exists(scratch()));
    // No neighbour is left selected for a second delete to take.
    EXPECT_EQ(selectedRow(w->List1), -1);
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(bytes(), k.after);
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_X));
  }
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Appended rows pair with the appended records, so they can be deleted at once.
TEST_F(IngredientList, NameAppendedHereCanBeDeletedAgain) {
  write({stored("Anise"), stored("Basil")});
  NewIngredent *w = open();
  type(w, "Cumin");
  QTest::keyClick(w->T1, Qt::Key_Return);
  type(w, "Dill");
  QTest::keyClick(w->T1, Qt::Key_Return);
  clickRow(w->List1, 2);
  w->T1->setFocus();
  press(w->T1, QKeySequence(Qt::CTRL | Qt::Key_D));
  EXPECT_EQ(bytes(), concat({stored("Anise"), stored("Basil"), stored("Dill")}));
  EXPECT_EQ(rows(w->List1), QStringList({pad("Anise"), pad("Basil"), "Dill"}));
}

// The editor appends Saffron behind this window's back; the name typed here next lands one record further
// on than its row. The list is read again, so deleting Mace deletes Mace and not Saffron.
TEST_F(IngredientList, NameAppendedAfterTheEditorsIsListedAtItsRecord) {
  write({stored("Salt")});
  NewIngredent *w = open();
  addFromTheEditor("Saffron");
  EXPECT_EQ(rows(w->List1), QStringList({pad("Salt")}));  // not told, as designed
  activate(w);
  type(w, "Mace");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(rows(w->List1), QStringList({pad("Salt"), pad("Saffron"), pad("Mace")}));
  EXPECT_EQ(w->T1->text(), "");
  deleteRow(w, 2);
  EXPECT_EQ(bytes(), concat({stored("Salt"), stored("Saffron", "n")}));
  expectPaired(w);
  EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A list that no longer shows the file, row for row as stored, deletes nothing: it is read again, the user
// is told, and chooses again.
TEST_F(IngredientList, DeleteFromAListTheFileNoLongerMatchesDeletesNothing) {
  const struct {
    const char *name;
    std::function<void()> change;  // made after the list was read
  } cases[] = {
      {"the editor added one", [&] { addFromTheEditor("Saffron"); }},
      {"another program deleted one",
       [&] {
         write({stored("Anise"), stored("Clove")});
       }},
      {"another program renamed one",
       [&] {
         write({stored("Anise"), stored("Bay"), stored("Clove")});
       }},
      {"another program emptied it", [&] { write({}); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write({stored("Anise"), stored("Basil"), stored("Clove")});
    NewIngredent *w = open();
    c.change();
    const std::string changed = bytes();
    dialogs.expectMessage(kAppTitle, "The list of ingredients has changed; it has been read again.");
    deleteRow(w, 1);
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_EQ(bytes(), changed);
    expectPaired(w);
    EXPECT_EQ(selectedRow(w->List1), -1);
    EXPECT_FALSE(std::filesystem::exists(scratch()));
    if (w->List1->count() > 0) {  // the list read again deletes what it shows
      deleteRow(w, 0);
      EXPECT_EQ(bytes(), changed.substr(22));
      expectPaired(w);
    }
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_X));
    if (New1 *e = program->loaded<New1>()) {
      program->unload(e);
      settle();
    }
  }
}

// Rows compare with the records as they would be stored: cut and filled to 20, in the file's code page.
TEST_F(IngredientList, RowsTypedHereMatchTheirRecordsAsStored) {
  write({stored("Salt")});
  NewIngredent *w = open();
  type(w, "Extra virgin olive oil");
  QTest::keyClick(w->T1, Qt::Key_Return);
  w->T1->setText("Crème fraîche");  // as pasted
  QTest::keyClick(w->T1, Qt::Key_Return);
  deleteRow(w, 1);
  EXPECT_TRUE(dialogs.shown.isEmpty());
  EXPECT_EQ(bytes(), concat({stored("Salt"), stored("Cr\xE8me fra\xEE"
                                                    "che")}));
  EXPECT_EQ(rows(w->List1), QStringList({pad("Salt"), "Crème fraîche"}));
}

TEST_F(IngredientList, DeleteWithNoRowSelectedKeepsEverything) {
  write({stored("Anise"), stored("Basil")});
  NewIngredent *w = open();
  w->T1->setFocus();
  press(w->T1, QKeySequence(Qt::CTRL | Qt::Key_D));
  EXPECT_EQ(bytes(), concat({stored("Anise"), stored("Basil")}));
  EXPECT_EQ(w->List1->count(), 2);
  EXPECT_FALSE(std::filesystem::exists(scratch()));
}

// A failure anywhere in the rebuild is shown; the old file stays whole, the row stays, no scratch file is
// left.
TEST_F(IngredientList, FailedDeleteLeavesFileAndList) {
  const struct {
    testsupport::Op op;
    int error;
    const char *file;
  } cases[] = {
      {testsupport::Op::Write, ENOSPC, "C:\\SAFFREL\\temp.sfn\n"},
      {testsupport::Op::Sync, EIO, "C:\\SAFFREL\\temp.sfn\n"},
      {testsupport::Op::Rename, EACCES, "C:\\SAFFREL\\ingreds.sfn\n"},
  };
  write({stored("Anise"), stored("Basil"), stored("Clove")});
  const std::string before = bytes();
  NewIngredent *w = open();
  clickRow(w->List1, 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(c.op, 1, c.error);
    dialogs.expectMessageStartingWith(kAppTitle, c.file, platform::Dialogs::Icon::Stop);
    press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_TRUE(dialogs.shown.last().endsWith(std::strerror(c.error))) << dialogs.shown.last().toStdString();
    EXPECT_EQ(bytes(), before);
    EXPECT_FALSE(std::filesystem::exists(scratch()));
    EXPECT_EQ(rows(w->List1), QStringList({pad("Anise"), pad("Basil"), pad("Clove")}));
    EXPECT_EQ(selectedRow(w->List1), 1);
  }
  // Once the file system works again the same delete goes through.
  press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D));
  EXPECT_EQ(bytes(), concat({stored("Anise"), stored("Clove")}));
  expectPaired(w);
}

TEST_F(IngredientList, FailedAppendListsNothing) {
  write({stored("Anise")});
  NewIngredent *w = open();
  testsupport::FailingLayer layer;
  testsupport::LayerScope scope(layer);
  layer.failAt(testsupport::Op::Write, 1, ENOSPC);
  type(w, "Basil");
  dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\ingreds.sfn\n", platform::Dialogs::Icon::Stop);
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(bytes(), stored("Anise"));
  EXPECT_EQ(rows(w->List1), QStringList({pad("Anise")}));
  EXPECT_EQ(w->T1->text(), "Basil");
}

// A read that fails part-way leaves the rows read until then. A name added next is listed where its record
// is (the list is read again), and a delete before that deletes nothing: the last ingredient, which the
// short list's rows would have pointed past, is never the one taken.
TEST_F(IngredientList, ListReadOnlyInPartNeverDeletesTheWrongRecord) {
  const std::size_t n = storage::RecordFile::kBlockBytes / storage::IngredientRecord::kSize + 1;
  std::string all;
  for (std::size_t i = 1; i < n; ++i) all += stored("Spice " + std::to_string(i));
  all += stored("Saffron");
  testsupport::writeBytes(file(), all);
  const auto openReadingInPart = [&] {
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(testsupport::Op::Read, 2, EIO);
    dialogs.expectMessageStartingWith(kAppTitle, "C:\\SAFFREL\\ingreds.sfn\n", platform::Dialogs::Icon::Stop);
    NewIngredent *w = open();
    EXPECT_TRUE(dialogs.allAsked());
    EXPECT_GT(w->List1->count(), 0);
    EXPECT_LT(w->List1->count(), static_cast<int>(n));
    return w;
  };

  NewIngredent *w = openReadingInPart();
  type(w, "Mace");
  QTest::keyClick(w->T1, Qt::Key_Return);
  EXPECT_EQ(w->List1->count(), static_cast<int>(n + 1));
  EXPECT_EQ(rows(w->List1).last(), pad("Mace"));
  deleteRow(w, static_cast<int>(n));
  EXPECT_EQ(bytes(), all);
  press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_X));

  w = openReadingInPart();
  dialogs.expectMessage(kAppTitle, "The list of ingredients has changed; it has been read again.");
  deleteRow(w, w->List1->count() - 1);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(bytes(), all);
  EXPECT_EQ(w->List1->count(), static_cast<int>(n));
}

TEST_F(IngredientList, UnreadableFileIsReported) {
  writeWinIni("[SAFFREL]\nPath=D:\\NOWHERE\\\n");
  dialogs.expectMessageStartingWith(kAppTitle, "D:\\NOWHERE\\ingreds.sfn\n", platform::Dialogs::Icon::Stop);
  NewIngredent *w = open();
  EXPECT_TRUE(dialogs.allAsked());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->List1->count(), 0);
}

// Exit from the name box brings the main window to the front, as it was.
TEST_F(IngredientList, ExitShowsTheMainWindow) {
  NewIngredent *w = open();
  View *v = view();
  v->setWindowTitle("Apple Pie");
  type(w, "typed, not saved");
  press(w->T1, QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(program->loaded<NewIngredent>(), nullptr);
  EXPECT_EQ(view(), v);
  EXPECT_EQ(v->windowTitle(), "Apple Pie");
  EXPECT_TRUE(QTest::qWaitForWindowActive(v));
  EXPECT_EQ(std::filesystem::file_size(file()), 0u);
}

// With the main window closed meanwhile (the editor was opened), Exit brings back an empty one; closing by
// the title bar does not bring it back.
TEST_F(IngredientList, AfterTheMainWindowWasClosedExitOpensItAnewAndTitleBarCloseDoesNot) {
  NewIngredent *w = open();
  view()->setWindowTitle("Apple Pie");
  activate(view());
  press(view()->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
  ASSERT_EQ(view(), nullptr);
  ASSERT_NE(program->loaded<New1>(), nullptr);
  activate(w);
  press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_X));
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->windowTitle(), "");
  EXPECT_FALSE(view()->editing->isEnabled());

  NewIngredent *again = open();
  ASSERT_NE(again, nullptr);
  activate(view());
  press(view()->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
  ASSERT_EQ(view(), nullptr);
  again->close();
  settle();
  EXPECT_EQ(program->loaded<NewIngredent>(), nullptr);
  EXPECT_EQ(view(), nullptr);
  EXPECT_NE(program->loaded<New1>(), nullptr);
}
