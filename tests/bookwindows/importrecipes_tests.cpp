// Book, Import recipes...: the files or the folder chosen in the open dialog are imported as
// saffronel-cli import imports them, on a thread of its own behind a progress dialog whose Cancel leaves
// the book as it was; the window then shows the log and can take the import out again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <future>
#include <thread>

#include "bookwindows/importrecipes.h"
#include "storage/recipefile.h"
#include "tests/bookwindows/bookfixture.h"

namespace fs = std::filesystem;
using Open = platform::Dialogs::Open;

namespace {

std::string mealMaster(const std::string &title, const std::string &category, const std::string &ingredient,
                       const std::string &method) {
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: " + title +
         "\r\n Categories: " + category + "\r\n      Yield: 4 servings\r\n\r\n      2 c  " + ingredient +
         "\r\n      1 l  Stock\r\n\r\n  " + method + "\r\n\r\nMMMMM\r\n\r\n";
}

// A saved page that describes one recipe in schema.org JSON-LD.
std::string page(const std::string &name) {
  return "<html><head><script type=\"application/ld+json\">{\"@context\": \"https://schema.org\", "
         "\"@type\": \"Recipe\", \"name\": \"" +
         name +
         "\", \"recipeCategory\": \"Drink\", \"recipeIngredient\": [\"1 cup water\", \"1 bag tea\"], "
         "\"recipeInstructions\": \"Steep for three minutes.\"}</script></head><body></body></html>";
}

}  // namespace

class Import : public BookWindowTest {
 protected:
  ImportRecipes *open() {
    View *v = view() ? view() : startReady();
    activate(v);
    v->Text4->setFocus();
    v->importbook->trigger();
    settle();
    ImportRecipes *w = program->loaded<ImportRecipes>();
    EXPECT_NE(w, nullptr);
    if (w) activate(w);
    return w;
  }
  static void press(QPushButton *button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    settle();
  }
  fs::path file(const std::string &name, const std::string &bytes) const {
    const fs::path p = fs::path(home.path().toStdString()) / name;
    fs::create_directories(p.parent_path());
    testsupport::writeBytes(p, bytes);
    return p;
  }
  static QString qstr(const fs::path &p) { return QString::fromStdString(p.string()); }
  // The log lines the window shows after its own summary.
  static QStringList logOf(const ImportRecipes *w) {
    const QStringList all = w->log->toPlainText().split(u'\n');
    const qsizetype at = all.indexOf(QStringLiteral("The log:"));
    return at < 0 ? QStringList() : all.mid(at + 1);
  }
  // A copy of the book as it is now, beside it, for the command line to import into.
  fs::path twin() const {
    const fs::path to = fs::path(home.path().toStdString()) / "twin";
    fs::create_directories(to);
    for (const char *name : {"recipe.sfn", "recipe.db", "ingreds.sfn"})
      if (fs::exists(dataDir() / name)) fs::copy_file(dataDir() / name, to / name);
    return to;
  }
  // The command line's import of the same inputs into the twin: its log lines, as the window shows them.
  QStringList cliLog(const fs::path &twinDir, std::vector<std::string> args, int status) {
    args.insert(args.begin(), {"--data", twinDir.string(), "import"});
    const std::string err = cli(args, status).second;
    QStringList lines = QString::fromStdString(err).split(u'\n');
    if (lines.endsWith(QString())) lines.removeLast();
    return lines;
  }
  std::string backup(const fs::path &dir = {}) {
    if (dir.empty()) return cli({"export", "--format", "json"}).first;
    return cli({"--data", dir.string(), "export", "--format", "json"}).first;
  }
};

