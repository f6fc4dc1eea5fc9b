// saffronel-cli's import of a MealMaster file of 100,000 recipes and export of 100,000 recipes, each beside
// a raw read of its input plus a raw write of its output's bytes with one fsync: for the import both files
// of the book, the records and the store of whole recipes; for the exports, a read of both. The schema.org
// export is timed beside the JSON export, and the import's peak memory is that of a child process.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/archive.h"
#include "bench/paired.h"
#include "cli/cli.h"
#include "storage/recordfile.h"
#include "storage/records.h"

namespace fs = std::filesystem;
using namespace bench;
using storage::RecipeRecord;

namespace {

constexpr std::uint32_t kRecipes = 100000;

struct Files {
  fs::path dir, data, imported, archive, exported, records;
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

// The archive of 100,000 recipes (bench/archive.h) and the book it makes, where every recipe has a row (an
// archive's recipe keeps its source).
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

  const std::string archive = archiveOf(kRecipes);
  std::FILE *out = std::fopen(f.archive.c_str(), "wb");
  if (!out || std::fwrite(archive.data(), 1, archive.size(), out) != archive.size() || std::fclose(out) != 0)
    fail("write the archive");
  runCli({"--data", f.data.string(), "import", f.archive.string()});

  // The records of that book alone, without recipe.db.
  f.records = f.dir / "records";
  fs::create_directories(f.records);
  fs::copy_file(f.data / "recipe.sfn", f.records / "recipe.sfn");
}

void BM_Export(benchmark::State &state) {
  const Files &f = files();
  runCli({"--data", f.data.string(), "export", "--output", f.exported.string()});
  const std::uintmax_t outputBytes = fs::file_size(f.exported);
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(rawRead(f.data / "recipe.sfn"));
        benchmark::DoNotOptimize(rawRead(f.data / "recipe.db"));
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
        benchmark::DoNotOptimize(rawRead(f.data / "recipe.db"));
        rawWrite(json, outputBytes);
      },
      [&] {
        runCli({"--data", f.data.string(), "export", "--format", "json", "--output", json.string()});
      });
}

// The schema.org export of the same book as one array, beside its JSON export: each recipe carries the
// backup's object, so the JSON export is what it costs at the least.
void BM_ExportSchema(benchmark::State &state) {
  const Files &f = files();
  const fs::path json = f.dir / "backup.json", schema = f.dir / "schema.json";
  paired(
      state,
      [&] {
        runCli({"--data", f.data.string(), "export", "--format", "json", "--output", json.string()});
      },
      [&] {
        runCli({"--data", f.data.string(), "export", "--format", "schema", "--output", schema.string()});
      });
}

// The peak resident size of a running process, VmHWM in its status; 0 once it has ended.
double peakMegabytes(pid_t pid) {
  std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!status) return 0;
  char line[256];
  double kilobytes = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes / 1024;
}

// The import's peak memory: saffronel-cli beside this program run as a child process, its peak resident
// size read from the system while it runs (getrusage's maximum would count this program's own, which the
// child shared until it started the import). Zero when the program is not there.
double importPeakMegabytes() {
  const Files &f = files();
  const fs::path cli = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "saffronel-cli";
  const fs::path into = f.dir / "peak";
  fs::remove_all(into);
  fs::create_directories(into);
  const std::string data = into.string(), archive = f.archive.string();
  std::vector<const char *> argv{cli.c_str(), "--data", data.c_str(), "import", archive.c_str(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, cli.c_str(), &quiet, nullptr, const_cast<char *const *>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return 0;
  double peak = 0;
  int status = 0;
  // The peak only grows: the last reading before the end is the import's peak, but for its last moments.
  for (siginfo_t info{};
       ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
       info = {}) {
    peak = std::max(peak, peakMegabytes(pid));
    ::usleep(2000);
  }
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("the import as a child process");
  fs::remove_all(into);
  return peak;
}

double &importPeak() {
  static double megabytes = 0;
  return megabytes;
}

void BM_Import(benchmark::State &state) {
  const Files &f = files();
  const fs::path recipes = f.imported / "recipe.sfn", store = f.imported / "recipe.db";
  const std::uintmax_t recipeBytes = fs::file_size(f.data / "recipe.sfn");
  const std::uintmax_t storeBytes = fs::file_size(f.data / "recipe.db");
  paired(
      state,
      [&] {
        benchmark::DoNotOptimize(rawRead(f.archive));
        rawWrite(recipes, recipeBytes);
        rawWrite(store, storeBytes);
      },
      [&] {
        fs::remove(recipes);
        fs::remove(store);
        runCli({"--data", f.imported.string(), "import", f.archive.string()});
      });
  if (importPeak() == 0) importPeak() = importPeakMegabytes();
  state.counters["peak_MB"] = importPeak();
}

// Taking one recipe out of the middle of the book, beside a raw copy of its files: the archive's book,
// whose rows stay where they are but the taken recipe's, and a book of records alone.
void BM_Delete(benchmark::State &state) {
  const Files &f = files();
  // The store is to be no larger after the deletes than before them: its growth, in kB (negative when it
  // shrank).
  const auto storeBefore = static_cast<double>(fs::file_size(f.data / "recipe.db"));
  paired(
      state,
      [&] {
        rawCopy(f.data / "recipe.sfn", f.dir / "copy.sfn");
        rawCopy(f.data / "recipe.db", f.dir / "copy.db");
      },
      [&] {
        runCli({"--data", f.data.string(), "delete", "--record", std::to_string(kRecipes / 2), "--yes"});
      });
  state.counters["store_growth_kB"] = (static_cast<double>(fs::file_size(f.data / "recipe.db")) - storeBefore) / 1024;
}

void BM_DeleteRecords(benchmark::State &state) {
  const Files &f = files();
  const fs::path recipes = f.records / "recipe.sfn";
  paired(
      state, [&] { rawCopy(recipes, f.dir / "copy.sfn"); },
      [&] {
        runCli({"--data", f.records.string(), "delete", "--record", std::to_string(kRecipes / 2), "--yes"});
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
BENCHMARK(BM_ExportSchema)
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
// Last: it takes recipes out of the book that the exports read.
BENCHMARK(BM_Delete)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DeleteRecords)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv) {
  ::mallopt(M_TOP_PAD, 64 << 20);  // as saffronel-cli's main, whose commands these time in this process
  const int status = runPaired(argc, argv, setUp, files().dir,
                               {
                                   {"export / raw read and write", "BM_Export", 2.0},
                                   {"JSON export / raw read and write", "BM_ExportJson", 2.0},
                                   {"schema.org export / JSON export", "BM_ExportSchema", 1.5},
                                   {"import / raw read and write", "BM_Import", 3.0},
                                   {"delete / raw copy of the book", "BM_Delete", 1.5},
                                   {"delete, records alone / raw copy", "BM_DeleteRecords", 1.5},
                               });
  constexpr double kPeakTarget = 250;
  if (importPeak() > 0)
    std::printf("%-32s %5.0f MB (target %.0f MB) %s\n", "import peak memory", importPeak(), kPeakTarget,
                importPeak() <= kPeakTarget ? "ok" : "OVER");
  return status;
}
