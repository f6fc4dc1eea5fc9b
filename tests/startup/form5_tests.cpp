/*
 * Tests the start of the program: the About window opens over a disabled main window, shows the
 * data path and the facts about the system, and enables the main window when it closes. Input is
 * prepared before start(), since WIN.INI, the values in facts and the standard window menu are
 * used while the window loads. Tests that open it repeatedly close it and call settle() before the
 * next start(). Ctrl+A in the main window opens it again later.
 */
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include "mainwin/view.h"
#include "platform/sysfacts.h"
#include "platform/windowmenu.h"
#include "startup/form5.h"
#include "tests/support/windowtest.h"

using StartUp = WindowTest;

TEST_F(StartUp, AboutWindowInFrontOfTheDisabledMainWindow) {
  start();
  Form5 *about = program->loaded<Form5>();
  ASSERT_NE(about, nullptr);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_TRUE(view()->isVisible());
  EXPECT_FALSE(view()->isEnabled());
  EXPECT_EQ(about->windowTitle(), "About Quillmere Software Saffronel");
  EXPECT_EQ(about->Label1->text(), "Quillmere Software Saffronel V1.01");
  EXPECT_EQ(about->Label21->text(), "Application Path:");
  EXPECT_EQ(about->Label22->text(), "C:\\SAFFREL\\");
  EXPECT_EQ(program->dataPath, "C:\\SAFFREL\\");
  // A single shot of 10000 ms: left alone, the window closes itself after ten seconds.
  EXPECT_TRUE(about->Timer1->isActive());
  EXPECT_EQ(about->Timer1->interval(), 10000);
  EXPECT_TRUE(about->Timer1->isSingleShot());
  // The About window is fixed in size and centred on the screen.
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  const QRect screen = about->screen()->geometry();
  // The window is 5895 / 15 = 393 by 4080 / 15 = 272 pixels. On a screen of 1024 by 768 the
  // whole-number division puts it at x = 315 and y = 248.
  EXPECT_EQ(about->x(), (screen.width() - 5895 / 15) / 2);
  EXPECT_EQ(about->y(), (screen.height() - 4080 / 15) / 2);
}

TEST_F(StartUp, MainWindowIgnoresCommandsUntilTheAboutWindowCloses) {
  start();
  view()->Text4->setFocus();
  press(view()->Text4, QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_FALSE(program->hasEnded());
  EXPECT_NE(program->loaded<Form5>(), nullptr);
  // Nor can it be closed from its title bar meanwhile.
  EXPECT_FALSE(view()->close());
  settle();
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->isVisible());
}

// Each way of closing the About window unloads it and makes the main window usable.
TEST_F(StartUp, OkTimerAndCloseEachEnableTheMainWindow) {
  const std::vector<std::pair<const char *, std::function<void(Form5 *)>>> ways = {
      {"OK", [](Form5 *f) { QTest::mouseClick(f->Command1, Qt::LeftButton); }},
      {"timer", [](Form5 *f) { f->Timer1->start(1); }},
      {"Close", [](Form5 *f) { f->close(); }},
  };
  for (const auto &[how, close] : ways) {
    SCOPED_TRACE(how);
    start();
    close(program->loaded<Form5>());
    // Waits by polling because the timer fires only once events are processed. After this the
    // pointer passed to close is no longer valid.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->loaded<Form5>() == nullptr; }, 2000));
    settle();
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_FALSE(program->hasEnded());
  }
}

// Without a [SAFFREL] section the default path is used, but an empty Path stays empty. Section and
// key are matched without regard to case, and trailing blanks and the carriage return are dropped.
// The last value has 48 characters and is cut to its first 39, in the middle of a folder name and
// without a final backslash.
TEST_F(StartUp, DataPathComesFromWinIni) {
  const struct {
    const char *ini, *dataPath;
  } cases[] = {
      {"[windows]\nload=\n", "C:\\SAFFREL\\"},
      {"[SAFFREL]\nPath=D:\\RECIPES\\\n", "D:\\RECIPES\\"},
      {"[saffrel]\npath=D:\\RECIPES\\   \r\n", "D:\\RECIPES\\"},
      {"[SAFFREL]\nPath=\n", ""},
      {"[SAFFREL]\nPath=D:\\A23456789\\B23456789\\C23456789\\D23456789\\E2345\n",
       "D:\\A23456789\\B23456789\\C23456789\\D23456"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ini);
    writeWinIni(c.ini);
    start();
    EXPECT_EQ(program->loaded<Form5>()->Label22->text(), c.dataPath);
    EXPECT_EQ(program->dataPath, c.dataPath);
    // The window is closed so that the next round's start() loads a new one, which reads the new
    // WIN.INI.
    program->loaded<Form5>()->Command1->click();
    settle();
  }
}