// An archive chosen in the file dialog: the recipes go in as the command line puts them there (the same
// rule for recipes already there and for titles taken, the same records, the same log), and the window says
// which records they took.
TEST_F(Import, AnArchiveChosenInTheFileDialogIsImportedAsTheCommandLineImportsIt) {
  startBook();
  const std::string barley = mealMaster("Barley soup", "Soup", "Barley", "Simmer the barley.");
  const fs::path archive =
      file("soups.mmf", barley + mealMaster("Leek soup", "Soup", "Leeks", "Another one.") + barley +
                            mealMaster("Onion soup", "Soup", "Onions", "Brown them."));
  const fs::path other = twin();
  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), w->filesButton);
  EXPECT_FALSE(w->takeOutButton->isEnabled());
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(archive)});
  press(w->filesButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(dialogs.filters.value(0).contains("*.mmf")) << dialogs.filters.value(0).toStdString();
  EXPECT_TRUE(dialogs.filters.value(0).contains("*.html"));
  EXPECT_TRUE(dialogs.filters.value(0).contains("*.json"));

  EXPECT_TRUE(w->log->toPlainText().startsWith("3 recipes added to the book as records 5 to 7.\n"))
      << w->log->toPlainText().toStdString();
  QStringList log = logOf(w);
  EXPECT_EQ(log.join("\n"), cliLog(other, {archive.string()}, 1).join("\n"));
  EXPECT_TRUE(log.contains(QString::fromStdString(archive.string() + ": imported 3, skipped 1, cut 0")))
      << log.join('\n').toStdString();
  EXPECT_EQ(log.last(), "appended records 5-7");
  EXPECT_EQ(sfnBytes(), testsupport::readBytes(other / "recipe.sfn"));
  EXPECT_EQ(backup(), backup(other));
  EXPECT_EQ(names().join(", "), QStringList({"Leek soup", "Apple pie", "Shepherd's pie", "Flatbread",
                                             "Barley soup", "Leek soup (2)", "Onion soup"})
                                    .join(", "));
  EXPECT_TRUE(w->takeOutButton->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), w->log);

  // With "Skip a recipe whose title is taken", as with --skip-taken.
  const fs::path more = file("more.mmf", mealMaster("Onion soup", "Soup", "Onions", "Another way.") +
                                             mealMaster("Pea soup", "Soup", "Peas", "Cook the peas."));
  w->skipTaken->setFocus();
  QTest::keyClick(w->skipTaken, Qt::Key_Space);
  ASSERT_TRUE(w->skipTaken->isChecked());
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(more)});
  press(w->filesButton);
  EXPECT_TRUE(w->log->toPlainText().startsWith("1 recipe added to the book as record 8.\n"))
      << w->log->toPlainText().toStdString();
  log = logOf(w);
  EXPECT_EQ(log.join("\n"), cliLog(other, {"--skip-taken", more.string()}, 1).join("\n"));
  EXPECT_EQ(names().last(), "Pea soup");
  EXPECT_EQ(sfnBytes(), testsupport::readBytes(other / "recipe.sfn"));
}

// Several files at once (a saved page and an archive), then a folder (the saved pages in it, as the
// command line reads a folder), with the options' flags: the command line's import of them, record for
// record.
TEST_F(Import, PagesArchivesAndAFolderAreImportedAsTheCommandLineImportsThem) {
  startBook();
  const fs::path tea = file("tea.html", page("Green tea"));
  const fs::path breads =
      file("breads.mmf", mealMaster("Rye bread", "Bread", "Rye flour", "Knead and bake."));
  const fs::path folder = fs::path(home.path().toStdString()) / "downloads";
  file("downloads/coffee.html", page("Iced coffee"));
  file("downloads/cocoa.htm", page("Hot cocoa"));
  file("downloads/notes.txt", mealMaster("Not read", "Soup", "Water", "A folder's text files are not read."));
  const fs::path other = twin();
  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(tea), qstr(breads)});
  press(w->filesButton);
  EXPECT_TRUE(w->log->toPlainText().startsWith("2 recipes added to the book as records 5 to 6.\n"))
      << w->log->toPlainText().toStdString();
  EXPECT_EQ(logOf(w).join("\n"), cliLog(other, {tea.string(), breads.string()}, 0).join("\n"));

  w->addIngredients->setChecked(true);
  dialogs.expectOpenFiles("Import a Folder of Recipe Files", Open::Folder, {qstr(folder)});
  press(w->folderButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(w->log->toPlainText().startsWith("2 recipes added to the book as records 7 to 8.\n"))
      << w->log->toPlainText().toStdString();
  EXPECT_EQ(logOf(w).join("\n"), cliLog(other, {"--add-ingredients", folder.string()}, 0).join("\n"));
  EXPECT_EQ(names().join(", "), QStringList({"Leek soup", "Apple pie", "Shepherd's pie", "Flatbread",
                                             "Green tea", "Rye bread", "Hot cocoa", "Iced coffee"})
                                    .join(", "));
  EXPECT_EQ(sfnBytes(), testsupport::readBytes(other / "recipe.sfn"));
  EXPECT_EQ(testsupport::readBytes(dataDir() / "ingreds.sfn"), testsupport::readBytes(other / "ingreds.sfn"));
  EXPECT_EQ(backup(), backup(other));

  // An input that cannot be read: nothing is imported, and the window says why.
  const std::string missing = (fs::path(home.path().toStdString()) / "gone.mmf").string();
  const std::string before = sfnBytes();
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {QString::fromStdString(missing)});
  press(w->filesButton);
  EXPECT_EQ(w->log->toPlainText().toStdString(),
            "The import failed:\n" + missing + ": No such file or directory");
  EXPECT_FALSE(w->takeOutButton->isEnabled());
  EXPECT_EQ(sfnBytes(), before);
  // Cancel in the file dialog imports nothing and leaves the window as it was.
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {});
  press(w->filesButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_TRUE(w->log->toPlainText().startsWith("The import failed:"));
}

