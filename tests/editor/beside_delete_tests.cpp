// The windows open on a book while the command-line tool deletes recipes from it: the finder and Edit
// current recipe find the book as it is now, and Save as edited writes a recipe that moved where it is now
// and never writes over one that went.

#include <QTest>
#include <sstream>

#include "book/recipebook.h"
#include "cli/cli.h"
#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "mainwin/view.h"
#include "platform/fieldlimit.h"
#include "storage/recipefile.h"
#include "tests/support/env.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

namespace {

const QString kTitle = QStringLiteral("Quillmere Software");
const QString kChanged = QStringLiteral(
    "This recipe was changed by another program after you opened it. Open it again to see the change.");
const QString kDeleted = QStringLiteral(
    "This recipe was deleted by another program after you opened it. Save it as a new recipe?");

exchange::Recipe dish(const std::string &name, const std::string &type, bool whole) {
  exchange::Recipe r;
  r.name = name;
  r.type = type;
  r.lines = {{"2 cups", "Flour"}, {"1", name.substr(0, 5)}};
  // Longer than the record's 400 characters: the recipe has a row in recipe.db.
  r.preparation = whole ? "Start " + name + ". " + std::string(600, 'w') + " End." : "Cook " + name + ".";
  return r;
}

// The book: records 3, 5 and 6 have whole-recipe rows.
const exchange::Recipe kBook[] = {
    dish("Barley soup", "Soup", false), dish("Leek soup", "Soup", false),   dish("Sponge cake", "Cake", true),
    dish("Fruit cake", "Cake", false),  dish("Harvest stew", "Main", true), dish("Pot roast", "Main", true),
};

QStringList trimmedRows(const QListWidget *list) {
  QStringList out;
  for (const QString &r : rows(list)) out << platform::withoutTrailingBlanks(r);
  return out;
}

}  // namespace

