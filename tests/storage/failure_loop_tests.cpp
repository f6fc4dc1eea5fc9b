// Every file operation of each write path fails in turn, alone and together with every later one, and
// every write also writes half its bytes and fails. After each run the failure was reported with the
// file's name as the user gave it and the system's reason, and no scratch file is left behind. A reported
// failure leaves the files exactly as they were, unless the undo failed as well (only possible when every
// later operation fails too, or once the rebuild's rename is done): then the reason says the file may hold
// the change, and each file holds exactly the old or exactly the new bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/appendall.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/failinglayer.h"
#include "tests/support/failureloop.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testsupport::FailingLayer;
using testsupport::FailurePoint;
using testsupport::Op;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

template <typename Record>
std::string bytesOf(const Record &r) {
  return std::string(r.bytes.begin(), r.bytes.end());
}

std::string recipes(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    RecipeRecord r = testsupport::recipe("Recipe " + std::to_string(i));
    r.set(RecipeRecord::Field::Preparation, "Stir.\nServe " + std::to_string(i) + ".");
    s += bytesOf(r);
  }
  return s;
}

std::string ingredients(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += bytesOf(testsupport::ingredient("Item " + std::to_string(i)));
  return s;
}

// One write path: the files it may change, as they are before and as the write leaves them.
struct WritePath {
  struct File {
    DataFile data;
    std::string before;
    std::string after;
  };
  std::vector<File> files;
  std::optional<DataFile> scratch;          // a file that must not remain afterwards
  std::optional<std::string> staleScratch;  // bytes of an older scratch file present before the write
  std::optional<fs::path> aloneIn;          // a folder where the first file must stay the only one
  std::function<void()> write;
};

class FailureLoop : public testing::Test {
 protected:
  DataFile named(const char *dosName, const char *onDisk) { return DataFile{dosName, dir / onDisk}; }

  void reset(const WritePath &w) {
    for (const auto &f : w.files) writeBytes(f.data.host, f.before);
    if (w.scratch) {
      std::error_code ec;
      fs::remove(w.scratch->host, ec);
      if (w.staleScratch) writeBytes(w.scratch->host, *w.staleScratch);
    }
  }

  // Whether the failed operation came after the rebuild's rename, when the new file is in place.
  static bool afterRename(const FailingLayer &layer) {
    const auto &log = layer.log();
    const auto end = log.begin() + (layer.firstFailure()->n - 1);
    return std::find(log.begin(), end, Op::Rename) != end;
  }

  // The name, as the user gave it, of what the failed operation concerned: the data folder for its lock,
  // the ingredient file for the flush of the folder after the rebuild's rename, else the file.
  static std::string nameOf(const WritePath &w, const FailingLayer &layer) {
    const auto &failure = *layer.firstFailure();
    if (afterRename(layer)) return w.files.front().data.name;
    if (failure.op == Op::Lock) return "C:\\SAFFREL";
    for (const auto &f : w.files)
      if (f.data.host == failure.path) return f.data.name;
    if (w.aloneIn && failure.path.parent_path() == *w.aloneIn) return w.files.front().data.name;
    if (w.scratch && w.scratch->host == failure.path) return w.scratch->name;
    return "(unknown file " + failure.path.string() + ")";
  }

  void runLoop(const WritePath &w) {
    testsupport::forEachFailure(
        [&] { reset(w); },
        [&](const FailurePoint &point, FailingLayer &layer) {
          std::optional<StorageError> error;
          try {
            w.write();
          } catch (const StorageError &e) {
            error = e;
          }
          if (!point.fails) {
            EXPECT_FALSE(error) << error->path() << ": " << error->reason();
          } else if (!error) {
            ADD_FAILURE() << "a failed write was not reported";
          }
          bool mayHold = false;
          if (point.fails && error) {
            ASSERT_TRUE(layer.firstFailure());
            const auto &failure = *layer.firstFailure();
            EXPECT_EQ(error->path(), nameOf(w, layer));
            mayHold = testsupport::saysMayHoldChange(error->reason());
            if (mayHold) {
              EXPECT_TRUE(point.sticky || afterRename(layer)) << "an undo that could not fail failed";
            }
            EXPECT_EQ(error->reason(), failure.action + ": " + std::strerror(point.error) +
                                           (mayHold ? std::string(kMayHoldChange) : ""));
          }
          for (const auto &f : w.files) {
            const std::string now = readBytes(f.data.host);
            if (!point.fails || !error)
              EXPECT_TRUE(now == f.after) << f.data.name << " does not hold the new bytes";
            else if (mayHold)
              EXPECT_TRUE(now == f.before || now == f.after)
                  << f.data.name << " is neither the old nor the new file (" << now.size() << " bytes)";
            else
              EXPECT_TRUE(now == f.before)
                  << f.data.name << " is not the old file (" << now.size() << " bytes)";
          }
          if (w.aloneIn) {
            // Only a cleanup that itself failed may leave the new file beside the old one.
            for (const auto &e : fs::directory_iterator(*w.aloneIn)) {
              if (fs::equivalent(e.path(), w.files.front().data.host)) continue;
              EXPECT_TRUE(point.fails && layer.failures(Op::Remove) > 0) << e.path().filename() << " remains";
              fs::remove(e.path());
            }
          }
          if (!w.scratch) return;
          // Only a cleanup that itself failed may leave the scratch file, or a failure before the older
          // one was reached.
          if (fs::exists(w.scratch->host)) {
            const bool untouched = w.staleScratch && readBytes(w.scratch->host) == *w.staleScratch;
            EXPECT_TRUE(point.fails && (layer.failures(Op::Remove) > 0 || untouched))
                << "the scratch file remains";
            // The next write gets rid of it.
            layer.clear();
            EXPECT_NO_THROW(w.write());
            EXPECT_FALSE(fs::exists(w.scratch->host));
          }
        });
  }

