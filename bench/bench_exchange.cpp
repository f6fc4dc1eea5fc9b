// The JSON backup of 100,000 recipes: writing it from records and reading it back into records, each beside
// a raw write (with one fsync) or a raw read of the same bytes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/json/json.h"
#include "exchange/recipe.h"

namespace fs = std::filesystem;
using storage::RecipeRecord;

namespace {

constexpr int kRecipes = 100000;

// Takes its reason from errno, so call it straight after the failed system call, before anything
// else can overwrite errno.
[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

struct Data {
  std::vector<RecipeRecord> records;
  std::string document;  // their JSON
  fs::path dir, json, raw;
};

// Built once, on the first call. Each benchmark calls it ahead of its timed loop, so making the
// records and their JSON is not measured.
const Data &data() {
  static const Data d = [] {
    Data d;
    RecipeRecord r;
    r.set(RecipeRecord::Field::Type, "Dessert");
    r.set(RecipeRecord::Field::Date, "12/03/93");
    r.set(RecipeRecord::Field::Preparation, "Mix everything.\nBake for an hour at 180 °C.\nServe warm.");
    for (int i = 0; i < 8; ++i) {
      r.setAmount(i, std::to_string(i + 1) + " cups");
      r.setIngredient(i, "Ingredient " + std::to_string(i));
    }
    // Only the name changes from one copy of r to the next, "Recipe 0" to "Recipe 99999"; type,
    // date, directions and the eight ingredient lines are the same in all of them.
    for (int i = 0; i < kRecipes; ++i) {
      r.set(RecipeRecord::Field::Name, "Recipe " + std::to_string(i));
      d.records.push_back(r);
    }
    std::ostringstream out;
    exchange::JsonWriter writer(out);
    for (const RecipeRecord &record : d.records) writer.write(exchange::fromRecord(record));
    writer.finish();
    d.document = out.str();
    d.dir = fs::temp_directory_path() / ("saffronel-bench-" + std::to_string(::getpid()));
    fs::create_directories(d.dir);
    d.json = d.dir / "backup.json";
    d.raw = d.dir / "raw.json";
    // The temporary stream closes at the end of this statement, so the file is written out before
    // a read benchmark opens it.
    std::ofstream(d.json, std::ios::binary) << d.document;
    return d;
  }();
  return d;
}

// fsync works on the file, not on the descriptor that wrote it, so a fresh descriptor also flushes
// what an ofstream wrote. There is no O_TRUNC here, as that would empty the file just written.
void syncFile(const fs::path &p) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) fail("fsync");
  ::close(fd);
}

void BM_RawWrite(benchmark::State &state) {
  const Data &d = data();
  for (auto _ : state) {
    // Truncating makes each pass write the whole document anew. The target is d.raw, which
    // BM_JsonWrite also overwrites; d.json stays intact for the read benchmarks.
    const int fd = ::open(d.raw.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("open");
    if (::write(fd, d.document.data(), d.document.size()) != static_cast<ssize_t>(d.document.size()))
      fail("write");
    if (::fsync(fd) != 0) fail("fsync");
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.document.size()));
}

void BM_JsonWrite(benchmark::State &state) {
  const Data &d = data();
  for (auto _ : state) {
    {
      // The inner block closes the stream before syncFile runs, so the sync covers the complete
      // document.
      std::ofstream out(d.raw, std::ios::binary);
      exchange::JsonWriter writer(out);
      for (const RecipeRecord &r : d.records) writer.write(exchange::fromRecord(r));
      writer.finish();
      // Flushed explicitly because the stream's destructor would drop a write error silently.
      if (!out.flush()) fail("write");
    }
    syncFile(d.raw);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.document.size()));
}

void BM_RawRead(benchmark::State &state) {
  const Data &d = data();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    const int fd = ::open(d.json.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open");
    // Reads up to 64 KiB at a time; 0 marks the end of the file and a negative result an error.
    for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) != 0;)
      if (got < 0) fail("read");
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.document.size()));
}

void BM_JsonRead(benchmark::State &state) {
  const Data &d = data();
  for (auto _ : state) {
    std::ifstream in(d.json, std::ios::binary);
    std::size_t n = 0;
    exchange::readJson(in, [&](exchange::JsonRecipe &&r) {
      std::vector<std::string> notes;
      benchmark::DoNotOptimize(exchange::toRecord(r.recipe, notes));
      ++n;
    });
    // A count other than 100,000 marks the run as failed, so a partial read cannot pass for a fast
    // one.
    if (n != d.records.size()) state.SkipWithError("recipes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.document.size()));
}

}  // namespace

BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRead)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Comes after the last benchmark, since they share this folder. If a filter selected none of
  // them, this call first builds the data and then removes it.
  fs::remove_all(data().dir);
  return 0;
}
