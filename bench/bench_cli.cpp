// saffronel-cli's import of a MealMaster file of 100,000 recipes and export of 100,000 recipes, each beside
// a raw read of its input plus a raw write of its output's bytes with one fsync.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "cli/cli.h"
#include "storage/recordfile.h"
#include "storage/records.h"

namespace fs = std::filesystem;
using namespace bench;
using storage::RecipeRecord;
using Field = RecipeRecord::Field;

namespace {

constexpr std::uint32_t kRecipes = 100000;

struct Files {
  fs::path dir, data, imported, archive, exported;
};

Files &files() {
  static Files f;
  return f;
}

int runCli(std::vector<std::string> args) {
  std::vector<const char *> argv{"saffronel-cli"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = cli::run(static_cast<int>(argv.size()), argv.data(), out, err);
  if (status != 0) throw std::runtime_error("saffronel-cli failed: " + err.str());
  return status;
}

// Writes n bytes in blocks and syncs once: what writing the output costs at the least.
void rawWrite(const fs::path &p, std::uintmax_t n) {
  static const std::vector<char> buf(storage::RecordFile::kBlockBytes, 'x');
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("open");
  for (std::uintmax_t left = n; left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uintmax_t>(left, buf.size()));
    if (::write(fd, buf.data(), chunk) != static_cast<ssize_t>(chunk)) fail("write");
    left -= chunk;
  }
  if (::fsync(fd) != 0) fail("fsync");
  if (::close(fd) != 0) fail("close");
}

// A recipe book of 100,000 recipes of twenty types, eight lines and a preparation of three paragraphs
// each, and its MealMaster export as the archive to import.
void setUp() {
  std::string pattern = (fs::temp_directory_path() / "saffronel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp");
  Files &f = files();
  f.dir = pattern;
  f.data = f.dir / "data";
  f.imported = f.dir / "imported";
  f.archive = f.dir / "archive.mmf";
  f.exported = f.dir / "exported.mmf";
  fs::create_directories(f.data);
  fs::create_directories(f.imported);

  RecipeRecord r;
  r.set(Field::Date, "12/03/93");
  r.set(Field::OvenTemp, "350");
  r.set(Field::CookTime, "1 hour");
  r.set(Field::Preparation,
        "Soak the beans overnight and drain them.\nSimmer everything with the stock for an hour, stirring "
        "now and then.\nSeason and serve hot with bread.");
  const char *const amounts[] = {"2 c", "1", "1 1/2 ts", "3 T", "1 pn", "1/2 lb", "2", "1 cn"};
  for (int i = 0; i < 8; ++i) {
    r.setAmount(i, amounts[i]);
    r.setIngredient(i, "Ingredient " + std::to_string(i));
  }
  std::vector<RecipeRecord> all(kRecipes, r);
  for (std::uint32_t i = 0; i < kRecipes; ++i) {
    all[i].set(Field::Name, "Recipe " + std::to_string(i));
    all[i].set(Field::Type, "Type " + std::to_string(i % 20));
  }
  storage::RecordFile file({"recipe.sfn", f.data / "recipe.sfn"}, RecipeRecord::kSize, true);
  file.writeRecords(1, kRecipes, reinterpret_cast<const char *>(all.data()));
  file.close();
  runCli({"--data", f.data.string(), "export", "--output", f.archive.string()});
}

void BM_Export(benchmark::State &state) {
  const Files &f = files();
  const std::uintmax_t outputBytes = fs::file_size(f.archive);
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(rawRead(f.data / "recipe.sfn"));
        rawWrite(f.exported, outputBytes);
      },
      [&] {
        runCli({"--data", f.data.string(), "export", "--output", f.exported.string()});
      });
}

// The backup: the same records as a JSON document.
void BM_ExportJson(benchmark::State &state) {
  const Files &f = files();
  const fs::path json = f.dir / "backup.json";
  runCli({"--data", f.data.string(), "export", "--format", "json", "--output", json.string()});
  const std::uintmax_t outputBytes = fs::file_size(json);
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(rawRead(f.data / "recipe.sfn"));
        rawWrite(json, outputBytes);
      },
      [&] {
        runCli({"--data", f.data.string(), "export", "--format", "json", "--output", json.string()});
      });
}

void BM_Import(benchmark::State &state) {
  const Files &f = files();
  const std::uintmax_t outputBytes = std::uintmax_t{kRecipes} * RecipeRecord::kSize;
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(rawRead(f.archive));
        rawWrite(f.imported / "recipe.sfn", outputBytes);
      },
      [&] {
        fs::remove(f.imported / "recipe.sfn");
        runCli({"--data", f.imported.string(), "import", f.archive.string()});
      });
}

BENCHMARK(BM_Export)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExportJson)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Import)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv) {
  return runPaired(argc, argv, setUp, files().dir,
                   {
                       {"export / raw read and write", "BM_Export", 2.0},
                       {"JSON export / raw read and write", "BM_ExportJson", 2.0},
                       {"import / raw read and write", "BM_Import", 3.0},
                   });
}
