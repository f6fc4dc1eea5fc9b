// Every file operation of each editor write fails in turn, once alone and once with every later one.
// Each failure must be shown, leave the file exactly as it was or exactly as the write makes it, and
// keep what the user typed.

#include <QTest>

#include "editor/new1.h"
#include "mainwin/view.h"
#include "storage/recipefile.h"
#include "storage/recordfile.h"
#include "tests/support/failingvfs.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowfailures.h"
#include "tests/support/windowtest.h"

using Field = storage::RecipeRecord::Field;

namespace {

// The record byte for byte, so that a test can splice it into bytes read from the disk and get the
// exact file a successful write must give, padding included.
std::string bytesOf(const storage::RecipeRecord &r) {
  return std::string(r.bytes.begin(), r.bytes.end());
}
std::string bytesOf(const storage::IngredientRecord &r) {
  return std::string(r.bytes.begin(), r.bytes.end());
}

}  // namespace

// A test gives failEachOperation the expected file bytes and four steps: fill the editor, press
// the key that writes, check that what was typed is still there, and check that the editor is as a
// successful write leaves it.
class EditorFailures : public WindowTest {
 protected:
  // Done in the constructor, so the VFS is in place before a test's body writes a book or opens a
  // window.
  EditorFailures() { testsupport::installFailingVfs(); }
  // With a name the editor opens on that stored recipe through Ctrl+E, without one it opens empty
  // through Ctrl+N. The result can be null, so callers assert it before use.
  New1 *open(const QString &shownRecipe = {}) {
    View *v = startReady();
    if (!shownRecipe.isEmpty()) {
      exchange::Recipe shown;  // as if the finder had shown a recipe of that name
      shown.name = shownRecipe.toStdString();
      v->showRecipe(shown);
      // A disabled action ignores its shortcut, so Edit current recipe is enabled before Ctrl+E is
      // pressed.
      v->editing->setEnabled(true);
      press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
    } else {
      press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_N));
    }
    New1 *e = program->loaded<New1>();
    EXPECT_NE(e, nullptr);
    if (e) activate(e);
    return e;
  }
};

TEST_F(EditorFailures, SaveAsNew) {
  writeRecipes({recipe("Stew", "Main"), recipe("Pie", "Cake")});
  New1 *e = open();
  ASSERT_NE(e, nullptr);
  const auto file = storage::resolveNoCase(dataDir() / "RECIPE.SFN");
  storage::RecipeRecord saved = recipe("Leek soup", "Soup", {{"2", "Leeks"}});
  // The test types no date, so the record gets the empty mask as its date.
  saved.set(Field::Date, "__/__/__");
  failEachOperation(dialogs, {file, testsupport::readBytes(file) + bytesOf(saved),
                              [&] {
                                e->Text1->setText("Leek soup");
                                e->combo2->setEditText("Soup");
                                // This step runs again before every attempt. Setting a text
                                // replaces it, but addLine appends, and a failed save leaves the
                                // line in place: without the test a second attempt would hold two
                                // lines and the check for one would fail.
                                if (e->List1->count() == 0) e->addLine("2", "Leeks");
                              },
                              [&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S)); },
                              [&] { return e->Text1->text() == "Leek soup" && e->List2->count() == 1; },
                              [&] { return e->Text1->text().isEmpty() && e->List2->count() == 0; }});
}

TEST_F(EditorFailures, SaveAsEdited) {
  writeRecipes({recipe("Stew", "Main"), recipe("Pie", "Cake"), recipe("Soup", "Soup")});
  New1 *e = open("Pie");
  ASSERT_NE(e, nullptr);
  const auto file = storage::resolveNoCase(dataDir() / "RECIPE.SFN");
  storage::RecipeRecord changed = recipe("Pie", "Tart");
  changed.set(Field::Date, "01/01/93");
  std::string after = testsupport::readBytes(file);
  // Records are 1155 bytes and numbered from 1, so Pie, record 2, starts at (2 - 1) * 1155 = 1155.
  // Replacing as many bytes as are put in keeps the file at 3465 bytes, with Stew and Soup
  // untouched.
  after.replace(1155, 1155, bytesOf(changed));
  failEachOperation(dialogs, {file, after,
                              [&] {
                                // Loaded again: a run that wrote made its record the one compared.
                                e->ClearEditor();
                                e->editRecipe(book::read(recipeFile(), 2));
                                e->Text1->setText("Pie");
                                // The mask is set before the text, which is given with its slashes
                                // as the mask lays them out.
                                e->MaskedEdit5->setMask("##/##/##");
                                e->MaskedEdit5->setMaskedText("01/01/93");
                                e->combo2->setEditText("Tart");
                              },
                              [&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E)); },
                              [&] { return e->combo2->currentText() == "Tart"; },
                              [&] { return e->combo2->currentText().isEmpty(); }});
}

