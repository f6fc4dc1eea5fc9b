// Storage operations on files of 100,000 records beside a raw sequential read (or copy) of the same file,
// so the cost of the record layer, its lock of the data folder included, shows as a ratio.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/paired.h"
#include "book/recipebook.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "storage/recordfile.h"

namespace fs = std::filesystem;
using namespace storage;

namespace {

using namespace bench;

// Must stay a multiple of kChunk in setUp, whose inner loop doesn't check for the end of the
// records.
constexpr std::uint32_t kRecords = 100000;
constexpr std::size_t kBlock = RecordFile::kBlockBytes;  // the raw reads and copies use the same blocks
// The generated names are "Recipe 0" to "Recipe 99998", so this one matches the last record alone
// and a search by name has to get that far.
const char *const kLastRecipe = "Unique Last Recipe";
const char *const kLastIngredient = "Unique Last Item";

struct Files {
  fs::path dir;
  DataFile recipes, ingredients, rebuilt, scratch, copy;
  DataFile blocks;  // the ingredient file as the program's rebuild writes it: in blocks, not in one write
  DataFile whole, wholeIngredients;  // a book in a folder of its own, every recipe with a row beside it
};

// Empty until setUp fills it; the benchmarks read their paths from here.
Files &files() {
  static Files f;
  return f;
}

// Fills slots 0 to 99998 by calling name with the slot's index and puts last in slot 99999, which
// becomes record 100000 because records count from 1. The vector is written as raw bytes, so
// sizeof(Record) must equal Record::kSize.
template <typename Record>
void generate(const DataFile &file, const Record &filler, const Record &last, auto &&name) {
  std::vector<Record> all(kRecords, filler);
  for (std::uint32_t i = 0; i + 1 < kRecords; ++i) name(all[i], i);
  all.back() = last;
  RecordFile f(file, Record::kSize, true);
  f.writeRecords(1, kRecords, reinterpret_cast<const char *>(all.data()));
  f.close();
}

void setUp() {
  std::string pattern = (fs::temp_directory_path() / "saffronel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp");
  Files &f = files();
  f.dir = pattern;
  auto file = [&](const char *name) { return DataFile{name, f.dir / name}; };
  f.recipes = file("RECIPE.SFN");
  f.ingredients = file("INGRED.SFN");
  f.rebuilt = file("REBUILD.SFN");
  f.scratch = file("TEMP.SFN");
  f.copy = file("COPY.SFN");

  RecipeRecord recipe;
  recipe.set(RecipeRecord::Field::Type, "Dessert");
  recipe.set(RecipeRecord::Field::Preparation, "Mix everything.\nBake for an hour.\nServe warm.");
  for (int i = 0; i < 8; ++i) {
    recipe.setAmount(i, std::to_string(i + 1) + " cups");
    recipe.setIngredient(i, "Ingredient " + std::to_string(i));
  }
  RecipeRecord lastRecipe = recipe;
  lastRecipe.set(RecipeRecord::Field::Name, kLastRecipe);
  generate(f.recipes, recipe, lastRecipe, [](RecipeRecord &r, std::uint32_t i) {
    r.set(RecipeRecord::Field::Name, "Recipe " + std::to_string(i));
  });

  IngredientRecord item;
  item.setFlag("N");
  IngredientRecord lastItem = item;
  lastItem.setName(kLastIngredient);
  generate(f.ingredients, item, lastItem,
           [](IngredientRecord &r, std::uint32_t i) { r.setName("Item " + std::to_string(i)); });
  fs::copy_file(f.ingredients.host, f.rebuilt.host);
  f.blocks = file("BLOCKS.SFN");
  fs::copy_file(f.ingredients.host, f.blocks.host);
  deleteIngredient(f.blocks, f.scratch, 0);  // keeps every record

  fs::create_directory(f.dir / "whole");
  f.whole = DataFile{"WHOLE\\RECIPE.SFN", f.dir / "whole" / "RECIPE.SFN"};
  f.wholeIngredients = DataFile{"WHOLE\\INGRED.SFN", f.dir / "whole" / "INGRED.SFN"};
  exchange::Recipe long_;
  long_.type = "Dessert";
  long_.preparation = std::string(600, 'p') + "\nServe warm.";
  for (int i = 0; i < 30; ++i)
    long_.lines.push_back({std::to_string(i + 1) + " cups", "Ingredient " + std::to_string(i)});
  constexpr std::uint32_t kChunk = 10000;  // an import at a time, to bound the memory
  for (std::uint32_t first = 0; first < kRecords; first += kChunk) {
    std::vector<book::Entry> entries;
    std::vector<const book::Entry *> pointers;
    entries.reserve(kChunk);
    for (std::uint32_t i = first; i < first + kChunk; ++i) {
      long_.name = "Recipe " + std::to_string(i);
      std::vector<std::string> notes;
      entries.push_back(book::prepare(long_, notes));
      pointers.push_back(&entries.back());
    }
    book::appendAll(f.whole, pointers, f.wholeIngredients, {});
  }
}

// The first function given to paired is the raw baseline, the second the work set against it.
void BM_ScanRecipes(benchmark::State &state) {
  paired(
      state, [] { benchmark::DoNotOptimize(rawRead(files().recipes.host)); },
      [] {
        std::uint32_t n = 0;
        // Summing the first byte of each record gives the callback a result that DoNotOptimize
        // keeps, so the compiler can't drop the work.
        scanRecipes(files().recipes, [&](std::uint32_t, const RecipeRecord &r) {
          n += static_cast<unsigned char>(r.bytes[0]);
          return false;
        });
        benchmark::DoNotOptimize(n);
      });
}

void BM_FindLastRecipe(benchmark::State &state) {
  paired(
      state, [] { benchmark::DoNotOptimize(rawRead(files().recipes.host)); },
      [&] {
        // Checks the number too: an earlier record that matched would end the search early and
        // make it look fast.
        const auto found = findRecipe(files().recipes, kLastRecipe);
        if (!found || found->number != kRecords) state.SkipWithError("last recipe not found");
      });
}

void BM_FindLastIngredient(benchmark::State &state) {
  paired(
      state, [] { benchmark::DoNotOptimize(rawRead(files().ingredients.host)); },
      [&] {
        if (!findIngredient(files().ingredients, kLastIngredient))
          state.SkipWithError("last ingredient not found");
      });
}

// The same lookup in a file of the same records that the rebuild wrote block by block, as the program's
// own files are written: how the file's pages were written changes what mapping it costs.
void BM_FindLastIngredientRebuilt(benchmark::State &state) {
  paired(
      state, [] { benchmark::DoNotOptimize(rawRead(files().blocks.host)); },
      [&] {
        if (!findIngredient(files().blocks, kLastIngredient)) state.SkipWithError("last ingredient not found");
      });
}

// Each pass deletes record 1, so the file loses 22 bytes a pass: negligible against 2.2 MB.
void BM_RebuildIngredients(benchmark::State &state) {
  // The raw copy reads the file at its present size, so both sides shrink together: 100 passes
  // take 2,200 bytes off both. It writes to COPY.SFN, apart from the scratch file that the
  // deletion is given.
  paired(
      state, [] { rawCopy(files().rebuilt.host, files().copy.host); },
      [] { deleteIngredient(files().rebuilt, files().scratch, 1); });
}

// Opening a recipe of a book whose every recipe has a row: the record, then one indexed lookup in the
// store, beside the record read alone.
void BM_ReadWholeRecipe(benchmark::State &state) {
  // Both functions read record n; it moves on only in the second, after that read.
  std::uint32_t n = 1;
  paired(
      state, [&] { benchmark::DoNotOptimize(readRecipe(files().whole, n)); },
      [&] {
        const book::Loaded loaded = book::read(files().whole, n);
        if (loaded.whole.empty()) state.SkipWithError("no whole recipe");
        // Moves 7919 records on and wraps within 1 to 100000: 1 gives 7920, and 92082 gives 100000
        // % 100000 + 1 = 1. As 7919 shares no factor with 100000, all records come up before one
        // repeats.
        n = (n + 7918) % kRecords + 1;  // all over the file
      });
}

BENCHMARK(BM_ScanRecipes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindLastRecipe)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindLastIngredient)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindLastIngredientRebuilt)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadWholeRecipe)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RebuildIngredients)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv) {
  return runPaired(argc, argv, setUp, files().dir,
                   {
                       {"recipe scan / raw read", "BM_ScanRecipes", 1.2},
                       {"recipe find last / raw read", "BM_FindLastRecipe", 1.2},
                       {"ingredient find last / raw read", "BM_FindLastIngredient", 1.2},
                       {"  in a rebuilt file / raw read", "BM_FindLastIngredientRebuilt", 1.2},
                       {"ingredient rebuild / raw copy", "BM_RebuildIngredients", 1.5},
                       {"whole recipe read / record read", "BM_ReadWholeRecipe", 8.0},
                   });
}