class BesideDelete : public WindowTest {
 protected:
  // A fresh book of kBook.
  void startBook() {
    std::filesystem::remove(recipeFile().host);
    std::filesystem::remove(dataDir() / "recipe.db");
    for (const exchange::Recipe &r : kBook) appendWhole(r);
    for (std::uint32_t n : {3, 5, 6}) ASSERT_FALSE(book::read(recipeFile(), n).whole.empty()) << n;
  }
  // saffronel-cli delete ARGS... --yes, run while the windows are open.
  void deleteRecipes(std::vector<std::string> args) {
    args.insert(args.begin(), {"saffronel-cli", "delete"});
    args.push_back("--yes");
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    ASSERT_EQ(cli::run(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
  }
  // The editor on the shown recipe: Edit current recipe, by its shortcut from the preparation text.
  New1 *editShown() {
    View *v = view();
    EXPECT_NE(v, nullptr);
    if (!v) return nullptr;
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
    New1 *e = program->loaded<New1>();
    EXPECT_NE(e, nullptr);
    if (e) activate(e);
    return e;
  }
  // Types at the end of the preparation.
  static void typeAtEnd(New1 *e, const QString &text) {
    e->Text4->setFocus();
    e->Text4->moveCursor(QTextCursor::End);
    QTest::keyClicks(e->Text4, text);
  }
  std::string sfnBytes() const { return testsupport::readBytes(recipeFile().host); }
  std::string dbBytes() const { return testsupport::readBytes(dataDir() / "recipe.db"); }

  // The command line finds the book where the windows do.
  const testsupport::EnvVar homeVar{"SAFFRONEL_HOME", home.path().toStdString()};
};

// The finder opened after a delete lists the types and names the book has now, and the recipe chosen is
// the one shown, also one whose record moved up with its row.
TEST_F(BesideDelete, FinderListsTheBookAsItIsNow) {
  const struct {
    const char *what;
    std::vector<std::string> args;
    QStringList types;
    QStringList soups;  // names of type Soup
  } cases[] = {
      {"record 2", {"--record", "2"}, {"Soup", "Cake", "Main"}, {"Barley soup"}},
      {"both soups by name", {"Barley soup", "Leek soup"}, {"Cake", "Main"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    startBook();
    View *v = view() ? view() : startReady();
    ASSERT_NE(v, nullptr);
    deleteRecipes(c.args);

    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
    FindRecipe *f = program->loaded<FindRecipe>();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(trimmedRows(f->combo1), c.types);
    if (!c.soups.isEmpty()) {
      doubleClickRow(f->combo1, 0);
      EXPECT_EQ(trimmedRows(f->namelist), c.soups);
    }
    doubleClickRow(f->combo1, static_cast<int>(c.types.indexOf("Main")));
    ASSERT_EQ(trimmedRows(f->namelist), QStringList({"Harvest stew", "Pot roast"}));
    clickRow(f->namelist, 1);
    QTest::mouseClick(f->OKButton, Qt::LeftButton);
    settle();
    v = view();
    ASSERT_NE(v, nullptr);
    activate(v);
    EXPECT_EQ(v->windowTitle(), "Pot roast");
    EXPECT_EQ(v->Text4->toPlainText().toStdString(), kBook[5].preparation);
    EXPECT_EQ(trimmedRows(v->List2), QStringList({"Flour", "Pot r"}));
  }
}

// The main window shows a recipe with a row; an earlier record is deleted; Edit current recipe finds it at
// its new number, loads it whole, and Save as edited writes it there, every other recipe untouched.
TEST_F(BesideDelete, EditCurrentRecipeFindsTheRecipeAtItsNewPlace) {
  startBook();
  ASSERT_NE(findAndShow("Main", "Harvest stew"), nullptr);
  std::vector<book::Loaded> before;
  for (std::uint32_t n = 1; n <= 6; ++n) before.push_back(book::read(recipeFile(), n));
  deleteRecipes({"--record", "2"});

  New1 *e = editShown();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Text6->text(), "4");
  EXPECT_EQ(e->Text1->text(), "Harvest stew");
  EXPECT_EQ(e->Text4->toPlainText().toStdString(), kBook[4].preparation);
  typeAtEnd(e, " Serve hot.");
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
  EXPECT_EQ(e->Text4->toPlainText(), "");  // saved and cleared

  ASSERT_EQ(storage::recipeCount(recipeFile()), 5u);
  exchange::Recipe edited = kBook[4];
  edited.preparation += " Serve hot.";
  EXPECT_EQ(jsonOf(readWhole(4)), jsonOf(edited));
  // Records 1, 3, 4 and 6 of before are now 1, 2, 3 and 5, each with its row.
  const std::pair<std::uint32_t, std::size_t> others[] = {{1, 0}, {2, 2}, {3, 3}, {5, 5}};
  for (const auto &[now, was] : others) {
    SCOPED_TRACE(now);
    const book::Loaded back = book::read(recipeFile(), now);
    const book::Loaded &old = before[was];
    EXPECT_EQ(back.record.bytes, old.record.bytes);
    EXPECT_EQ(back.whole, old.whole);
    EXPECT_EQ(jsonOf(back.recipe), jsonOf(kBook[was]));
  }
  EXPECT_TRUE(book::check(recipeFile()).empty());
}

// The editor holds a recipe loaded before the delete. When an earlier record went, the held one moved up
// (the last one even past the end of the file) with its row: Save as edited writes it at its new number
// without asking, every other recipe as it was. When the held one itself went, the user is asked whether
// to save it as a new recipe: No writes nothing and keeps what was typed, Yes appends it.
TEST_F(BesideDelete, SaveAsEditedAfterADeleteSavesAMovedRecipeWhereItIsAndOffersAGoneOneAsNew) {
  const struct {
    const char *what;
    std::size_t held;  // index in kBook
    std::vector<std::string> args;
    bool heldGone;
  } cases[] = {
      {"an earlier record; the held one moved up", 4, {"--record", "2"}, false},
      {"an earlier record; the held last one is past the end", 5, {"--record", "2"}, false},
      {"an earlier record; the held one has no row", 3, {"--record", "1"}, false},
      {"the held one", 4, {"Harvest stew"}, true},
      {"the held one, the last", 5, {"--record", "6"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    startBook();
    const QString name = QString::fromStdString(kBook[c.held].name);
    ASSERT_NE(findAndShow(QString::fromStdString(kBook[c.held].type), name), nullptr);
    New1 *e = editShown();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Text6->text(), QString::number(c.held + 1));
    typeAtEnd(e, " Rest it.");
    e->Text3->setFocus();
    QTest::keyClicks(e->Text3, "200 C");
    deleteRecipes(c.args);
    std::vector<book::Loaded> after;
    for (std::uint32_t n = 1; n <= storage::recipeCount(recipeFile()); ++n)
      after.push_back(book::read(recipeFile(), n));
    exchange::Recipe typed = kBook[c.held];
    typed.preparation += " Rest it.";
    typed.ovenTemp = "200 C";

    if (!c.heldGone) {
      press(e->Text3, QKeySequence(Qt::CTRL | Qt::Key_E));
      EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
      EXPECT_EQ(e->Text4->toPlainText(), "");  // saved and cleared
      ASSERT_EQ(storage::recipeCount(recipeFile()), after.size());
      const std::uint32_t now = static_cast<std::uint32_t>(c.held);  // one up
      EXPECT_EQ(e->Text6->text(), QString::number(now));
      for (std::uint32_t n = 1; n <= after.size(); ++n) {
        SCOPED_TRACE(n);
        if (n == now) {
          EXPECT_EQ(jsonOf(readWhole(n)), jsonOf(typed));
        } else {
          EXPECT_EQ(book::read(recipeFile(), n).record.bytes, after[n - 1].record.bytes);
          EXPECT_EQ(book::read(recipeFile(), n).whole, after[n - 1].whole);
        }
      }
      EXPECT_TRUE(book::check(recipeFile()).empty());
    } else {
      const std::string sfn = sfnBytes(), db = dbBytes();
      dialogs.expectQuestion(kTitle, kDeleted, false);
      press(e->Text3, QKeySequence(Qt::CTRL | Qt::Key_E));
      EXPECT_TRUE(dialogs.allAsked());
      EXPECT_EQ(sfnBytes(), sfn);
      EXPECT_EQ(dbBytes(), db);
      EXPECT_EQ(e->Text1->text(), name);
      EXPECT_EQ(e->Text3->text(), "200 C");
      EXPECT_EQ(e->Text4->toPlainText().toStdString(), typed.preparation);
      EXPECT_TRUE(e->saveedited->isVisible());

      dialogs.expectQuestion(kTitle, kDeleted, true);
      press(e->Text3, QKeySequence(Qt::CTRL | Qt::Key_E));
      EXPECT_TRUE(dialogs.allAsked());
      EXPECT_EQ(e->Text4->toPlainText(), "");
      ASSERT_EQ(storage::recipeCount(recipeFile()), 6u);
      EXPECT_EQ(jsonOf(readWhole(6)), jsonOf(typed));
    }
    press(e->Text1, QKeySequence(Qt::CTRL | Qt::Key_X));
    dialogs.shown.clear();
  }
}

// Where several records hold the bytes the recipe was loaded with (a copy another program made), it
// cannot be told which is the recipe: Save as edited is refused as for a recipe changed meanwhile.
TEST_F(BesideDelete, SaveAsEditedWithTheLoadedBytesInTwoRecordsIsRefused) {
  startBook();
  ASSERT_NE(findAndShow("Cake", "Fruit cake"), nullptr);
  New1 *e = editShown();
  ASSERT_NE(e, nullptr);
  typeAtEnd(e, " Rest it.");
  deleteRecipes({"--record", "1"});
  storage::appendRecipe(recipeFile(), book::read(recipeFile(), 3).record);
  const std::string sfn = sfnBytes(), db = dbBytes();
  dialogs.expectMessage(kTitle, kChanged);
  press(e->Text4, QKeySequence(Qt::CTRL | Qt::Key_E));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(dbBytes(), db);
  EXPECT_TRUE(e->Text4->toPlainText().endsWith(" Rest it."));
}

// The finder lists a recipe that the command line then deletes, with one before it: OK on it says so and
// lists the book as it is now, showing no other recipe.
TEST_F(BesideDelete, FinderOkOnARecipeDeletedMeanwhileSaysSoAndListsTheBookAgain) {
  startBook();
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_F));
  FindRecipe *f = program->loaded<FindRecipe>();
  ASSERT_NE(f, nullptr);
  doubleClickRow(f->combo1, 2);
  ASSERT_EQ(trimmedRows(f->namelist), QStringList({"Harvest stew", "Pot roast"}));
  clickRow(f->namelist, 0);
  deleteRecipes({"Harvest stew", "Barley soup"});
  dialogs.expectMessage(platform::kAppTitle, "This recipe is no longer in the recipe file.");
  f->namelist->setFocus();
  QTest::keyClick(f->namelist, Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(program->loaded<FindRecipe>(), f);
  EXPECT_EQ(view(), nullptr);
  EXPECT_EQ(trimmedRows(f->combo1), QStringList({"Soup", "Cake", "Main"}));
  EXPECT_EQ(trimmedRows(f->combo1).value(f->combo1->currentRow()), "Main");
  EXPECT_EQ(trimmedRows(f->namelist), QStringList({"Pot roast"}));
}