  TempDir dir;
};

TEST_F(FailureLoop, AppendRecipe) {
  struct Case {
    const char *name;
    std::string before;
  };
  const Case cases[] = {
      {"EmptyFile", ""},
      {"ThreeRecipes", recipes(3)},
      {"StrayBytesAfterTheLastRecord", recipes(3) + std::string(100, '#')},
  };
  const RecipeRecord added = testsupport::recipe("Leek soup");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DataFile file = named("C:\\SAFFREL\\RECIPE.SFN", "recipe.sfn");
    const std::string whole = c.before.substr(0, c.before.size() / RecipeRecord::kSize * RecipeRecord::kSize);
    runLoop({{{file, c.before, whole + bytesOf(added)}}, {}, {}, {}, [&] { appendRecipe(file, added); }});
  }
}

TEST_F(FailureLoop, RewriteRecipe) {
  const DataFile file = named("C:\\SAFFREL\\RECIPE.SFN", "Recipe.Sfn");
  const std::string before = recipes(3) + "tail";
  RecipeRecord changed = testsupport::recipe("Recipe 2");
  changed.set(RecipeRecord::Field::Type, "Soup");
  std::string after = before;
  after.replace(RecipeRecord::kSize, RecipeRecord::kSize, bytesOf(changed));
  runLoop({{{file, before, after}}, {}, {}, {}, [&] { rewriteRecipe(file, 2, changed); }});
}

TEST_F(FailureLoop, AppendIngredient) {
  const DataFile file = named("C:\\SAFFREL\\ingreds.sfn", "INGREDS.SFN");
  const IngredientRecord added = testsupport::ingredient("Saffron", "n");
  for (const std::string &before : {std::string(), ingredients(5), ingredients(5) + "odd"}) {
    SCOPED_TRACE(before.size());
    const std::string whole =
        before.substr(0, before.size() / IngredientRecord::kSize * IngredientRecord::kSize);
    runLoop({{{file, before, whole + bytesOf(added)}}, {}, {}, {}, [&] { appendIngredient(file, added); }});
  }
}

// Large enough that the rebuild reads and writes several blocks.
TEST_F(FailureLoop, DeleteIngredient) {
  constexpr int kRecords = 30000;
  const std::string all = ingredients(kRecords);
  const auto without = [&](std::uint32_t d) {
    if (d < 1 || d > kRecords) return all;
    std::string s = all;
    s.erase((d - 1) * IngredientRecord::kSize, IngredientRecord::kSize);
    return s;
  };
  struct Case {
    const char *name;
    std::uint32_t d;
    std::string tail;  // bytes after the last whole record, which the rebuild drops
    std::optional<std::string> stale;
  };
  const Case cases[] = {
      {"First", 1, "", std::nullopt},
      {"InTheSecondBlock", 12000, "", std::nullopt},
      {"Last", kRecords, "", std::nullopt},
      {"NoneSelected", 0, "", std::nullopt},
      {"OlderScratchFileAndStrayBytes", 7, "stray", std::string(50, 'x')},
  };
  const DataFile file = named("C:\\SAFFREL\\ingreds.sfn", "Ingreds.sfn");
  const DataFile scratch = named("C:\\SAFFREL\\temp.sfn", "temp.sfn");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    runLoop({{{file, all + c.tail, without(c.d)}}, scratch, c.stale, {}, [&] {
               deleteIngredient(file, scratch, c.d);
             }});
  }
}

// The ingredient file is a link to a file in another folder: the new file is made there.
TEST_F(FailureLoop, DeleteLinkedIngredient) {
  const std::string all = ingredients(40);
  std::string after = all;
  after.erase(5 * IngredientRecord::kSize, IngredientRecord::kSize);
  fs::create_directory(dir / "kept");
  fs::create_symlink(dir / "kept" / "ingreds.sfn", dir / "ingreds.sfn");
  const DataFile file = named("C:\\SAFFREL\\ingreds.sfn", "ingreds.sfn");
  const DataFile scratch = named("C:\\SAFFREL\\temp.sfn", "temp.sfn");
  runLoop({{{file, all, after}}, scratch, {}, dir / "kept", [&] { deleteIngredient(file, scratch, 6); }});
  EXPECT_TRUE(fs::is_symlink(dir / "ingreds.sfn"));
}

// An import: both files change together or neither does.
TEST_F(FailureLoop, AppendAll) {
  const DataFile recipeFile = named("C:\\SAFFREL\\RECIPE.SFN", "RECIPE.SFN");
  const DataFile ingredientFile = named("C:\\SAFFREL\\ingreds.sfn", "ingreds.sfn");
  const std::vector<RecipeRecord> added = {testsupport::recipe("Leek soup"), testsupport::recipe("Pilaf")};
  const std::vector<IngredientRecord> addedItems = {testsupport::ingredient("Leek"),
                                                    testsupport::ingredient("Rice")};
  const std::string recipesBefore = recipes(3) + "stray", itemsBefore = ingredients(2);
  std::string recipesAfter = recipes(3), itemsAfter = itemsBefore;
  for (const auto &r : added) recipesAfter += bytesOf(r);
  for (const auto &i : addedItems) itemsAfter += bytesOf(i);
  runLoop({{{recipeFile, recipesBefore, recipesAfter}, {ingredientFile, itemsBefore, itemsAfter}},
           {},
           {},
           {},
           [&] {
             appendAll(recipeFile, {&added[0], &added[1]}, ingredientFile, addedItems);
           }});
}

}  // namespace
}  // namespace storage
