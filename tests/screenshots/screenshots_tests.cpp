#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "editor/addingredent.h"
#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "startup/form5.h"
#include "tests/support/windowtest.h"

namespace {

// scripts/screenshots makes the README's pictures. Run into a temporary folder, it writes one PNG of each
// of the six windows, named after it, at the size the window has when the program loads it.
// The windows are measured with the font the program lays them out in.
class Screenshots : public WindowTest {
 protected:
  Screenshots() { platform::setUpApplication(*qApp); }
};

TEST_F(Screenshots, TheScriptSavesEachWindowAtItsSize) {
  QTemporaryDir out;
  QProcess script;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SCREENSHOTS_TOOL"), QStringLiteral(SCREENSHOTS_TOOL));
  script.setProcessEnvironment(env);
  script.start(QStringLiteral(SCREENSHOTS_SCRIPT), {out.path()});
  ASSERT_TRUE(script.waitForFinished(120000));
  ASSERT_EQ(script.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

  start();
  const std::vector<platform::Form *> windows = {
      program->window<Form5>(), program->window<View>(),         program->window<FindRecipe>(),
      program->window<New1>(),  program->window<AddIngredent>(), program->window<NewIngredent>()};
  QStringList expected;
  for (platform::Form *w : windows) {
    const QString file = w->objectName() + QStringLiteral(".png");
    SCOPED_TRACE(file.toStdString());
    expected << file;
    const QImage picture(QDir(out.path()).filePath(file));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), w->size());
    // A picture of the window, not an empty area: its controls are drawn in more than one colour.
    EXPECT_GT(picture.convertToFormat(QImage::Format_Indexed8).colorCount(), 8);
  }
  expected.sort();
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name), expected);
}

}  // namespace
