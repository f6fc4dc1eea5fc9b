// Book, Back up... and Export...: a save dialog names the file, the export is saffronel-cli export's, byte
// for byte, and its notes are shown in the window.
#include <QApplication>
#include <QTest>

#include "bookwindows/exportbook.h"
#include "storage/recipefile.h"
#include "tests/bookwindows/bookfixture.h"

namespace fs = std::filesystem;

class Export : public BookWindowTest {
 protected:
  template <class W>
  W *open(QAction *View::*item) {
    View *v = view() ? view() : startReady();
    activate(v);
    v->Text4->setFocus();
    (v->*item)->trigger();
    settle();
    W *w = program->loaded<W>();
    EXPECT_NE(w, nullptr);
    if (w) activate(w);
    return w;
  }
  // Chooses the row of the combo box by the keyboard, as a user does.
  static void choose(QComboBox *box, int row) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(box, Qt::Key_Down);
  }
  static void press(QPushButton *button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    settle();
  }
  fs::path out(const std::string &name) const { return fs::path(home.path().toStdString()) / name; }
};

// The backup is the command line's JSON export, byte for byte, and an import of it into an empty book
// gives the book back.
TEST_F(Export, BackUpWritesTheJsonBackupThatAnImportRestores) {
  startBook();
  BackUpBook *b = open<BackUpBook>(&View::backupbook);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), b->saveButton);
  EXPECT_FALSE(b->format->isVisible());
  const QString path = QString::fromStdString(out("backup.json").string());
  dialogs.expectSaveFile("Back Up the Recipe Book", path);
  press(b->saveButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(dialogs.suggested.value(0).endsWith("recipes-backup.json"));
  EXPECT_EQ(b->notes->toPlainText(),
            QStringLiteral("4 recipes written to %1.\nNothing to note: an import gives "
                           "every recipe back as it is.\n")
                .arg(path)
                .trimmed());
  EXPECT_EQ(testsupport::readBytes(out("backup.json")), cli({"export", "--format", "json"}).first);

  const fs::path restored = out("restored");
  fs::create_directories(restored);
  cli({"--data", restored.string(), "import", out("backup.json").string()});
  EXPECT_EQ(testsupport::readBytes(restored / "recipe.sfn"), sfnBytes());
  EXPECT_EQ(cli({"--data", restored.string(), "export", "--format", "json"}).first,
            testsupport::readBytes(out("backup.json")));
}

// MealMaster in the chosen encoding and schema.org JSON are the command line's exports; what an import
// would not give back as stored is noted in the window, as on the command line.
TEST_F(Export, ExportWritesEachFormatAsTheCommandLineAndShowsItsNotes) {
  startBook();
  appendWhole(dish("Crème brûlée", "Dessert", {{"a pinch", "Salt"}, {"4", "Eggs"}}, "Bake in a water bath."));
  ExportRecipes *x = open<ExportRecipes>(&View::exportbook);
  ASSERT_NE(x, nullptr);
  const struct {
    int format, encoding;
    const char *file;
    std::vector<std::string> args;
    int status;  // the command line's; 1 when it notes something
  } cases[] = {
      {0, 1, "recipes-utf8.mmf", {"export", "--format", "mealmaster", "--encoding", "utf-8"}, 1},
      {0, 2, "recipes-437.mmf", {"export", "--format", "mealmaster", "--encoding", "cp437"}, 1},
      {2, 0, "recipes.json", {"export", "--format", "schema"}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    choose(x->format, c.format);
    EXPECT_EQ(x->encoding->isEnabled(), c.format == 0);
    if (c.format == 0) choose(x->encoding, c.encoding);
    const QString path = QString::fromStdString(out(c.file).string());
    dialogs.expectSaveFile("Export Recipes", path);
    press(x->saveButton);
    EXPECT_TRUE(dialogs.allAsked());
    const auto [bytes, said] = cli(c.args, c.status);
    EXPECT_EQ(testsupport::readBytes(out(c.file)), bytes);
    QStringList lines = x->notes->toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("5 recipes written to %1.").arg(path));
    EXPECT_EQ(lines[1], c.status ? "Notes:" : "Nothing to note: an import gives every recipe back as it is.");
    QStringList cliNotes;  // the command line's, without its name in front
    for (const QString &n : QString::fromStdString(said).split(u'\n', Qt::SkipEmptyParts))
      cliNotes << n.mid(QStringLiteral("saffronel-cli: ").size());
    EXPECT_EQ(lines.mid(2), cliNotes);
  }
}

TEST_F(Export, TheCookbookSiteIsWrittenIntoTheFolderNamed) {
  startBook();
  ExportRecipes *x = open<ExportRecipes>(&View::exportbook);
  ASSERT_NE(x, nullptr);
  choose(x->format, 1);
  dialogs.expectSaveFile("Export Recipes", QString::fromStdString(out("cookbook").string()));
  press(x->saveButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(fs::is_regular_file(out("cookbook") / "index.html"));
  EXPECT_TRUE(x->notes->toPlainText().startsWith("4 recipes written to "));
  // A folder that is no site is refused, and left as it was.
  fs::create_directories(out("photos"));
  dialogs.expectSaveFile("Export Recipes", QString::fromStdString(out("photos").string()));
  dialogs.expectMessageStartingWith(platform::kAppTitle,
                                    QString::fromStdString(out("photos").string()) + "\n",
                                    platform::Dialogs::Icon::Stop);
  press(x->saveButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(fs::is_empty(out("photos")));
}

// A data file is never written over, Cancel writes nothing, Esc closes the window and F1 opens its topic.
TEST_F(Export, ADataFileIsRefusedCancelWritesNothingEscClosesF1Helps) {
  startBook();
  const std::string sfn = sfnBytes();
  BackUpBook *b = open<BackUpBook>(&View::backupbook);
  ASSERT_NE(b, nullptr);
  const QString over = QString::fromStdString((dataDir() / "RECIPE.SFN").string());
  dialogs.expectSaveFile("Back Up the Recipe Book", over);
  dialogs.expectMessage(platform::kAppTitle,
                        over + "\nthe backup names the data file recipe.sfn; nothing was written",
                        platform::Dialogs::Icon::Stop);
  press(b->saveButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(b->notes->toPlainText(), "");

  dialogs.expectSaveFile("Back Up the Recipe Book", "");
  press(b->saveButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(b->notes->toPlainText(), "");

  QTest::keyClick(b->saveButton, Qt::Key_F1);
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "BACKUPBOOK");
  QTest::keyClick(b->saveButton, Qt::Key_Escape);
  settle();
  EXPECT_EQ(program->loaded<BackUpBook>(), nullptr);

  ExportRecipes *x = open<ExportRecipes>(&View::exportbook);
  ASSERT_NE(x, nullptr);
  QTest::keyClick(x->format, Qt::Key_F1);
  ASSERT_EQ(help.requests.size(), 2u);
  EXPECT_EQ(help.requests[1].keyword, "EXPORTRECIPES");
}
