// Data files the program did not write, and data files that are not there or not files. Every operation
// either gives the behaviour the record layout defines or a StorageError naming the file; readers change no
// byte of the data directory, and failed writers leave it as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/ansi.h"
#include "storage/error.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using Field = RecipeRecord::Field;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

constexpr Field kFields[] = {Field::Name,        Field::Date,     Field::Type,     Field::OvenTemp,
                             Field::CookingType, Field::PrepTime, Field::CookTime, Field::Preparation};

// Every folder and file under root with the bytes of each regular file.
std::map<std::string, std::string> snapshot(const fs::path &root) {
  std::map<std::string, std::string> out;
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory()      ? std::string("(folder)")
               : e.is_regular_file() ? "file:" + readBytes(e.path())
                                     : std::string("(not a file)");
  }
  return out;
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(byte(random));
  return s;
}

// The bytes that Windows-1252 leaves undefined, in a name, between letters.
const std::string kUndefined = {'A', '\x81', 'B', '\x8D', 'C', '\x8F', 'D', '\x90', 'E', '\x9D'};

struct BadFile {
  const char *name;
  std::string bytes;
};

void PrintTo(const BadFile &f, std::ostream *os) {
  *os << f.name;
}

std::string recipeWithUndefinedBytes() {
  std::string r(RecipeRecord::kSize, ' ');
  r.replace(0, kUndefined.size(), kUndefined);
  r.replace(45, 4, "Soup");
  r.replace(525, 3, "\x81\x8D\x8F");  // ingredient line 0
  return r;
}

const BadFile kBadFiles[] = {
    {"Empty", ""},
    {"RandomBytes", randomBytes(10 * RecipeRecord::kSize + 17, 1)},
    {"RandomBytesShorterThanOneRecord", randomBytes(21, 2)},
    {"UndefinedWindows1252Bytes", recipeWithUndefinedBytes() + std::string(22 * 3, '\x8F')},
    {"PartialTrailingRecord",
     std::string(RecipeRecord::kSize, ' ') + std::string(RecipeRecord::kSize - 1, 'x')},
};

class BadDataFile : public testing::TestWithParam<BadFile> {
 protected:
  void SetUp() override {
    writeBytes(dir / "recipe.sfn", GetParam().bytes);
    writeBytes(dir / "ingreds.sfn", GetParam().bytes);
    before = snapshot(dir.path());
  }
  // The records of the file, as a reader must see them: whole records only.
  template <typename Record>
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    const std::string &b = GetParam().bytes;
    for (std::size_t at = 0; at + Record::kSize <= b.size(); at += Record::kSize)
      out.push_back(b.substr(at, Record::kSize));
    return out;
  }

  TempDir dir;
  DataFile recipes{"C:\\SAFFREL\\RECIPE.SFN", dir / "RECIPE.SFN"};
  DataFile ingredients{"C:\\SAFFREL\\ingreds.sfn", dir / "ingreds.sfn"};
  std::map<std::string, std::string> before;
};

