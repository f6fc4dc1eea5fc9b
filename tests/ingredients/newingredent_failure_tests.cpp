// Every file operation of the ingredient list window's two writes fails in turn, once alone and once
// with every later one: the append of a typed name and the rebuild that deletes one.

#include <QTest>
#include <filesystem>

#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowfailures.h"
#include "tests/support/windowtest.h"

using testsupport::ingredient;

class IngredientListFailures : public WindowTest {
 protected:
  // Goes through the main window's Ctrl+I, as a user would. A missing window is recorded with
  // EXPECT, because ASSERT cannot be used in a function that returns a value; callers therefore
  // have to check for null themselves.
  NewIngredent *open() {
    View *v = startReady();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_I));
    NewIngredent *w = program->loaded<NewIngredent>();
    EXPECT_NE(w, nullptr);
    if (w) activate(w);
    return w;
  }
  std::filesystem::path file() const { return dataDir() / "ingreds.sfn"; }
  // Gives a record's raw bytes as a string, so the expected file can be built by joining records.
  static std::string bytesOf(const storage::IngredientRecord &r) {
    return std::string(r.bytes.begin(), r.bytes.end());
  }
};

TEST_F(IngredientListFailures, AppendOfATypedName) {
  testsupport::writeIngredients(file(), {ingredient("Salt"), ingredient("Pepper")});
  NewIngredent *w = open();
  ASSERT_NE(w, nullptr);
  // Taken before anything is typed, as the baseline for both outcomes: unchanged after a failure,
  // one row longer after success. The new row is expected as typed, without filling.
  const QStringList listed = rows(w->List1);
  failEachOperation(
      dialogs,
      {file(), testsupport::readBytes(file()) + bytesOf(ingredient("Saffron")),
       [&] {
         while (w->List1->count() > listed.size()) delete w->List1->takeItem(listed.size());
         // A successful append empties the box, so the name is put back before the next try.
         w->T1->setText("Saffron");
       },
       [&] {
         QTest::keyClick(w->T1, Qt::Key_Return);
         settle();
       },
       [&] { return w->T1->text() == "Saffron" && rows(w->List1) == listed; },
       [&] { return w->T1->text().isEmpty() && rows(w->List1) == listed + QStringList{"Saffron"}; }});
}

TEST_F(IngredientListFailures, DeleteByRebuilding) {
  // Three records, so that deleting the middle one shows that the neighbours on both sides
  // survive.
  testsupport::writeIngredients(file(), {ingredient("Salt"), ingredient("Pepper"), ingredient("Mace")});
  NewIngredent *w = open();
  ASSERT_NE(w, nullptr);
  const QStringList listed = rows(w->List1);
  failEachOperation(dialogs,
                    {file(), bytesOf(ingredient("Salt")) + bytesOf(ingredient("Mace")),
                     [&] {
                       // Puts back the row an earlier successful delete took away. The rows have
                       // to match the file's records again, or the delete would be refused.
                       w->List1->clear();
                       w->List1->addItems(listed);
                       // Row 1 is Pepper. The click comes after the refill because clearing the
                       // list also drops the selection, and Ctrl+D without a selected row deletes
                       // nothing.
                       clickRow(w->List1, 1);
                     },
                     [&] { press(w->List1, QKeySequence(Qt::CTRL | Qt::Key_D)); },
                     // A scratch file that could not be removed either is discarded by the next rebuild.
                     [&] { return rows(w->List1) == listed; },
                     [&] {
                       return rows(w->List1) == QStringList({listed[0], listed[2]}) &&
                              !std::filesystem::exists(dataDir() / "temp.sfn");
                     }});
}