TEST_F(StartUp, AboutRereadsAChangedWinIniAndDisablesTheMainWindowAgain) {
  View *v = startReady();
  // Changed after start-up, so the new path can only appear if opening the About window reads the
  // file again. The path is also replaced for the whole program, not just in the label.
  writeWinIni("[SAFFREL]\nPath=E:\\NEW\\\n");
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_A));
  Form5 *about = program->loaded<Form5>();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->Label22->text(), "E:\\NEW\\");
  EXPECT_EQ(program->dataPath, "E:\\NEW\\");
  EXPECT_FALSE(v->isEnabled());
  EXPECT_TRUE(about->Timer1->isActive());
  about->Command1->click();
  settle();
  EXPECT_TRUE(v->isEnabled());
  EXPECT_EQ(view(), v);  // the main window stayed as it was
}

// Every text of the About window from the raw values Windows gives.
TEST_F(StartUp, SystemFactsFromTheRawValues) {
  using F = platform::SystemFacts;
  // The version has its major part in the low byte: 0x5F03 is 3 and 95, and 0x3200 has major 0,
  // which is shown as ".50" with no leading zero. Memory is divided by 1024 and rounded down, so
  // 1049599 gives 1024KB and 1023 gives 0KB; the largest value shows that it is treated as
  // unsigned. The 80486 bit wins over the 80386 bit, and neither means 80286. Without the enhanced
  // bit the mode is Standard. Keyboard types 1 to 6 have a text, others leave it blank.
  const struct {
    const char *name;
    std::uint16_t version;
    std::uint32_t flags, freeSpace;
    int keyboard;
    const char *mode, *versionText, *cpu, *coprocessor, *memory, *keyboardText;
  } cases[] = {
      {"3.10 enhanced on an 80486", 0x0A03, F::WF_PMODE | F::WF_ENHANCED | F::WF_CPU486 | F::WF_80x87,
       3145728, 4, "386 Enhanced Mode", "3.10", "80486", "Yes", "3072KB", "IBM Enhanced (101- or 102-keys)"},
      {"3.00 standard on an 80286", 0x0003, F::WF_PMODE | F::WF_STANDARD, 1049599, 1, "Standard Mode", "3.00",
       "80286", "No", "1024KB", "IBM PC/XT, or compatible (83-key)"},
      {"3.95 on an 80386", 0x5F03, F::WF_ENHANCED | F::WF_CPU386 | F::WF_80x87, 1023, 2, "386 Enhanced Mode",
       "3.95", "80386", "Yes", "0KB", "Olivetti M24 'ICO' (102-key)"},
      {"both processor bits, neither mode", 0x0A03, F::WF_CPU386 | F::WF_CPU486, 0xFFFFFFFF, 3,
       "Standard Mode", "3.10", "80486", "No", "4194303KB", "IBM AT or similar (84-key)"},
      {"co-processor alone", 0x0A03, F::WF_80x87, 1024, 5, "Standard Mode", "3.10", "80286", "Yes", "1KB",
       "Nokia 1050 or similar"},
      {"keyboard 6", 0x0A03, F::WF_ENHANCED, 0, 6, "386 Enhanced Mode", "3.10", "80286", "No", "0KB",
       "Nokia 9140 or similar"},
      {"keyboard 7", 0x0A03, F::WF_ENHANCED, 0, 7, "386 Enhanced Mode", "3.10", "80286", "No", "0KB", ""},
      {"keyboard 0", 0x0A03, F::WF_ENHANCED, 0, 0, "386 Enhanced Mode", "3.10", "80286", "No", "0KB", ""},
      {"version 0.50", 0x3200, F::WF_ENHANCED, 0, 4, "386 Enhanced Mode", ".50", "80286", "No", "0KB",
       "IBM Enhanced (101- or 102-keys)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The fake facts are filled in before start() because the labels are set while the window
    // loads.
    facts.version = c.version;
    facts.flags = c.flags;
    facts.freeSpace = c.freeSpace;
    facts.keyboardType = c.keyboard;
    facts.windowsDirectory = "D:\\WIN31";
    start();
    Form5 *f = program->loaded<Form5>();
    EXPECT_EQ(f->Label9->text(), "D:\\WIN31");
    EXPECT_EQ(f->Label11->text(), c.versionText);
    EXPECT_EQ(f->Label13->text(), c.mode);
    EXPECT_EQ(f->Label18->text(), c.cpu);
    EXPECT_EQ(f->Label20->text(), c.coprocessor);
    EXPECT_EQ(f->Label14->text(), c.memory);
    EXPECT_EQ(f->Label16->text(), c.keyboardText);
    f->Command1->click();
    settle();
  }
}

// The facts are asked in the order the labels are filled, each one afresh, at every opening.
TEST_F(StartUp, FactsAreAskedAfreshInTheirOrderAtEveryOpening) {
  // GetWinFlags appears three times because three texts rest on it: the mode, the processor and
  // the co-processor. Keeping the flags from one call would break this list.
  const QStringList once = {"GetWindowsDirectory", "GetVersion",      "GetWinFlags",       "GetWinFlags",
                            "GetWinFlags",         "GetFreeSpace(0)", "GetKeyboardType(0)"};
  View *v = startReady();
  EXPECT_EQ(facts.calls, once);
  EXPECT_EQ(program->loaded<Form5>(), nullptr);
  // The first opening happened inside startReady(). Clearing the record leaves only the calls of
  // the second opening to compare.
  facts.calls.clear();
  // The standard bit alone has to turn the mode into "Standard Mode" and the processor into
  // "80286", which values kept from the first opening would not do.
  facts.flags = platform::SystemFacts::WF_STANDARD;
  v->Text4->setFocus();
  press(v->Text4, QKeySequence(Qt::CTRL | Qt::Key_A));
  EXPECT_EQ(facts.calls, once);
  EXPECT_EQ(program->loaded<Form5>()->Label13->text(), "Standard Mode");
  EXPECT_EQ(program->loaded<Form5>()->Label18->text(), "80286");
}

TEST_F(StartUp, WindowMenuOffersMoveAndCloseOnly) {
  for (int opening = 1; opening <= 2; ++opening) {  // a new About window starts from the full menu again
    SCOPED_TRACE(opening);
    start();
    Form5 *about = program->loaded<Form5>();
    const platform::WindowMenu::Items expected = {{platform::SC_MOVE, "&Move"},
                                                  {platform::SC_CLOSE, "&Close"}};
    // Of the nine standard items seven are deleted, separators included. The checks below follow
    // from that: no Minimize or Maximize button, and a fixed size because Size is gone.
    EXPECT_TRUE(program->windowMenus.menuOf(about) == expected);
    const Qt::WindowFlags f = about->windowFlags();
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->size(), QSize(5895 / 15, 4080 / 15));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    about->Command1->click();
    settle();
  }
}