// "Take this import out again" asks first; Yes deletes the records the import appended, and the book is
// byte for byte what it was. Records another program changed meanwhile are left alone.
TEST_F(Import, TakeThisImportOutAgainGivesTheBookBackByteForByte) {
  startBook();
  const std::string sfn = sfnBytes(), whole = backup();
  const fs::path archive = file("soups.mmf", mealMaster("Barley soup", "Soup", "Barley", "Simmer.") +
                                                 mealMaster("Onion soup", "Soup", "Onions", "Brown them."));
  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(archive)});
  press(w->filesButton);
  ASSERT_EQ(names().size(), 6);

  dialogs.expectQuestion("Import Recipes",
                         "Take the 2 recipes of this import (records 5 to 6) out of the book again?", false);
  press(w->takeOutButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(names().size(), 6);
  EXPECT_TRUE(w->takeOutButton->isEnabled());

  dialogs.expectQuestion("Import Recipes",
                         "Take the 2 recipes of this import (records 5 to 6) out of the book again?", true);
  press(w->takeOutButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(backup(), whole);
  EXPECT_FALSE(w->takeOutButton->isEnabled());
  EXPECT_TRUE(w->log->toPlainText().endsWith("\n\nTaken out again: 2 recipes deleted from the book."));

  // Imported again, and another program deletes a recipe before them: they moved, and stay.
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(archive)});
  press(w->filesButton);
  ASSERT_TRUE(w->takeOutButton->isEnabled());
  cli({"delete", "--yes", "Apple pie"});
  const std::string moved = sfnBytes();
  dialogs.expectQuestion("Import Recipes",
                         "Take the 2 recipes of this import (records 5 to 6) out of the book again?", true);
  dialogs.expectMessage("Import Recipes",
                        "The recipes of this import were changed or moved by another program since. Nothing "
                        "was taken out.");
  press(w->takeOutButton);
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(sfnBytes(), moved);
}

