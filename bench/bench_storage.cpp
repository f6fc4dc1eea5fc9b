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

#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "storage/recordfile.h"

namespace fs = std::filesystem;
using namespace storage;

namespace {

constexpr std::uint32_t kRecords = 100000;
constexpr std::size_t kBlock = RecordFile::kBlockBytes;  // the raw reads and copies use the same blocks
const char *const kLastRecipe = "Unique Last Recipe";
const char *const kLastIngredient = "Unique Last Item";

struct Files {
  fs::path dir;
  DataFile recipes, ingredients, rebuilt, scratch, copy;
};

Files &files() {
  static Files f;
  return f;
}

[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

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
}

// Reads the whole file in blocks as large as the record layer's.
std::size_t rawRead(const fs::path &p) {
  static std::vector<char> buf(kBlock);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) != 0; total += static_cast<std::size_t>(got))
    if (got < 0) fail("read");
  ::close(fd);
  benchmark::DoNotOptimize(buf.data());
  return total;
}

void rawCopy(const fs::path &from, const fs::path &to) {
  static std::vector<char> buf(kBlock);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) fail("open");
  for (ssize_t got; (got = ::read(in, buf.data(), buf.size())) != 0;) {
    if (got < 0) fail("read");
    if (::write(out, buf.data(), static_cast<std::size_t>(got)) != got) fail("write");
  }
  if (::fsync(out) != 0) fail("fsync");
  ::close(in);
  if (::close(out) != 0) fail("close");
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Times `op` and, before it in each iteration, its raw counterpart: the two alternate, so a busy machine
// slows both alike. The benchmark's time is op's; the counters give the raw time and the ratio.
template <typename Raw, typename Op>
void paired(benchmark::State &state, Raw &&raw, Op &&op) {
  double rawTotal = 0, opTotal = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    raw();
    const auto t1 = Clock::now();
    op();
    const auto t2 = Clock::now();
    rawTotal += seconds(t0, t1);
    opTotal += seconds(t1, t2);
    state.SetIterationTime(seconds(t1, t2));
  }
  state.counters["raw_ms"] = benchmark::Counter(rawTotal * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = rawTotal > 0 ? opTotal / rawTotal : 0;
}

void BM_ScanRecipes(benchmark::State &state) {
  paired(
      state, [] { benchmark::DoNotOptimize(rawRead(files().recipes.host)); },
      [] {
        std::uint32_t n = 0;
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

// Each pass deletes record 1, so the file loses 22 bytes a pass: negligible against 2.2 MB.
void BM_RebuildIngredients(benchmark::State &state) {
  paired(
      state, [] { rawCopy(files().rebuilt.host, files().copy.host); },
      [] { deleteIngredient(files().rebuilt, files().scratch, 1); });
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
BENCHMARK(BM_RebuildIngredients)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Shows the usual table and keeps each benchmark's median ratio for a summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      const auto ratio = run.counters.find("ratio");
      if (run.error_occurred || ratio == run.counters.end()) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration)
        ratios[run.run_name.function_name] = ratio->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ratios;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  struct Target {
    const char *what, *name;
    double limit;
  };
  const Target targets[] = {
      {"recipe scan / raw read", "BM_ScanRecipes", 1.2},
      {"recipe find last / raw read", "BM_FindLastRecipe", 1.2},
      {"ingredient find last / raw read", "BM_FindLastIngredient", 1.2},
      {"ingredient rebuild / raw copy", "BM_RebuildIngredients", 1.5},
  };
  std::printf("\n");
  for (const Target &t : targets) {
    const auto r = reporter.ratios.find(t.name);
    if (r != reporter.ratios.end())
      std::printf("%-32s %5.2fx  (target %.1fx) %s\n", t.what, r->second, t.limit,
                  r->second <= t.limit ? "ok" : "OVER");
  }
  std::error_code ec;
  fs::remove_all(files().dir, ec);
  benchmark::Shutdown();
  return 0;
}
