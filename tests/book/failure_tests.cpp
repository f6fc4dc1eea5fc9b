// Every save path of the book under the failure loop, with the record files' operations and the store's
// counted as one sequence: whichever operation fails, and however, every record is old or new, every row
// applies to its record or is ignored, and each recipe read back is the old or the new one. A reported
// failure leaves the old recipes; a save that reports nothing has saved.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "storage/error.h"
#include "tests/book/bookfixture.h"
#include "tests/support/failureloop.h"

namespace booktest {
namespace {

namespace fs = std::filesystem;
using testsupport::FailingLayer;
using testsupport::FailurePoint;
using testsupport::readBytes;
using testsupport::writeBytes;

class BookFailures : public BookTest {
 protected:
  // The book holding `before` (and an ingredient file), kept as bytes to put back before each run.
  void start(const std::vector<exchange::Recipe> &before) {
    fs::remove(file.host);
    fs::remove(storePath());
    testsupport::writeIngredients(ingredients.host, {testsupport::ingredient("Salt")});
    old = fill(before);
    saved.clear();
    for (const auto &p : {file.host, storePath(), ingredients.host})
      saved.push_back(fs::exists(p) ? std::optional(readBytes(p)) : std::nullopt);
  }

  // The book as start() left it, its store remade in the earlier form, as what each run begins from.
  void startOldForm(const std::vector<exchange::Recipe> &before) {
    start(before);
    makeOldForm();
    saved.clear();
    for (const auto &p : {file.host, storePath(), ingredients.host})
      saved.push_back(fs::exists(p) ? std::optional(readBytes(p)) : std::nullopt);
  }

  void reset() {
    const fs::path paths[] = {file.host, storePath(), ingredients.host};
    for (std::size_t i = 0; i < saved.size(); ++i) {
      fs::remove(paths[i]);
      if (saved[i]) writeBytes(paths[i], *saved[i]);
    }
    fs::remove(journalPath());
    // The new file of a rebuild whose cleanup failed, which a later one by this process would not take for
    // a killed one's.
    for (const auto &e : fs::directory_iterator(dir.path()))
      if (e.path().extension() == ".new") fs::remove(e.path());
  }

  // What reads back is either `old` or `now` as a whole, each record with the recipe of the same side; a
  // mix or anything else fails, as does the wrong side where the outcome says which it must be.
  void expectOldOrNew(const std::vector<book::Entry> &now, bool mustBeOld, bool mustBeNew) {
    const auto all = readAll();
    const auto matches = [&](const std::vector<book::Entry> &side) {
      if (all.size() != side.size()) return false;
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].record.bytes != side[i].record.bytes || all[i].recipe != side[i].recipe) return false;
      return true;
    };
    const bool isOld = matches(old), isNew = matches(now);
    EXPECT_TRUE(isOld || isNew) << "neither the old nor the new recipes (" << all.size() << " records)";
    if (mustBeOld) {
      EXPECT_TRUE(isOld) << "a reported failure left the book changed";
    }
    if (mustBeNew) {
      EXPECT_TRUE(isNew) << "a save that reported nothing did not save";
    }
  }

  // Runs the loop over `write`, which turns the book from `old` into `now`.
  void runLoop(const std::function<void()> &write, const std::vector<book::Entry> &now) {
    testsupport::forEachFailure(
        [&] { reset(); },
        [&](const FailurePoint &point, FailingLayer &layer) {
          std::optional<storage::StorageError> error;
          try {
            write();
          } catch (const storage::StorageError &e) {
            error = e;
          }
          if (!point.fails) {
            EXPECT_FALSE(error) << error->path() << ": " << error->reason();
          }
          bool mayHold = false;
          if (error) {
            mayHold = testsupport::saysMayHoldChange(error->reason());
            if (mayHold) {
              // Or the folder's flush after a rebuild's rename: the new file is in place, perhaps not
              // on the disk.
              const auto &log = layer.log();
              const auto failed = log.begin() + (layer.firstFailure()->n - 1);
              EXPECT_TRUE(point.sticky || std::find(log.begin(), failed, testsupport::Op::Rename) != failed)
                  << "an undo that could not fail failed";
            }
            const std::string names[] = {file.name, ingredients.name, "C:\\SAFFREL\\recipe.db",
                                         "C:\\SAFFREL"};
            EXPECT_NE(std::find(std::begin(names), std::end(names), error->path()), std::end(names))
                << error->path();
            // SQLite tells the system's reason for a failing statement but not for a failing commit.
            const bool storeWords =
                error->path() == "C:\\SAFFREL\\recipe.db" && error->reason() == "disk I/O error";
            EXPECT_TRUE(storeWords || error->reason().find(std::strerror(point.error)) != std::string::npos)
                << error->reason();
          }
          // Read back through the real files, so that the reading is not counted as the save's.
          storage::setFileLayer(nullptr);
          expectOldOrNew(now, error && !mayHold, !error);
          storage::setFileLayer(&layer);
        });
  }

