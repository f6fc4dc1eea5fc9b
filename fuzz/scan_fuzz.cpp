// The record files on arbitrary bytes: counting, scanning, finding by name, appending and the rebuild.
// The files live in memory behind the file layer, so each input costs no disk access.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "fuzz/check.h"
#include "storage/ansi.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"

namespace fs = std::filesystem;
using storage::DataFile;

namespace {

// Keeps each file as a string in a map keyed by path, and handles from open work directly on that
// string. A std::map keeps references to its elements valid while other entries come and go, so
// several files can be open at once. Erasing an entry ends the life of the string its handles
// refer to.
class MemoryLayer final : public storage::FileLayer {
 public:
  std::map<fs::path, std::string> files;
  bool mappable = true;  // false: the storage layer reads block by block

  std::unique_ptr<File> open(const fs::path &p, Mode mode) override {
    // Only ReadOnly reports a missing file. In the other modes the lookup below creates an empty
    // entry.
    if (mode == Mode::ReadOnly && !files.count(p))
      throw std::system_error(ENOENT, std::generic_category(), "cannot open");
    std::string &bytes = files[p];
    if (mode == Mode::Truncate) bytes.clear();
    return std::make_unique<MemoryFile>(bytes, mappable);
  }
  std::unique_ptr<Directory> openDirectory(const fs::path &) override {
    return std::make_unique<MemoryDirectory>();
  }
  void rename(const fs::path &from, const fs::path &to) override {
    const auto it = files.find(from);
    if (it == files.end()) throw std::system_error(ENOENT, std::generic_category(), "cannot rename");
    // The bytes are moved out before the entry is erased, and a target that already exists is
    // replaced, as a POSIX rename does.
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
  }
  void remove(const fs::path &p) override { files.erase(p); }

 private:
  class MemoryFile final : public File {
   public:
    // The flag is copied when the file is opened, so a later change to the layer's mappable
    // reaches only files opened after it.
    MemoryFile(std::string &bytes, bool mappable) : bytes_(bytes), mappable_(mappable) {}
    std::uint64_t size() override { return bytes_.size(); }
    std::size_t read(std::uint64_t off, char *buf, std::size_t n) override {
      // This test comes first because the subtraction below would wrap for an offset past the end.
      // A read near the end is short: 8 bytes asked at offset 6 of a 10-byte file give 4.
      if (off >= bytes_.size()) return 0;
      n = std::min<std::size_t>(n, bytes_.size() - off);
      std::memcpy(buf, bytes_.data() + off, n);
      return n;
    }
    void write(std::uint64_t off, const char *buf, std::size_t n) override {
      // The string grows when needed and never shrinks here, and a gap is filled with zero bytes:
      // 2 bytes written at offset 6 of a 4-byte file make it 8 long, with bytes 4 and 5 zero.
      if (bytes_.size() < off + n) bytes_.resize(off + n);
      std::memcpy(bytes_.data() + off, buf, n);
    }
    // The pointer leads into the string itself, so it holds only until a write or truncate changes
    // the size. A range that passes the end gives nullptr, just as switched-off mapping does.
    const char *map(std::uint64_t off, std::size_t n) override {
      return mappable_ && off + n <= bytes_.size() ? bytes_.data() + off : nullptr;
    }
    void truncate(std::uint64_t size) override { bytes_.resize(size); }
    unsigned permissions() override { return 0644; }
    void setPermissions(unsigned) override {}
    void sync() override {}
    void close() override {}

   private:
    std::string &bytes_;
    bool mappable_;
  };
  class MemoryDirectory final : public Directory {
   public:
    // The lock is granted at once whatever is asked, so waiting for another holder is not
    // exercised here.
    bool tryLock(bool) override { return true; }
    void sync() override {}
  };
};

// An empty folder, so that looking names up in it costs next to nothing.
const fs::path &folder() {
  // Made on the first call and shared by all later inputs of the process. mkdtemp writes the final
  // name over the X characters, so it needs a modifiable string.
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "saffronel-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder(), ec);
    });
    return fs::path(pattern);
  }();
  return dir;
}