TEST_F(EditorFailures, NewIngredientFromTheIngredientBox) {
  New1 *e = open();
  ASSERT_NE(e, nullptr);
  // The question comes up in every attempt that gets as far as asking, so one standing answer
  // serves instead of a counted expectation.
  dialogs.answerAlways("new ingredent", "yes");
  const auto file = dataDir() / "ingreds.sfn";
  testsupport::writeIngredients(file, {testsupport::ingredient("Salt")});
  // An ingredient record is a name of 20 bytes and a flag of 2, so the file grows from 22 bytes to
  // 44. The added record has the flag "n", where the one for Salt has "N".
  failEachOperation(
      dialogs, {file, testsupport::readBytes(file) + bytesOf(testsupport::ingredient("Saffron", "n")),
                [&] {
                  e->Text17->setText("a pinch");
                  e->Text18->setText("Saffron");
                  // A run that succeeded has added its line, so both lists are emptied for the
                  // checks of no line or exactly one.
                  e->List2->clear();
                  e->List1->clear();
                },
                [&] {
                  QTest::keyClick(e->Text18, Qt::Key_Return);
                  settle();
                },
                [&] {
                  // The line may be added only once the ingredient is stored, so after a failure
                  // the boxes keep their text and the list stays empty.
                  return e->Text18->text() == "Saffron" && e->Text17->text() == "a pinch" &&
                         e->List2->count() == 0;
                },
                [&] { return e->Text18->text().isEmpty() && rows(e->List2) == QStringList({"Saffron"}); }});
}

// The saves that need a row of recipe.db, its operations counted and failed with the record file's: a
// new recipe, an edit beyond the record (the record's bytes stay, the row changes) and an edit of both.
class EditorStoreFailures : public EditorFailures {
 protected:
  // Too big for a record in two ways: 700 characters of preparation against 400, and 25 lines
  // against 21. Either one makes a row in recipe.db necessary.
  static exchange::Recipe stew(const std::string &type = "Main") {
    exchange::Recipe r;
    r.name = "Stew";
    r.type = type;
    r.date = "01/01/93";
    r.preparation = std::string(700, 's');
    for (int i = 1; i <= 25; ++i) r.lines.push_back({std::to_string(i), "Vegetable " + std::to_string(i)});
    return r;
  }
  // The record and recipe a save should produce, worked out without the editor; the notes are not
  // checked.
  static book::Entry prepared(const exchange::Recipe &r) {
    std::vector<std::string> notes;
    return book::prepare(r, notes);
  }
  // The recipe n as it reads back, as JSON; empty when there is none.
  std::function<std::string()> readBack(std::uint32_t n) {
    // Called after the write, not here, so it reads the book as it then is. The count is looked at
    // first: with one recipe stored, readBack(2) gives an empty string and reads no record 2.
    return
        [this, n] { return storage::recipeCount(recipeFile()) < n ? std::string() : jsonOf(readWhole(n)); };
  }
};

TEST_F(EditorStoreFailures, SaveAsNew) {
  appendWhole(stew());
  New1 *e = open();
  ASSERT_NE(e, nullptr);
  exchange::Recipe added;
  added.name = "Broth";
  added.type = "Soup";
  added.date = "__/__/__";
  added.preparation = std::string(600, 'b');
  added.lines = {{"2", "Bones"}};
  const book::Entry entry = prepared(added);
  // Without a row the save would not exercise recipe.db, and the test could pass without testing
  // it.
  ASSERT_TRUE(entry.needsRow());
  const auto file = recipeFile().host;
  // The file's bytes cannot show whether the row was written, so recipe 2 is also read back whole
  // and compared as JSON.
  failEachOperation(dialogs, {file, testsupport::readBytes(file) + bytesOf(entry.record),
                              [&] {
                                e->Text1->setText("Broth");
                                e->combo2->setEditText("Soup");
                                e->Text4->setPlainText(QString::fromStdString(added.preparation));
                                if (e->List1->count() == 0) e->addLine("2", "Bones");
                              },
                              [&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_S)); },
                              [&] { return e->Text1->text() == "Broth" && e->List2->count() == 1; },
                              [&] { return e->Text1->text().isEmpty() && e->List2->count() == 0; },
                              readBack(2), jsonOf(entry.recipe)});
}

TEST_F(EditorStoreFailures, SaveAsEdited) {
  const struct {
    const char *what;
    std::string type;            // typed over the type
    // " Serve." lands after 700 characters, past the 400 the record holds, so in the first case
    // the row alone changes.
    std::string preparationEnd;  // typed at the end of the preparation
  } cases[] = {{"beyond the record", "Main", " Serve."}, {"in the record too", "Supper", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Both files go together, so that no row of the previous case is left beside the new book's
    // single record.
    std::filesystem::remove(recipeFile().host);
    std::filesystem::remove(dataDir() / "recipe.db");
    appendWhole(stew());
    New1 *e = open("Stew");
    ASSERT_NE(e, nullptr);
    exchange::Recipe changed = stew(c.type);
    changed.preparation += c.preparationEnd;
    const book::Entry entry = prepared(changed);
    const auto file = recipeFile().host;
    // The book holds one recipe, so the expected file is that one record. The 25 lines checked
    // after a failure are more than a record holds, which shows that the editor kept the whole
    // recipe.
    failEachOperation(
        dialogs, {file, bytesOf(entry.record),
                  [&] {
                    // Loaded again: a run that wrote made its recipe the one compared.
                    e->ClearEditor();
                    e->editRecipe(book::read(recipeFile(), 1));
                    e->combo2->setEditText(QString::fromStdString(c.type));
                    // insertPlainText inserts at the cursor, so it is moved to the end first; the
                    // second case inserts nothing.
                    e->Text4->moveCursor(QTextCursor::End);
                    e->Text4->insertPlainText(QString::fromStdString(c.preparationEnd));
                  },
                  [&] { press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_E)); },
                  [&] { return e->combo2->currentText().toStdString() == c.type && e->List2->count() == 25; },
                  [&] { return e->combo2->currentText().isEmpty(); }, readBack(1), jsonOf(entry.recipe)});
    // Exit closes this editor, so the next case opens its own on a fresh book.
    press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));
  }
}