TEST_P(BadDataFile, ReadersSeeTheWholeRecordsAndWriteNothing) {
  const auto stored = records<RecipeRecord>();
  EXPECT_EQ(recipeCount(recipes), stored.size());
  std::vector<std::string> seen;
  scanRecipes(recipes, [&](std::uint32_t r, const RecipeRecord &rec) {
    EXPECT_EQ(r, seen.size() + 1);
    seen.emplace_back(rec.bytes.begin(), rec.bytes.end());
    // Every field decodes; stored bytes come back unchanged when the decoded text is stored again (the
    // preparation text may hold lone CR or LF bytes, which the program stores as CR LF).
    for (const Field f : kFields) {
      RecipeRecord copy = rec;
      copy.set(f, rec.get(f));
      if (f != Field::Preparation) {
        EXPECT_EQ(copy.raw(f), rec.raw(f));
      }
    }
    for (int i = 0; i < RecipeRecord::kLines; ++i) {
      RecipeRecord copy = rec;
      copy.setAmount(i, rec.amount(i));
      copy.setIngredient(i, rec.ingredient(i));
      EXPECT_TRUE(copy.bytes == rec.bytes);
    }
    return false;
  });
  EXPECT_EQ(seen, stored);
  for (std::uint32_t r = 1; r <= stored.size(); ++r) {
    const RecipeRecord rec = readRecipe(recipes, r);
    EXPECT_EQ(std::string(rec.bytes.begin(), rec.bytes.end()), stored[r - 1]);
    // A stored name is found by its own decoded text, undefined bytes and all.
    const auto found = findRecipe(recipes, rec.get(Field::Name));
    ASSERT_TRUE(found);
    EXPECT_LE(found->number, r);
  }
  EXPECT_FALSE(findRecipe(recipes, "no such recipe"));

  const auto storedIngredients = records<IngredientRecord>();
  std::uint32_t n = 0;
  scanIngredients(ingredients, [&](std::uint32_t r, const IngredientRecord &rec) {
    EXPECT_EQ(std::string(rec.bytes.begin(), rec.bytes.end()), storedIngredients[r - 1]);
    EXPECT_TRUE(findIngredient(ingredients, rec.name()));
    n = r;
    return false;
  });
  EXPECT_EQ(n, storedIngredients.size());
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_P(BadDataFile, WritersKeepEveryWholeRecord) {
  const std::string &b = GetParam().bytes;
  const auto keep = [&](std::size_t len) { return b.substr(0, b.size() / len * len); };
  const RecipeRecord added = testsupport::recipe("Leek soup");
  EXPECT_EQ(appendRecipe(recipes, added), records<RecipeRecord>().size() + 1);
  EXPECT_EQ(readBytes(dir / "recipe.sfn"),
            keep(RecipeRecord::kSize) + std::string(added.bytes.begin(), added.bytes.end()));

  const auto stored = records<IngredientRecord>();
  const DataFile scratch{"C:\\SAFFREL\\temp.sfn", dir / "temp.sfn"};
  deleteIngredient(ingredients, scratch, 1);
  std::string expected = keep(IngredientRecord::kSize);
  if (!stored.empty()) expected.erase(0, IngredientRecord::kSize);
  EXPECT_EQ(readBytes(dir / "ingreds.sfn"), expected);
  EXPECT_FALSE(fs::exists(dir / "temp.sfn"));
}

INSTANTIATE_TEST_SUITE_P(Storage, BadDataFile, testing::ValuesIn(kBadFiles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BadDataFileText, UndefinedBytesDecodeToTheirControlCharactersAndBack) {
  RecipeRecord r;
  std::copy(kUndefined.begin(), kUndefined.end(), r.bytes.begin());
  EXPECT_EQ(r.get(Field::Name).substr(0, 15), "A\u0081B\u008DC\u008FD\u0090E\u009D");
  EXPECT_EQ(toAnsi(fromAnsi(kUndefined)), kUndefined);
  std::string lower = kUndefined + "   ";
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(sameText(fromAnsi(kUndefined), fromAnsi(lower)));
  std::string other = kUndefined;
  other[1] = '\x82';
  EXPECT_FALSE(sameText(fromAnsi(kUndefined), fromAnsi(other)));
}

// A folder, a FIFO or a device where a data file belongs, two files whose names differ only in letter case,
// a data directory that is missing, a file where the data directory belongs: each operation reports the
// file as the user named it with the reason, and creates, changes or removes nothing.
class UnusableDataFile : public testing::Test {
 protected:
  struct Operation {
    const char *name;
    std::function<void(const DataFile &recipes, const DataFile &ingredients, const DataFile &scratch)> run;
    enum { Recipes, Ingredients, Scratch } names;  // the file the failure is about
  };

  // ingredientReason, when given, is the reason for the operations on the ingredient file.
  void expectEach(const fs::path &folder, const char *dosFolder, const char *reason,
                  const std::vector<std::string> &notHere = {}, const char *ingredientReason = nullptr) {
    const std::string dos = dosFolder;
    const DataFile recipes{dos + "recipe.sfn", folder / "recipe.sfn"};
    const DataFile ingredients{dos + "ingreds.sfn", folder / "ingreds.sfn"};
    const DataFile scratch{dos + "temp.sfn", folder / "temp.sfn"};
    const auto before = snapshot(dir.path());
    for (const Operation &op : operations()) {
      if (std::find(notHere.begin(), notHere.end(), op.name) != notHere.end()) continue;
      SCOPED_TRACE(op.name);
      try {
        op.run(recipes, ingredients, scratch);
        ADD_FAILURE() << "no StorageError";
      } catch (const StorageError &e) {
        const DataFile &named = op.names == Operation::Recipes       ? recipes
                                : op.names == Operation::Ingredients ? ingredients
                                                                     : scratch;
        EXPECT_EQ(e.path(), named.name);
        EXPECT_EQ(e.reason(), ingredientReason && op.names != Operation::Recipes ? ingredientReason : reason);
      }
      EXPECT_EQ(snapshot(dir.path()), before);
    }
  }

  static std::vector<Operation> operations() {
    const RecipeRecord rec = testsupport::recipe("Stew");
    const IngredientRecord ing = testsupport::ingredient("Salt");
    const auto nothing = [](std::uint32_t, const auto &) { return false; };
    return {
        {"scanRecipes", [=](auto &r, auto &, auto &) { scanRecipes(r, nothing); }, Operation::Recipes},
        {"findRecipe", [](auto &r, auto &, auto &) { findRecipe(r, "Stew"); }, Operation::Recipes},
        {"recipeCount", [](auto &r, auto &, auto &) { recipeCount(r); }, Operation::Recipes},
        {"appendRecipe", [=](auto &r, auto &, auto &) { appendRecipe(r, rec); }, Operation::Recipes},
        {"rewriteRecipe", [=](auto &r, auto &, auto &) { rewriteRecipe(r, 1, rec); }, Operation::Recipes},
        {"scanIngredients", [=](auto &, auto &i, auto &) { scanIngredients(i, nothing); },
         Operation::Ingredients},
        {"findIngredient", [](auto &, auto &i, auto &) { findIngredient(i, "Salt"); },
         Operation::Ingredients},
        {"appendIngredient", [=](auto &, auto &i, auto &) { appendIngredient(i, ing); },
         Operation::Ingredients},
        {"deleteIngredient", [](auto &, auto &i, auto &s) { deleteIngredient(i, s, 1); },
         Operation::Ingredients},
    };
  }

  TempDir dir;
};

TEST_F(UnusableDataFile, FolderWhereTheFileBelongs) {
  fs::create_directory(dir / "recipe.sfn");
  fs::create_directory(dir / "INGREDS.SFN");
  expectEach(dir.path(), "C:\\SAFFREL\\", (std::string("cannot open: ") + std::strerror(EISDIR)).c_str());
}

// Neither hangs on the FIFO nor writes into it or the device.
TEST_F(UnusableDataFile, FifoOrDeviceWhereTheFileBelongs) {
  ASSERT_EQ(::mkfifo((dir / "recipe.sfn").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir / "ingreds.sfn");
  expectEach(dir.path(), "C:\\SAFFREL\\", "cannot open: not a regular file");
  for (const char *name : {"recipe.sfn", "ingreds.sfn"}) {
    SCOPED_TRACE(name);
    const DataFile readOnly{name, dir / name, true};
    EXPECT_THROW(scanRecipes(readOnly, [](std::uint32_t, const RecipeRecord &) { return false; }),
                 StorageError);
  }
}

// Two files for one name: using either would make commands disagree about which one holds the recipes.
TEST_F(UnusableDataFile, NamesThatDifferOnlyInCase) {
  testsupport::writeRecipes(dir / "RECIPE.SFN", {testsupport::recipe("Stew")});
  testsupport::writeRecipes(dir / "recipe.sfn", {testsupport::recipe("Soup")});
  testsupport::writeIngredients(dir / "ingreds.sfn", {testsupport::ingredient("Salt")});
  testsupport::writeIngredients(dir / "Ingreds.Sfn", {testsupport::ingredient("Rice")});
  expectEach(dir.path(), "C:\\SAFFREL\\",
             "RECIPE.SFN and recipe.sfn differ only in letter case; keep one of them", {},
             "Ingreds.Sfn and ingreds.sfn differ only in letter case; keep one of them");
}

TEST_F(UnusableDataFile, FolderWhereTheScratchFileBelongs) {
  testsupport::writeIngredients(dir / "ingreds.sfn",
                                {testsupport::ingredient("Salt"), testsupport::ingredient("Rice")});
  fs::create_directory(dir / "Temp.sfn");
  const auto before = snapshot(dir.path());
  try {
    deleteIngredient(DataFile{"C:\\SAFFREL\\ingreds.sfn", dir / "ingreds.sfn"},
                     DataFile{"C:\\SAFFREL\\temp.sfn", dir / "temp.sfn"}, 1);
    ADD_FAILURE() << "no StorageError";
  } catch (const StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\temp.sfn");
    EXPECT_EQ(e.reason(), std::string("cannot remove: ") + std::strerror(EISDIR));
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(UnusableDataFile, DataDirectoryMissing) {
  expectEach(dir / "NOWHERE", "C:\\NOWHERE\\",
             (std::string("cannot open: ") + std::strerror(ENOENT)).c_str());
}

TEST_F(UnusableDataFile, FileWhereTheDataDirectoryBelongs) {
  writeBytes(dir / "SAFFREL", "not a folder");
  expectEach(dir / "SAFFREL", "C:\\SAFFREL\\",
             (std::string("cannot open: ") + std::strerror(ENOTDIR)).c_str(), {"deleteIngredient"});
  // A deletion fails on the same grounds, at the ingredient file, having changed nothing.
  const auto before = snapshot(dir.path());
  try {
    deleteIngredient(DataFile{"C:\\SAFFREL\\ingreds.sfn", dir / "SAFFREL" / "ingreds.sfn"},
                     DataFile{"C:\\SAFFREL\\temp.sfn", dir / "SAFFREL" / "temp.sfn"}, 1);
    ADD_FAILURE() << "no StorageError";
  } catch (const StorageError &e) {
    EXPECT_EQ(e.path(), "C:\\SAFFREL\\ingreds.sfn");
    EXPECT_EQ(e.reason(), std::string("cannot open: ") + std::strerror(ENOTDIR));
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace storage