// The first record whose name field matches by the rule, found the slow way; 0 for none.
std::uint32_t firstMatch(const std::string &bytes, std::size_t len, std::size_t nameWidth,
                         const std::string &wanted) {
  // Stops at the last whole record. With len 10 and 25 bytes, at takes 0 and 10, and a match at 10
  // gives record number 2.
  for (std::size_t at = 0; at + len <= bytes.size(); at += len)
    if (storage::sameText(wanted, storage::fromAnsi(bytes.substr(at, nameWidth))))
      return static_cast<std::uint32_t>(at / len + 1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string wanted = in.ConsumeRandomLengthString(40);
  const std::uint32_t pick = in.ConsumeIntegral<std::uint16_t>();
  const bool mappable = in.ConsumeBool();
  // Takes whatever is left, so it must come after the other values are drawn.
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  MemoryLayer layer;
  layer.mappable = mappable;
  // The layer must be in place before the first storage call below, or that call would not see the
  // files in memory.
  storage::setFileLayer(&layer);
  const DataFile recipes{"C:\\SAFFREL\\recipe.sfn", folder() / "recipe.sfn"};
  const DataFile ingredients{"C:\\SAFFREL\\ingreds.sfn", folder() / "ingreds.sfn"};
  const DataFile scratch{"C:\\SAFFREL\\temp.sfn", folder() / "temp.sfn"};
  // The same bytes serve as both files, cut into records of two different sizes. The host path is
  // the key in the map.
  layer.files[recipes.host] = bytes;
  layer.files[ingredients.host] = bytes;

  constexpr std::size_t kRecipe = storage::RecipeRecord::kSize,
                        kIngredient = storage::IngredientRecord::kSize;
  // The division drops an incomplete record at the end, which the storage functions must not count
  // either.
  const std::uint32_t nRecipes = static_cast<std::uint32_t>(bytes.size() / kRecipe);
  const std::uint32_t nIngredients = static_cast<std::uint32_t>(bytes.size() / kIngredient);

  CHECK(storage::recipeCount(recipes) == nRecipes);
  std::uint32_t seen = 0;
  storage::scanRecipes(recipes, [&](std::uint32_t r, const storage::RecipeRecord &rec) {
    // Numbers must run from 1 without a gap. Returning false lets the scan go on, which the check
    // of the total after it depends on.
    CHECK(r == ++seen);
    CHECK(std::memcmp(rec.bytes.data(), bytes.data() + (r - 1) * kRecipe, kRecipe) == 0);
    return false;
  });
  CHECK(seen == nRecipes);
  const auto found = storage::findRecipe(recipes, wanted);
  const std::uint32_t expected = firstMatch(bytes, kRecipe, storage::RecipeRecord::kNameWidth, wanted);
  // Records count from 1, so 0 is free to mean that neither search found a match.
  CHECK((found ? found->number : 0) == expected);

  seen = 0;
  storage::scanIngredients(ingredients, [&](std::uint32_t r, const storage::IngredientRecord &rec) {
    CHECK(r == ++seen);
    CHECK(std::memcmp(rec.bytes.data(), bytes.data() + (r - 1) * kIngredient, kIngredient) == 0);
    return false;
  });
  CHECK(seen == nIngredients);
  CHECK(storage::findIngredient(ingredients, wanted) ==
        (firstMatch(bytes, kIngredient, storage::IngredientRecord::kNameWidth, wanted) != 0));
  // Readers write nothing.
  CHECK(layer.files.size() == 2 && layer.files[recipes.host] == bytes &&
        layer.files[ingredients.host] == bytes);

  // Appending keeps every whole record and drops stray bytes after them.
  if (nRecipes > 0) {
    storage::RecipeRecord rec = storage::readRecipe(recipes, nRecipes);
    // The new record must start where the last whole one ends. A file of two and a half records
    // becomes records 1, 2 and a copy of 2, with the half gone.
    CHECK(storage::appendRecipe(recipes, rec) == nRecipes + 1);
    CHECK(layer.files[recipes.host] ==
          bytes.substr(0, nRecipes * kRecipe) + bytes.substr((nRecipes - 1) * kRecipe, kRecipe));
    storage::rewriteRecipe(recipes, 1, rec);
    CHECK(layer.files[recipes.host].substr(0, kRecipe) == bytes.substr((nRecipes - 1) * kRecipe, kRecipe));
  }

  // The rebuild keeps every whole record but the chosen one, in order, and leaves no scratch file.
  const std::uint32_t d = pick % (nIngredients + 2);
  // The number d lies between 0 and nIngredients + 1, so both ends just outside the valid range
  // are tried too. With 3 records, 0 and 4 must remove nothing.
  storage::deleteIngredient(ingredients, scratch, d);
  // Stray bytes after the last whole record are expected to go even when no record is removed.
  std::string rebuilt = bytes.substr(0, nIngredients * kIngredient);
  if (d >= 1 && d <= nIngredients) rebuilt.erase((d - 1) * kIngredient, kIngredient);
  CHECK(layer.files[ingredients.host] == rebuilt);
  CHECK(layer.files.count(scratch.host) == 0);

  // The layer is a local of this call, so storage must let go of it before the return.
  storage::setFileLayer(nullptr);
  return 0;
}