// A deletion that fails says so with the stop icon, once for each item, and the load goes on.
TEST_F(StartUp, FailedMenuDeletionsAreReportedOneByOne) {
  using platform::WindowMenu;
  // The positions used below are 0 Restore, 1 Move, 2 Size, 3 Minimize, 4 Maximize, 5 separator, 6
  // Close, 7 separator and 8 Switch To.
  const WindowMenu::Items standard = WindowMenu::standard();
  // The load attempts seven deletions, two of them for separators, and failures counts those that
  // find nothing. With one separator the second attempt fails. With three, both succeed and the
  // third separator stays, seen as an empty caption. An empty menu fails all seven.
  const struct {
    const char *name;
    WindowMenu::Items menu;
    int failures;
    QStringList left;
  } cases[] = {
      {"no Restore and no Switch To",
       {standard[1], standard[2], standard[3], standard[4], standard[5], standard[6], standard[7]},
       2,
       {"&Move", "&Close"}},
      {"one separator",
       {standard[0], standard[1], standard[2], standard[3], standard[4], standard[5], standard[6],
        standard[8]},
       1,
       {"&Move", "&Close"}},
      {"an extra separator",
       [&] {
         WindowMenu::Items m = standard;
         m.push_back({0, QString()});
         return m;
       }(),
       0,
       {"&Move", "&Close", ""}},
      {"empty", {}, 7, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Set before start(), because the About window takes its copy of the standard menu while it
    // loads.
    program->windowMenus.standard = c.menu;
    // One message is expected for each failed deletion. A single summary message would leave
    // expectations open and allAsked() false.
    for (int i = 0; i < c.failures; ++i)
      dialogs.expectMessage("Saffronel 1.0", "Unable to delete system menu item!",
                            platform::Dialogs::Icon::Stop);
    start();
    EXPECT_TRUE(dialogs.allAsked());
    Form5 *about = program->loaded<Form5>();
    QStringList left;
    for (const auto &item : program->windowMenus.menuOf(about)) left << item.caption;
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(about->Label16->text(), "IBM Enhanced (101- or 102-keys)");  // the load went on
    EXPECT_EQ(about->Label22->text(), "C:\\SAFFREL\\");
    about->Command1->click();
    settle();
  }
}

// This computer, as the program reports it.
TEST_F(StartUp, TheRealFactsOfThisComputer) {
  platform::HostFacts host;
  // Replaces the fixture's program with one that asks the real machine; the other services stay
  // the test's own.
  program = std::make_unique<platform::Program>(
      platform::Services{dialogs, printer, help, host::HostMap(home.path().toStdString()), host});
  program->setEndAction([] {});
  start();
  Form5 *about = program->loaded<Form5>();
  EXPECT_EQ(about->Label9->text(), "C:\\WINDOWS");
  EXPECT_EQ(about->Label11->text(), "3.10");
  EXPECT_EQ(about->Label13->text(), "386 Enhanced Mode");
#if defined(__x86_64__) || defined(__aarch64__)
  // Processors of that class or newer, all with a floating-point unit.
  EXPECT_EQ(about->Label18->text(), "80486");
  EXPECT_EQ(about->Label20->text(), "Yes");
#endif
  // The amount varies between machines, so only its form is checked. The first digit must not be
  // 0, which rules out "0KB".
  EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*KB$").match(about->Label14->text()).hasMatch())
      << about->Label14->text().toStdString();
  EXPECT_EQ(about->Label16->text(), "IBM Enhanced (101- or 102-keys)");
  // host is local to this test while program is a member of the fixture and would outlive it, so
  // the program is ended here first.
  program.reset();
}
