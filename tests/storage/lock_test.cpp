// The data folder's lock: another program holding it is waited for and then reported, this thread's own
// lock is joined, a file system without locks is used as it is, and two programs writing at once lose
// nothing.

#include "storage/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/failinglayer.h"
#include "tests/support/nfslayer.h"
#include "tests/support/tempdir.h"
#include "tests/support/writers.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;

// Another program's lock on a folder (or, opened as `flags` say, a file): a separate open description of it.
class ForeignLock {
 public:
  ForeignLock(const fs::path &dir, int how, int flags = O_RDONLY | O_DIRECTORY)
      : fd_(::open(dir.c_str(), flags | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, how), 0);
  }
  ~ForeignLock() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class Lock : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeRecipes(dir / "RECIPE.SFN", {testsupport::recipe("Stew")});
    testsupport::writeIngredients(dir / "INGREDS.SFN", {testsupport::ingredient("Salt")});
  }
  DataFile recipes() const { return {"C:\\SAFFREL\\RECIPE.SFN", dir / "RECIPE.SFN"}; }
  DataFile ingredients() const { return {"C:\\SAFFREL\\INGREDS.SFN", dir / "INGREDS.SFN"}; }
  DataFile scratch() const { return {"C:\\SAFFREL\\TEMP.SFN", dir / "TEMP.SFN"}; }

  // Another program holding `locked` (opened as `flags` say) shared lets a read go ahead; holding it
  // shared keeps a write out, and holding it exclusive a read, each after a wait.
  void waitsForAnotherProgram(const fs::path &locked, int flags) {
    struct Case {
      const char *name;
      int foreign;  // LOCK_SH or LOCK_EX
      bool write;
      bool goesAhead;
    };
    const Case cases[] = {
        {"ReadBesideAReader", LOCK_SH, false, true},
        {"WriteBesideAReader", LOCK_SH, true, false},
        {"ReadBesideAWriter", LOCK_EX, false, false},
    };
    const std::string before = readBytes(dir / "RECIPE.SFN");
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      ForeignLock foreign(locked, c.foreign | LOCK_NB, flags);
      const auto start = std::chrono::steady_clock::now();
      try {
        if (c.write)
          appendRecipe(recipes(), testsupport::recipe("Soup"));
        else
          EXPECT_TRUE(findRecipe(recipes(), "stew"));
        EXPECT_TRUE(c.goesAhead) << "went ahead while another program held the lock";
      } catch (const StorageError &e) {
        EXPECT_FALSE(c.goesAhead) << e.what();
        EXPECT_EQ(e.path(), "C:\\SAFFREL");
        EXPECT_EQ(e.reason(), "in use by another program");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "it did not wait";
      }
      EXPECT_EQ(readBytes(dir / "RECIPE.SFN"), before);
    }
  }

  TempDir dir;
};

TEST_F(Lock, AnotherProgramsLockIsWaitedForThenReported) {
  waitsForAnotherProgram(dir.path(), O_RDONLY | O_DIRECTORY);
}

TEST_F(Lock, ALockReleasedWhileWaitingLetsTheWriteGoAhead) {
  const testsupport::LockPatience patience;  // however late the releaser runs
  ForeignLock foreign(dir.path(), LOCK_EX | LOCK_NB);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    foreign.release();
  });
  EXPECT_EQ(appendRecipe(recipes(), testsupport::recipe("Soup")), 2u);
  releaser.join();
}

// A save with its duplicate check holds the lock from the check on; what it calls joins that lock.
TEST_F(Lock, TheFunctionsJoinTheLockThisThreadHolds) {
  {
    const DataLock lock(recipes(), LockMode::Exclusive);
    EXPECT_FALSE(findRecipe(recipes(), "Soup"));
    EXPECT_EQ(appendRecipe(recipes(), testsupport::recipe("Soup")), 2u);
    EXPECT_EQ(appendIngredient(ingredients(), testsupport::ingredient("Rice")), 2u);
    deleteIngredient(ingredients(), scratch(), 1);
    // Another program meanwhile finds the folder taken.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
    ::close(fd);
  }
  EXPECT_EQ(recipeCount(recipes()), 2u);
  EXPECT_TRUE(findIngredient(ingredients(), "Rice"));
  EXPECT_FALSE(findIngredient(ingredients(), "Salt"));
  // Released with the last DataLock.
  ForeignLock after(dir.path(), LOCK_EX | LOCK_NB);
}

// Moving from shared to exclusive is not atomic: another writer could come between.
TEST_F(Lock, AWriteUnderASharedLockIsAProgrammingError) {
  const DataLock lock(recipes(), LockMode::Shared);
  EXPECT_TRUE(findRecipe(recipes(), "Stew"));
  EXPECT_THROW(appendRecipe(recipes(), testsupport::recipe("Soup")), std::logic_error);
  EXPECT_EQ(recipeCount(recipes()), 1u);
}

