#include <QScreen>
#include <QTest>

#include "mainwin/view.h"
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
  EXPECT_TRUE(about->Timer1->isActive());
  EXPECT_EQ(about->Timer1->interval(), 10000);
  EXPECT_TRUE(about->Timer1->isSingleShot());
  // The About window is fixed in size and centred on the screen.
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  const QRect screen = about->screen()->geometry();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->loaded<Form5>() == nullptr; }, 2000));
    settle();
    EXPECT_TRUE(view()->isEnabled());
    EXPECT_FALSE(program->hasEnded());
  }
}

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
    program->loaded<Form5>()->Command1->click();
    settle();
  }
}

TEST_F(StartUp, AboutRereadsAChangedWinIniAndDisablesTheMainWindowAgain) {
  View *v = startReady();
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
  EXPECT_EQ(view(), v);   // the main window stayed as it was
}
