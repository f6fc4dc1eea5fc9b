/*
 * Makes chosen file operations fail and checks what the storage functions report and what they
 * leave on disk. A FailingLayer is told which occurrence of an operation fails and with which
 * errno, and a LayerScope puts it in force until the block ends. storageErrorOf turns the
 * exception into a value whose path and reason can be compared. The fixture files are written
 * before the failure is planned, so it can only hit the call under test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using testsupport::FailingLayer;
using testsupport::LayerScope;
using testsupport::Op;
using testsupport::readBytes;
using testsupport::TempDir;

// Runs fn, which must throw StorageError; returns it.
template <typename Fn>
StorageError storageErrorOf(Fn &&fn) {
  try {
    fn();
  } catch (const StorageError &e) {
    return e;
  }
  // ADD_FAILURE marks the test as failed but does not return, so a value is still needed; FAIL()
  // would not compile in a function that returns one.
  ADD_FAILURE() << "no StorageError";
  return StorageError("", "");
}

TEST(StorageFailure, FullDiskOnAppendIsReported) {
  TempDir dir;
  testsupport::writeRecipes(dir / "RECIPE.SFN", {testsupport::recipe("A")});
  struct Case {
    Op op;
    int error;
    const char *action;
  };
  const Case cases[] = {
      {Op::Write, ENOSPC, "cannot write: "},
      {Op::Sync, EIO, "cannot flush to disk: "},
      {Op::Close, EIO, "cannot close: "},
      {Op::Open, EACCES, "cannot open: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action);
    FailingLayer layer;
    LayerScope scope(layer);
    layer.failAt(c.op, 1, c.error);
    const StorageError e = storageErrorOf([&] {
      appendRecipe(DataFile{"C:\\SAFFREL\\RECIPE.SFN", dir / "RECIPE.SFN"}, testsupport::recipe("B"));
    });
    // The error names the file as DataFile gives it, not by its path on disk.
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\RECIPE.SFN");
    EXPECT_EQ(e.reason(), c.action + std::string(std::strerror(c.error)));
    EXPECT_EQ(layer.failures(), 1);
  }
  {
    FailingLayer layer;
    LayerScope scope(layer);
    layer.failAt(Op::Write, 1, ENOSPC);
    EXPECT_THROW(appendIngredient(dir.file("INGRED.SFN"), testsupport::ingredient("Salt")), StorageError);
  }
}

TEST(StorageFailure, ReadErrorsAreReported) {
  TempDir dir;
  testsupport::writeRecipes(dir / "RECIPE.SFN", {testsupport::recipe("A")});
  FailingLayer layer;
  LayerScope scope(layer);
  layer.failAt(Op::Read, 1, EIO);
  EXPECT_EQ(storageErrorOf([&] { findRecipe(dir.file("RECIPE.SFN"), "a"); }).reason(),
            std::string("cannot read: ") + std::strerror(EIO));
  // The first planned failure was used up by findRecipe, so it is planned again; the 1 counts
  // reads from here on.
  layer.failAt(Op::Read, 1, EIO);
  EXPECT_THROW(readRecipe(dir.file("RECIPE.SFN"), 1), StorageError);
}

class RebuildFailure : public testing::Test {
 protected:
  void SetUp() override {
    // 20000 records of 22 bytes are 440000 bytes, more than one block of 11915 records, so a
    // second read and a second write exist to fail.
    for (int i = 0; i < 20000; ++i) records.push_back(testsupport::ingredient("Item " + std::to_string(i)));
    testsupport::writeIngredients(dir / "INGRED.SFN", records);
    original = readBytes(dir / "INGRED.SFN");
  }
  void expectUntouched() {
    EXPECT_TRUE(readBytes(dir / "INGRED.SFN") == original);
    EXPECT_FALSE(fs::exists(dir / "TEMP.SFN"));
  }
  TempDir dir;
  std::vector<IngredientRecord> records;
  std::string original;
};

TEST_F(RebuildFailure, LeavesTheIngredientFileAndNoScratchFile) {
  struct Case {
    Op op;
    int nth;
    int error;
    const char *name;    // the file the error names
    bool stale = false;  // an older scratch file is there to discard
  };
  // nth picks the step: the first Open is the ingredient file, the second the scratch file. A
  // failed Rename is reported under the ingredient file, the name it was to replace.
  const Case cases[] = {
      {Op::Remove, 1, EACCES, "TEMP.SFN", true},  // discarding an older scratch file
      {Op::Open, 1, EMFILE, "INGRED.SFN"},
      {Op::Open, 2, EMFILE, "TEMP.SFN"},
      {Op::Read, 2, EIO, "INGRED.SFN"},  // the second block
      {Op::Write, 1, ENOSPC, "TEMP.SFN"},
      {Op::Write, 2, ENOSPC, "TEMP.SFN"},  // after one block reached the scratch file
      {Op::Sync, 1, EIO, "TEMP.SFN"},
      {Op::Close, 1, EIO, "TEMP.SFN"},
      {Op::Rename, 1, EACCES, "INGRED.SFN"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " #" << c.nth);
    if (c.stale) testsupport::writeBytes(dir / "temp.sfn", "old");
    FailingLayer layer;
    LayerScope scope(layer);
    layer.failAt(c.op, c.nth, c.error);
    const StorageError e =
        storageErrorOf([&] { deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 5); });
    EXPECT_EQ(layer.failures(), 1);
    EXPECT_EQ(e.path(), c.name);
    EXPECT_NE(e.reason().find(std::strerror(c.error)), std::string::npos) << e.reason();
    // The discard failed, so the older file must still hold its bytes; it is removed here so that
    // the next case starts without it.
    if (c.stale) {
      EXPECT_EQ(readBytes(dir / "temp.sfn"), "old");
      fs::remove(dir / "temp.sfn");
    }
    expectUntouched();
  }
}

TEST_F(RebuildFailure, CleanupErrorsDoNotHideTheFirstError) {
  FailingLayer layer;
  LayerScope scope(layer);
  // The failed Sync sends the rebuild into its cleanup. No older scratch file exists here, so the
  // first Remove is the cleanup's. Two failures show that both happened, yet the reason is still
  // the Sync's.
  layer.failAt(Op::Sync, 1, EIO);
  layer.failAt(Op::Remove, 1, EACCES);  // the scratch file cannot be cleaned up
  const StorageError e =
      storageErrorOf([&] { deleteIngredient(dir.file("INGRED.SFN"), dir.file("TEMP.SFN"), 1); });
  EXPECT_EQ(e.reason(), std::string("cannot flush to disk: ") + std::strerror(EIO));
  EXPECT_EQ(layer.failures(), 2);
  EXPECT_TRUE(readBytes(dir / "INGRED.SFN") == original);
}

}  // namespace
}  // namespace storage
