#include "tests/support/windowfailures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/services.h"
#include "storage/error.h"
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
        // The data folder (its lock) or a file in it.
        dialogs.expectMessageStartingWith(platform::kAppTitle, "C:\\SAFFREL", platform::Dialogs::Icon::Stop);
        w.act();
        ASSERT_TRUE(dialogs.allAsked());
        ASSERT_EQ(dialogs.shown.size(), shown + 1);
        const std::string text = dialogs.shown.last().toStdString();
        EXPECT_TRUE(text.starts_with("C:\\SAFFREL\\") || text.starts_with("C:\\SAFFREL\n")) << text;
        const bool mayHold = testsupport::saysMayHoldChange(text);
        const std::string reason =
            std::strerror(point.error) + std::string(mayHold ? storage::kMayHoldChange : "");
        EXPECT_TRUE(text.ends_with(reason)) << text;
        const std::string now = testsupport::readBytes(w.file);
        if (mayHold) {
          // Only when the undo fails as well, or once a rebuild's new file is in place.
          EXPECT_TRUE(point.sticky || now == w.after) << text;
          EXPECT_TRUE(now == before || now == w.after) << "the file is neither the old nor the new one";
        } else {
          EXPECT_TRUE(now == before) << "a reported failure left the file changed";
        }
        EXPECT_TRUE(w.kept());
      });
}
