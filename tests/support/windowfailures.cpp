#include "tests/support/windowfailures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/services.h"
#include "tests/support/failureloop.h"
#include "tests/support/fakeservices.h"
#include "tests/support/tempdir.h"

void failEachOperation(ScriptedDialogs &dialogs, const WindowWrite &w) {
  const std::string before = testsupport::readBytes(w.file);
  testsupport::forEachFailure(
      [&] {
        testsupport::writeBytes(w.file, before);
        w.prepare();
      },
      [&](const testsupport::FailurePoint &point, testsupport::FailingLayer &) {
        if (!point.fails) {
          w.act();
          EXPECT_EQ(testsupport::readBytes(w.file), w.after);
          EXPECT_TRUE(w.done());
          return;
        }
        const qsizetype shown = dialogs.shown.size();
        dialogs.expectMessageStartingWith(platform::kAppTitle, "C:\\SAFFREL\\",
                                          platform::Dialogs::Icon::Stop);
        w.act();
        ASSERT_TRUE(dialogs.allAsked());
        ASSERT_EQ(dialogs.shown.size(), shown + 1);
        EXPECT_TRUE(dialogs.shown.last().endsWith(QString::fromLocal8Bit(std::strerror(point.error))))
            << dialogs.shown.last().toStdString();
        const std::string now = testsupport::readBytes(w.file);
        EXPECT_TRUE(now == before || now == w.after) << "the file is neither the old nor the new one";
        EXPECT_TRUE(w.kept());
      });
}