TEST_F(Lock, AFileSystemWithoutLocksIsUsedUnlocked) {
  for (const int error : {ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    testsupport::FailingLayer layer;
    testsupport::LayerScope scope(layer);
    layer.failAt(testsupport::Op::Lock, 2, error);  // opening the folder works; locking it does not
    const std::uint32_t n = recipeCount(recipes());
    layer.failAt(testsupport::Op::Lock, 2, error);
    EXPECT_EQ(appendRecipe(recipes(), testsupport::recipe("Soup")), n + 1);
    EXPECT_EQ(layer.failures(), 2);
  }
}

// Two programs, each making a fixed number of each kind of write at the same time as the other: every
// record written and not deleted is there once, whole, with its last change.
TEST_F(Lock, TwoProgramsWritingAtOnceLoseNothing) {
  constexpr int kRounds = 25;
  const auto recipeName = [](int p, int k) {
    return "P" + std::to_string(p) + " recipe " + std::to_string(k);
  };
  const auto itemName = [](int p, int k) { return "P" + std::to_string(p) + " item " + std::to_string(k); };
  const auto work = [&](int p) {
    for (int k = 0; k < kRounds; ++k) {
      appendRecipe(recipes(), testsupport::recipe(recipeName(p, k)));
      {
        // Save as edited of the recipe this program just wrote, found by its number.
        const DataLock lock(recipes(), LockMode::Exclusive);
        const auto found = findRecipe(recipes(), recipeName(p, k));
        if (!found) throw std::runtime_error("own recipe lost");
        RecipeRecord edited = found->record;
        edited.set(RecipeRecord::Field::Type, "Edited " + std::to_string(p));
        rewriteRecipe(recipes(), found->number, edited);
      }
      appendIngredient(ingredients(), testsupport::ingredient(itemName(p, k)));
      if (k % 2 == 1) {
        // Deletes its previous item, found by its number under the same lock.
        const DataLock lock(ingredients(), LockMode::Exclusive);
        std::uint32_t d = 0;
        scanIngredients(ingredients(), [&](std::uint32_t r, const IngredientRecord &rec) {
          if (!sameText(rec.name(), itemName(p, k - 1))) return false;
          d = r;
          return true;
        });
        if (d == 0) throw std::runtime_error("own item lost");
        deleteIngredient(ingredients(), scratch(), d);
      }
    }
  };
  testsupport::runWriters(2, work);

  EXPECT_EQ(fs::file_size(dir / "RECIPE.SFN") % RecipeRecord::kSize, 0u) << "a torn recipe";
  EXPECT_EQ(fs::file_size(dir / "INGREDS.SFN") % IngredientRecord::kSize, 0u) << "a torn ingredient";
  std::map<std::string, std::string> types;  // name -> type, once each
  scanRecipes(recipes(), [&](std::uint32_t, const RecipeRecord &r) {
    EXPECT_TRUE(types.emplace(r.get(RecipeRecord::Field::Name), r.get(RecipeRecord::Field::Type)).second)
        << "twice: " << r.get(RecipeRecord::Field::Name);
    return false;
  });
  std::multiset<std::string> items;
  scanIngredients(ingredients(), [&](std::uint32_t, const IngredientRecord &r) {
    items.insert(std::string(trimRight(r.name())));
    return false;
  });
  std::map<std::string, std::string> expectedTypes = {
      {testsupport::recipe("Stew").get(RecipeRecord::Field::Name),
       testsupport::recipe("Stew").get(RecipeRecord::Field::Type)}};
  std::multiset<std::string> expectedItems = {"Salt"};
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < kRounds; ++k) {
      RecipeRecord r = testsupport::recipe(recipeName(p, k));
      r.set(RecipeRecord::Field::Type, "Edited " + std::to_string(p));
      expectedTypes.emplace(r.get(RecipeRecord::Field::Name), r.get(RecipeRecord::Field::Type));
      if (k % 2 == 1 || k == kRounds - 1) expectedItems.insert(itemName(p, k));
    }
  EXPECT_EQ(types, expectedTypes);
  EXPECT_EQ(items, expectedItems);
}

}  // namespace
}  // namespace storage

namespace storage {
namespace {

TEST_F(Lock, OnNfsReadersAndWritersLockTheRecipeFileInstead) {
  testsupport::NfsLayer nfs;
  testsupport::LayerScope scope(nfs);
  EXPECT_EQ(appendRecipe(recipes(), testsupport::recipe("Soup")), 2u) << "every write refused";
  EXPECT_EQ(appendIngredient(ingredients(), testsupport::ingredient("Rice")), 2u);
  EXPECT_TRUE(findRecipe(recipes(), "Soup"));
  EXPECT_FALSE(fs::exists(dir / "recipe.sfn")) << "the recipe file is found by the case rule";

  waitsForAnotherProgram(dir / "RECIPE.SFN", O_RDWR);  // as another program locks it on NFS
}

TEST_F(Lock, OnNfsWithoutAWritableRecipeFileTheFolderIsUsedUnlocked) {
  testsupport::NfsLayer nfs;
  testsupport::LayerScope scope(nfs);
  fs::remove(dir / "RECIPE.SFN");
  DataFile readOnly = recipes(), ingredientsReadOnly = ingredients();
  readOnly.readOnly = ingredientsReadOnly.readOnly = true;
  EXPECT_EQ(recipeCount(readOnly), 0u);
  EXPECT_TRUE(findIngredient(ingredientsReadOnly, "Salt"));
  EXPECT_FALSE(fs::exists(dir / "RECIPE.SFN")) << "a reader made the recipe file";

  nfs.refuseWriting = true;
  EXPECT_EQ(appendIngredient(ingredients(), testsupport::ingredient("Rice")), 2u);
  EXPECT_FALSE(fs::exists(dir / "recipe.sfn"));

  nfs.refuseWriting = false;  // a writer makes the recipe file to lock it, as its first save would
  EXPECT_EQ(appendIngredient(ingredients(), testsupport::ingredient("Oil")), 3u);
  EXPECT_TRUE(fs::exists(dir / "recipe.sfn"));
}

}  // namespace
}  // namespace storage