  std::vector<book::Entry> old;
  std::vector<std::optional<std::string>> saved;
};

TEST_F(BookFailures, Append) {
  struct Case {
    const char *what;
    exchange::Recipe added;
  };
  const Case cases[] = {{"a recipe that needs a row", recipe("Added", 900, 30)},
                        {"a recipe that fits its record", recipe("Added")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start({recipe("First", 700), recipe("Second")});
    std::vector<book::Entry> now = old;
    now.push_back(prepared(c.added));
    runLoop([&] { book::append(file, now.back()); }, now);
  }
}

TEST_F(BookFailures, AppendToABookWithoutStore) {
  start({recipe("First"), recipe("Second")});
  std::vector<book::Entry> now = old;
  now.push_back(prepared(recipe("Added", 900)));
  runLoop([&] { book::append(file, now.back()); }, now);
}

// The first write converts the store: whichever operation of the conversion fails, the book reads as it
// was, from the old store or the new.
TEST_F(BookFailures, AppendConvertingAStoreOfTheEarlierForm) {
  startOldForm({recipe("First", 700), recipe("Second"), recipe("Third", 800)});
  std::vector<book::Entry> now = old;
  now.push_back(prepared(recipe("Added", 900)));
  runLoop([&] { book::append(file, now.back()); }, now);
}

TEST_F(BookFailures, AppendAll) {
  start({recipe("First", 700)});
  std::vector<book::Entry> now = old;
  for (int i = 0; i < 4; ++i)
    now.push_back(prepared(recipe("Imported " + std::to_string(i), i % 2 ? 0 : 800)));
  std::vector<const book::Entry *> added;
  for (std::size_t i = 1; i < now.size(); ++i) added.push_back(&now[i]);
  runLoop([&] { book::appendAll(file, added, ingredients, {testsupport::ingredient("Pepper")}); }, now);
}

TEST_F(BookFailures, SaveAsEdited) {
  const exchange::Recipe edited = recipe("Second", 700);
  exchange::Recipe beyond = edited;  // the same record
  beyond.preparation += " And more.";
  exchange::Recipe retyped = edited;
  retyped.type = "Starter";
  struct Case {
    const char *what;
    exchange::Recipe before, after;
  };
  const Case cases[] = {
      {"text beyond the record", edited, beyond},
      {"the record changes", edited, retyped},
      {"now fits its record", edited, recipe("Second")},
      {"now needs a row", recipe("Second"), edited},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start({recipe("First", 700), c.before, recipe("Third", 800)});
    std::vector<book::Entry> now = old;
    now[1] = prepared(c.after);
    const book::Loaded loaded = book::read(file, 2);
    runLoop([&] { EXPECT_EQ(book::rewrite(file, 2, now[1], &loaded), book::Rewritten::Done); }, now);
  }
}

TEST_F(BookFailures, Delete) {
  struct Case {
    const char *what;
    std::vector<std::uint32_t> numbers;
  };
  const Case cases[] = {{"a recipe with a row, before others with rows", {1}},
                        {"a recipe that fits, and the last", {2, 4}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start({recipe("First", 700), recipe("Second"), recipe("Third", 800), recipe("Fourth", 600)});
    std::vector<book::Entry> now;
    std::vector<book::Taken> taken;
    for (std::uint32_t n = 1; n <= old.size(); ++n) {
      if (std::find(c.numbers.begin(), c.numbers.end(), n) == c.numbers.end())
        now.push_back(old[n - 1]);
      else
        taken.push_back({n, old[n - 1].record});
    }
    runLoop([&] { EXPECT_EQ(book::remove(file, taken), book::Rewritten::Done); }, now);
  }
}

}  // namespace
}  // namespace booktest
