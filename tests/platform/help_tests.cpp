/*
 * Drives the help viewer from a keyword request to the window or message that results. HelpTest
 * writes small topic files into a temporary home whose drive_c folder stands for drive C, asks for
 * them with open() and reads the window back through viewer.window(). HelpFromTheMainWindow hands
 * the same kind of viewer to a whole program and reaches it by pressing F1. A message box has to
 * be announced to dialogs before the action that raises it, and settle() has to run before the
 * window is looked at.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <filesystem>
#include <fstream>

#include "host/shippedhelp.h"
#include "mainwin/view.h"
#include "platform/help.h"
#include "startup/form5.h"
#include "tests/support/env.h"
#include "tests/support/fakeservices.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

namespace fs = std::filesystem;

namespace {

using platform::HelpEngine;

// Three topics, each a "# " title followed by a Keywords line. Links name a keyword and not a
// title, so "Printing recipes" leads through PRINT to "Printing a recipe". No topic carries GONE,
// which the broken link test depends on.
const char *const kHelp =
    "# Contents\n"
    "Keywords: CONTENTS\n"
    "Pick one: [Finding recipes](#FIND), [Printing recipes](#PRINT), [Gone topic](#GONE).\n"
    "# Finding a recipe\n"
    "Keywords: FIND\n"
    "Double-click a type.\n"
    "# Printing a recipe\n"
    "Keywords: PRINT, PRINTING\n"
    "Choose Print Recipe. Back to [the contents](#CONTENTS).\n";

// The parent folders are made first because ofstream does not create them. Binary mode keeps the
// bytes as given, and an existing file is replaced. The stream is a temporary, so the file is
// closed at the end of the statement and a following request reads it complete.
void write(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Clicks the link whose text this is, as the user would.
void clickLink(QTextBrowser *browser, const QString &linkText) {
  // This finds the first occurrence in the shown text, so the link text must not appear earlier on
  // the page. The assertion leaves only this function; after a failure the calling test goes on
  // with no click made.
  const QTextCursor found = browser->document()->find(linkText);
  ASSERT_FALSE(found.isNull()) << linkText.toStdString();
  QTextCursor inside(browser->document());
  // One character in from the start puts the click inside the link and not on its edge: for
  // "Printing recipes" it falls between the P and the r. cursorRect() gives viewport coordinates,
  // so the click goes to the viewport and not to the browser.
  inside.setPosition(found.selectionStart() + 1);
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(inside).center());
  settle();
}

// The order of the members matters, since they are initialised from top to bottom: hosts and
// helpDir need the path of home, and viewer is given dialogs and hosts.
class HelpTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  host::HostMap hosts{home.path().toStdString()};
  ScriptedDialogs dialogs;
  platform::HelpViewer viewer{dialogs, hosts};
  // The folder is "Help" on disk while the requests say HELP or help, so these tests also need the
  // path lookup to ignore case.
  fs::path helpDir = fs::path(home.path().toStdString()) / "drive_c" / "Help";

  // Asks with no parent window. The settle() lets pending events run, so callers can check the
  // window or the messages straight afterwards.
  void open(const QString &keyword, const QString &file = QStringLiteral("C:\\HELP\\TEST.HLP")) {
    viewer.request(nullptr, file, HelpEngine::kHelpKey, keyword);
    settle();
  }
  // Needs an open help window, because viewer.window() is null when there is none.
  QString shownText() const { return viewer.window()->text->toPlainText(); }
};

using platform_help = HelpTest;

// Neither the path nor the keyword matches in case: c:\help\test.hlp has to find Help/Test.hlp,
// and "Find" has to find FIND. "printing" is the second keyword of its topic, so the whole list
// must be searched and not just its first entry.
TEST_F(platform_help, OpensAtTheTopicThatCarriesTheKeyword) {
  write(helpDir / "Test.hlp", kHelp);
  const struct {
    const char *keyword;
    const char *title, *text;
  } cases[] = {
      {"CONTENTS", "Contents - Help", "Pick one:"},
      {"printing", "Printing a recipe - Help", "Choose Print Recipe."},
      {"Find", "Finding a recipe - Help", "Double-click a type."},
  };
  // The window is left open between the cases. Back being disabled each time therefore shows that
  // a request starts a new history instead of adding to the one before.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keyword);
    open(c.keyword, QStringLiteral("c:\\help\\test.hlp"));
    platform::HelpWindow *w = viewer.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowTitle(), c.title);
    // Screen readers get the bare topic title as the name of the text: "Contents" where the window
    // title is "Contents - Help".
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w->text)->text(QAccessible::Name),
              QString::fromLatin1(c.title).remove(QStringLiteral(" - Help")));
    EXPECT_TRUE(shownText().contains(c.text)) << shownText().toStdString();
    // The Keywords line serves the lookup only and must not reach the reader.
    EXPECT_FALSE(shownText().contains("Keywords")) << shownText().toStdString();
    EXPECT_FALSE(w->backButton->isEnabled());
  }
  // The headings and links come out as Markdown, not as its marks.
  open("CONTENTS");
  EXPECT_TRUE(shownText().startsWith("Contents\n"));
  EXPECT_TRUE(shownText().contains("Pick one: Finding recipes, Printing recipes"));
}

TEST_F(platform_help, LinksContentsAndBack) {
  write(helpDir / "TEST.HLP", kHelp);
  open("CONTENTS");
  platform::HelpWindow *w = viewer.window();
  ASSERT_NE(w, nullptr);

  // Following a link adds to the history, which enables Back. Returning to the topic first opened
  // empties it and disables Back again.
  clickLink(w->text, "Printing recipes");
  EXPECT_EQ(w->windowTitle(), "Printing a recipe - Help");
  EXPECT_TRUE(w->backButton->isEnabled());
  QTest::mouseClick(w->backButton, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle(), "Contents - Help");
  EXPECT_FALSE(w->backButton->isEnabled());

  clickLink(w->text, "Finding recipes");
  EXPECT_EQ(w->windowTitle(), "Finding a recipe - Help");
  // The contents button is a step in the history like a link. The path is now Contents, Finding,
  // Contents, so the first Back gives Finding and the second gives the Contents topic the window
  // opened with.
  QTest::mouseClick(w->contentsButton, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle(), "Contents - Help");
  QTest::mouseClick(w->backButton, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle(), "Finding a recipe - Help");
  QTest::mouseClick(w->backButton, Qt::LeftButton);
  EXPECT_EQ(w->windowTitle(), "Contents - Help");

  // A link to a keyword that no topic carries says so; the topic stays.
  dialogs.expectMessage("Saffronel 1.0",
                        "The help file C:\\HELP\\TEST.HLP has no topic for the keyword \"GONE\".",
                        platform::Dialogs::Icon::Stop);
  // The expected message is queued before this click because the message is raised while the click
  // is handled.
  clickLink(w->text, "Gone topic");
  EXPECT_EQ(w->windowTitle(), "Contents - Help");
  EXPECT_TRUE(dialogs.allAsked());
}

// No topic here carries CONTENTS, so the button falls back to the first topic in file order. The
// window opens at the second topic, so a button that did nothing would fail the test.
TEST_F(platform_help, ContentsWithoutAContentsTopicIsTheFirstTopic) {
  write(helpDir / "TEST.HLP", "# First\nKeywords: ONE\n# Second\nKeywords: TWO\n");
  open("TWO");
  QTest::mouseClick(viewer.window()->contentsButton, Qt::LeftButton);
  EXPECT_EQ(viewer.window()->windowTitle(), "First - Help");
}

// PRINT belongs to "Printing a recipe" in the first file and to "Contents" in the rewritten one.
// The changed title therefore proves that the file was parsed again, and the equal pointers that
// the window was reused.
TEST_F(platform_help, EachRequestReadsTheFileAfreshInTheSameWindow) {
  write(helpDir / "TEST.HLP", kHelp);
  open("PRINT");
  platform::HelpWindow *first = viewer.window();
  write(helpDir / "TEST.HLP", "# Contents\nKeywords: CONTENTS, PRINT\nRewritten.\n");
  open("PRINT");
  EXPECT_EQ(viewer.window(), first);
  EXPECT_EQ(viewer.window()->windowTitle(), "Contents - Help");
  EXPECT_TRUE(shownText().contains("Rewritten."));
  // The topic shown before the rewrite is not kept as a place to go back to.
  EXPECT_FALSE(viewer.window()->backButton->isEnabled());
  // Closed by the user, it is made again by the next request.
  viewer.window()->close();
  // Once the close has been processed the viewer reports no window, so a pointer taken earlier,
  // such as first, must not be used from here on.
  settle();
  EXPECT_EQ(viewer.window(), nullptr);
  open("PRINT");
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_TRUE(viewer.window()->isVisible());
}

// Each failure has its own message; no help window opens, and one that is open stays as it was.
TEST_F(platform_help, MissingUnreadableAndKeywordlessFilesAreReported) {
  const QString name = QStringLiteral("C:\\HELP\\TEST.HLP");
  // make puts something at the path of TEST.HLP and message is the full text expected. "too large"
  // adds 4 MiB of line ends to kHelp, so it passes the limit of 4096 KiB by just the length of
  // kHelp. "binary" is given its length of 10 so that its two final zero bytes are kept; it is not
  // valid UTF-8 either, yet the report is that it is not text. In the last row the file is good
  // and only the keyword fails.
  const struct {
    const char *name;
    std::function<void(const fs::path &)> make;
    const char *keyword;
    QString message;
  } cases[] = {
      {"missing", [](const fs::path &) {}, "CONTENTS", "Cannot find the help file C:\\HELP\\TEST.HLP."},
      {"a folder", [](const fs::path &p) { fs::create_directories(p); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIs a directory"},
      // Neither waited on nor read without end.
      {"a FIFO", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt is not a regular file."},
      {"a device", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt is not a regular file."},
      {"too large",
       [](const fs::path &p) { write(p, std::string(kHelp) + std::string(4 * 1024 * 1024, '\n')); },
       "CONTENTS", "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt is larger than 4096 KiB."},
      {"binary", [](const fs::path &p) { write(p, std::string("\x89PNG\r\n\x1a\n\0\0", 10)); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt is not a text file."},
      {"not UTF-8", [](const fs::path &p) { write(p, "# Cr\xE8me\n"); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt is not UTF-8 text."},
      {"no topic", [](const fs::path &p) { write(p, "Just text.\n"); }, "CONTENTS",
       "Cannot read the help file C:\\HELP\\TEST.HLP.\nIt holds no topic (a topic starts with a line \"# "
       "Title\")."},
      {"keyword", [](const fs::path &p) { write(p, kHelp); }, "SAUCES",
       "The help file C:\\HELP\\TEST.HLP has no topic for the keyword \"SAUCES\"."},
  };
  // The whole table runs twice, first with no help window and then with one open on another file.
  for (const bool windowOpen : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (windowOpen ? " with a help window open" : ""));
      const fs::path other = helpDir / "OTHER.HLP";
      if (windowOpen) {
        write(other, kHelp);
        // Opening at PRINT gives a title that the failing request could not produce, so finding it
        // afterwards shows that the window was left alone.
        open("PRINT", QStringLiteral("C:\\HELP\\OTHER.HLP"));
        ASSERT_NE(viewer.window(), nullptr);
      }
      const fs::path file = helpDir / "TEST.HLP";
      // The case before may have left a folder, a FIFO or a link here. remove_all() takes them
      // all, removes a link and not its target, and accepts that nothing is there.
      fs::remove_all(file);
      c.make(file);
      dialogs.expectMessage("Saffronel 1.0", c.message, platform::Dialogs::Icon::Stop);
      open(c.keyword, name);
      EXPECT_TRUE(dialogs.allAsked());
      if (windowOpen) {
        ASSERT_NE(viewer.window(), nullptr);
        EXPECT_EQ(viewer.window()->windowTitle(), "Printing a recipe - Help");
        // Closed so that the next case starts without a window and the check below holds in both
        // rounds.
        viewer.window()->close();
        settle();
      }
      EXPECT_EQ(viewer.window(), nullptr);
    }
  }
}

// The old program's help file is in a format this program does not read: the program's own help opens in its
// place, at the topic asked for, and the window says why the first time; a readable file shows no note.
TEST_F(platform_help, AnOldWindowsHelpFileOpensTheProgramsOwnHelpAndSaysSoOnce) {
  // The explicit length of 8 is needed because the data holds zero bytes; taken as a plain C
  // string it would end after three.
  write(helpDir / "TEST.HLP", std::string("?_\x03\0\x10\x02\0\0", 8));
  write(helpDir / "OTHER.HLP", kHelp);
  // The expected topics come from parsing the program's own help with the same parser, so the test
  // does not depend on the wording of its titles. find() gives an index into topics.
  const host::HelpFile own = host::parseHelpFile(host::shippedHelpFile());
  const QString note = QStringLiteral(
      "The help file C:\\HELP\\TEST.HLP is in a format this program does not read; this is the program's own "
      "help.");

  open("FIND");
  platform::HelpWindow *w = viewer.window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->currentTopic(), own.find("FIND"));
  EXPECT_EQ(w->windowTitle(), QString::fromStdString(own.topics[own.find("FIND")].title) + " - Help");
  EXPECT_TRUE(w->notice->isVisible());
  EXPECT_EQ(w->notice->text(), note);
  // Neither moving to another topic nor a second request for the same old file clears the note
  // while this window lives.
  w->contentsButton->click();
  open("CONTENTS");
  EXPECT_EQ(viewer.window(), w);
  EXPECT_TRUE(w->notice->isVisible()) << "the note stays while its window is open";

  w->close();
  settle();
  // The old file is asked for again in a new window. The note stays away, so the fact that it was
  // shown is remembered beyond the life of the window.
  open("CONTENTS");
  ASSERT_NE(viewer.window(), nullptr);
  EXPECT_EQ(viewer.window()->currentTopic(), own.find("CONTENTS"));
  EXPECT_FALSE(viewer.window()->notice->isVisible()) << "said once";

  // A readable file takes over the open window and shows its own topic, not the program's help.
  open("PRINT", QStringLiteral("C:\\HELP\\OTHER.HLP"));
  EXPECT_FALSE(viewer.window()->notice->isVisible());
  EXPECT_EQ(viewer.window()->windowTitle(), "Printing a recipe - Help");
}

// The main window with the real help engine.
class HelpFromTheMainWindow : public WindowTest {
 protected:
  // Replaces the program set up by the base fixture with one that has the real viewer as its help
  // service. The viewer is declared further down but is already built, since members are
  // initialised before the constructor body runs.
  HelpFromTheMainWindow() {
    program = std::make_unique<platform::Program>(
        platform::Services{dialogs, printer, viewer, host::HostMap(home.path().toStdString()), facts});
    program->setEndAction([] {});
  }
  // The program belongs to the base class and would outlive viewer, which is destroyed first.
  // Resetting it here ends the program while its help service still exists.
  ~HelpFromTheMainWindow() override { program.reset(); }

  platform::HelpViewer viewer{dialogs, host::HostMap(home.path().toStdString())};
};

// The test writes no help file itself; it takes the one in place after startReady(). F1 is pressed
// in a text field, so the key must work from there too.
TEST_F(HelpFromTheMainWindow, F1OpensTheInstalledHelpAtItsContents) {
  View *v = startReady();
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::Key_F1));
  platform::HelpWindow *w = viewer.window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Contents - Help");
  const QString text = w->text->toPlainText();
  for (const char *topic : {"Finding a recipe", "Entering a new recipe", "Printing a recipe",
                            "Keeping the ingredient list", "Where your recipes are kept"})
    EXPECT_TRUE(text.contains(topic)) << topic;
  clickLink(w->text, "Where your recipes are kept");
  EXPECT_TRUE(w->text->toPlainText().contains("WIN.INI"));
  // The main window is as it was and goes on taking commands.
  EXPECT_EQ(view(), v);
  EXPECT_TRUE(v->isEnabled());
  activate(v);
  v->Text4->setFocus();
  // Ctrl+A opens Form5, which is not loaded after startReady(). Finding it loaded shows that the
  // main window still acts on its keys with the help window open.
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_NE(program->loaded<Form5>(), nullptr);
}

// Esc closes the help window, with the focus in its text or on a button; the main window stays.
TEST_F(HelpFromTheMainWindow, EscapeClosesTheHelpWindow) {
  View *v = startReady();
  // These are object names for findChild(), so renaming either widget's object breaks the lookup.
  // The window is opened anew in each round because Esc has closed it.
  for (const char *focus : {"text", "contentsButton"}) {
    SCOPED_TRACE(focus);
    activate(v);
    v->Text4->setFocus();
    press(v->Text4, QKeySequence(Qt::Key_F1));
    platform::HelpWindow *w = viewer.window();
    ASSERT_NE(w, nullptr);
    // A widget only has the focus in an active window, so the help window is activated before
    // setFocus().
    activate(w);
    auto *widget = w->findChild<QWidget *>(focus);
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    ASSERT_TRUE(widget->hasFocus());
    QTest::keyClick(widget, Qt::Key_Escape);
    settle();
    EXPECT_EQ(viewer.window(), nullptr);
    EXPECT_EQ(view(), v);
    EXPECT_TRUE(v->isVisible());
  }
}

// A data directory without a drive names a folder below the current one, which may have been deleted.
TEST_F(HelpFromTheMainWindow, HelpFileBelowACurrentFolderThatIsGoneIsReported) {
  // WIN.INI is written before startReady() because the data path is read at start-up. The folder
  // is removed while it is the current one, so a relative path cannot be resolved. That is
  // reported as "Cannot read" with the system's reason and not as "Cannot find".
  writeWinIni("[SAFFREL]\nPath=RECIPES\\\n");
  testsupport::TempDir gone;
  testsupport::CurrentDir cd(gone.path());
  fs::remove(gone.path());
  View *v = startReady();
  dialogs.expectMessage("Saffronel 1.0",
                        "Cannot read the help file RECIPES\\RECIPE.HLP.\nNo such file or directory",
                        platform::Dialogs::Icon::Stop);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(viewer.window(), nullptr);
  EXPECT_EQ(view(), v);
}

TEST_F(HelpFromTheMainWindow, HelpFileMissingFromTheDataDirectoryIsReported) {
  writeWinIni("[SAFFREL]\nPath=D:\\RECIPES\\\n");
  fs::create_directories(drive('d') / "RECIPES");
  View *v = startReady();
  dialogs.expectMessage("Saffronel 1.0", "Cannot find the help file D:\\RECIPES\\RECIPE.HLP.",
                        platform::Dialogs::Icon::Stop);
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::Key_F1));
  EXPECT_TRUE(dialogs.allAsked());
  EXPECT_EQ(viewer.window(), nullptr);
  EXPECT_EQ(view(), v);
  EXPECT_TRUE(v->isEnabled());
  EXPECT_TRUE(v->isVisible());
}

}  // namespace
