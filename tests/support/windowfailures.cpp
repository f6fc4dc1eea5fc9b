#include "tests/support/windowfailures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/services.h"
#include "storage/error.h"
#include "storage/recordfile.h"
#include "tests/support/failureloop.h"
#include "tests/support/fakeservices.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The store's file and its journal beside the recipe file: put back as they were before each run.
class StoreFiles {
 public:
  explicit StoreFiles(const fs::path &file)
      : store_(file.parent_path() / "recipe.db"), journal_(file.parent_path() / "recipe.db-journal") {
    if (fs::exists(store_)) bytes_ = testsupport::readBytes(store_);
  }
  void putBack() const {
    fs::remove(store_);
    fs::remove(journal_);
    if (bytes_) testsupport::writeBytes(store_, *bytes_);
  }

 private:
  fs::path store_, journal_;
  std::optional<std::string> bytes_;
};

}  // namespace

void failEachOperation(ScriptedDialogs &dialogs, const WindowWrite &w) {
  const std::string before = testsupport::readBytes(w.file);
  const StoreFiles store(w.file);
  const std::string wholeBefore = w.readBack ? w.readBack() : std::string();
  // Read under the real file layer, so that the reading is not counted as the write's.
  const auto readBack = [&](testsupport::FailingLayer &layer) {
    storage::setFileLayer(nullptr);
    const std::string whole = w.readBack();
    storage::setFileLayer(&layer);
    return whole;
  };
  testsupport::forEachFailure(
      [&] {
        testsupport::writeBytes(w.file, before);
        store.putBack();
        w.prepare();
      },
      [&](const testsupport::FailurePoint &point, testsupport::FailingLayer &layer) {
        if (!point.fails) {
          w.act();
          EXPECT_EQ(testsupport::readBytes(w.file), w.after);
          EXPECT_TRUE(w.done());
          if (w.readBack) {
            EXPECT_EQ(readBack(layer), w.wholeAfter);
          }
          return;
        }
        const qsizetype shown = dialogs.shown.size();
        // The data folder (its lock) or a file in it.
        dialogs.expectMessageStartingWith(platform::kAppTitle, "C:\\SAFFREL", platform::Dialogs::Icon::Stop);
        w.act();
        if (w.readBack && dialogs.shown.size() == shown) {
          dialogs.forgetUnasked();
          EXPECT_EQ(testsupport::readBytes(w.file), w.after) << "a failure went unreported";
          EXPECT_EQ(readBack(layer), w.wholeAfter) << "a failure went unreported";
          EXPECT_TRUE(w.done());
          return;
        }
        ASSERT_TRUE(dialogs.allAsked());
        ASSERT_EQ(dialogs.shown.size(), shown + 1);
        const std::string text = dialogs.shown.last().toStdString();
        EXPECT_TRUE(text.starts_with("C:\\SAFFREL\\") || text.starts_with("C:\\SAFFREL\n")) << text;
        const bool mayHold = testsupport::saysMayHoldChange(text);
        const std::string reason =
            std::strerror(point.error) + std::string(mayHold ? storage::kMayHoldChange : "");
        // SQLite tells the system's reason for a failing statement but not for a failing commit.
        const bool storeWords = text == "C:\\SAFFREL\\recipe.db\ndisk I/O error";
        EXPECT_TRUE(storeWords || text.ends_with(reason)) << text;
        const std::string now = testsupport::readBytes(w.file);
        if (mayHold) {
          // Only when the undo fails as well, or once a rebuild's new file is in place.
          EXPECT_TRUE(point.sticky || now == w.after) << text;
          EXPECT_TRUE(now == before || now == w.after) << "the file is neither the old nor the new one";
        } else {
          EXPECT_TRUE(now == before) << "a reported failure left the file changed";
        }
        if (w.readBack) {
          const std::string whole = readBack(layer);
          EXPECT_TRUE(whole == wholeBefore || (mayHold && whole == w.wholeAfter))
              << "the recipe reads back neither as it was nor as written: " << whole;
        }
        EXPECT_TRUE(w.kept());
      });
}