// While the file is read the dialog says how far it is; Cancel stops the reading, and the book is as it
// was. The input is a pipe that the test feeds, so that the import is surely still reading.
TEST_F(Import, CancelStopsTheReadingAndLeavesTheBookAsItWas) {
  startBook();
  const std::string sfn = sfnBytes(), db = dbBytes();
  const fs::path pipe = fs::path(home.path().toStdString()) / "slow.mmf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string head;
  for (int i = 0; head.size() < 8192; ++i)
    head += mealMaster("Soup " + std::to_string(i), "Soup", "Barley", "Simmer.");
  std::promise<void> more;
  std::thread writer([&, rest = more.get_future()]() mutable {
    std::ofstream out(pipe, std::ios::binary);  // waits for the import to open it
    out << head << std::flush;
    rest.wait();
    out << mealMaster("Last soup", "Soup", "Barley", "Simmer.");
  });
  // Lets the writer finish, however the test ends: a reader of its own keeps the pipe open until then, so
  // that a writer still waiting for the import to open the pipe finishes too.
  struct Release {
    const fs::path &pipe;
    std::promise<void> &p;
    std::thread &t;
    bool done = false;
    void operator()() {
      if (done) return;
      done = true;
      p.set_value();
    }
    ~Release() {
      const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      (*this)();
      t.join();
      if (reader >= 0) ::close(reader);
    }
  } release{pipe, more, writer};

  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  QString reading, cancelling;
  bool cancelWasEnabled = false;
  QTimer::singleShot(0, [&] {
    auto *progress = qobject_cast<ImportProgress *>(QApplication::activeModalWidget());
    if (!progress) return release();
    EXPECT_EQ(progress->windowTitle(), "Importing Recipes");
    QTRY_VERIFY_WITH_TIMEOUT(progress->status->text().contains(" found"), 60000);
    reading = progress->status->text();
    cancelWasEnabled = progress->cancelButton->isEnabled();
    QTest::keyClick(progress->cancelButton, Qt::Key_Space);
    cancelling = progress->status->text();
    EXPECT_FALSE(progress->cancelButton->isEnabled());
    release();  // the import reads on, and stops at the next recipe
  });
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(pipe)});
  press(w->filesButton);
  EXPECT_TRUE(reading.startsWith(QString::fromStdString("Reading " + pipe.string() + ": ")))
      << reading.toStdString();
  EXPECT_TRUE(cancelWasEnabled);
  EXPECT_EQ(cancelling, "Cancelling the import...");
  EXPECT_EQ(w->log->toPlainText(), "The import was cancelled; the book is as it was.");
  EXPECT_FALSE(w->takeOutButton->isEnabled());
  EXPECT_EQ(sfnBytes(), sfn);
  EXPECT_EQ(dbBytes(), db);
}

// Once the recipes are being added Cancel is disabled, and neither it nor Esc stops the import.
TEST_F(Import, CancelIsDisabledOnceTheAppendHasBegun) {
  startBook();
  const fs::path archive = file("soups.mmf", mealMaster("Barley soup", "Soup", "Barley", "Simmer."));
  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  std::promise<void> go;
  std::atomic<bool> appending{false};
  w->beforeAppend = [&appending, done = go.get_future().share()] {
    appending = true;
    done.wait();
  };
  QString adding;
  QTimer::singleShot(0, [&] {
    auto *progress = qobject_cast<ImportProgress *>(QApplication::activeModalWidget());
    if (progress) {
      QTRY_VERIFY_WITH_TIMEOUT(appending && !progress->cancelButton->isEnabled(), 60000);
      adding = progress->status->text();
      QTest::keyClick(progress, Qt::Key_Escape);
      QTest::keyClick(progress->cancelButton, Qt::Key_Space);
      EXPECT_TRUE(progress->isVisible());
    }
    go.set_value();
  });
  dialogs.expectOpenFiles("Import Recipe Files", Open::Files, {qstr(archive)});
  press(w->filesButton);
  EXPECT_EQ(adding, "Adding the recipes to the book...");
  EXPECT_TRUE(w->log->toPlainText().startsWith("1 recipe added to the book as record 5.\n"));
  EXPECT_EQ(names().last(), "Barley soup");
}

TEST_F(Import, EscClosesTheWindowAndF1OpensItsHelpTopic) {
  startBook();
  ImportRecipes *w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->accessibleName(), "Import Recipes");
  QTest::keyClick(w->filesButton, Qt::Key_F1);
  settle();
  ASSERT_EQ(help.requests.size(), 1u);
  EXPECT_EQ(help.requests[0].keyword, "IMPORTRECIPES");
  EXPECT_EQ(help.requests[0].helpFile, "C:\\SAFFREL\\RECIPE.HLP");
  QTest::keyClick(w->filesButton, Qt::Key_Escape);
  settle();
  EXPECT_EQ(program->loaded<ImportRecipes>(), nullptr);
  EXPECT_NE(view(), nullptr);
}
