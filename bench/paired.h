#pragma once

// What the benchmarks share: a raw read to compare with, and timing an operation beside its raw
// counterpart so that its cost shows as a ratio, with a summary against each target.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "storage/recordfile.h"

namespace bench {

[[noreturn]] inline void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Reads the whole file in blocks as large as the record layer's.
inline std::size_t rawRead(const std::filesystem::path &p) {
  static std::vector<char> buf(storage::RecordFile::kBlockBytes);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) != 0; total += static_cast<std::size_t>(got))
    if (got < 0) fail("read");
  ::close(fd);
  benchmark::DoNotOptimize(buf.data());
  return total;
}

// Copies the file in blocks as large as the record layer's and syncs the copy once.
inline void rawCopy(const std::filesystem::path &from, const std::filesystem::path &to) {
  static std::vector<char> buf(storage::RecordFile::kBlockBytes);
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

inline double seconds(Clock::time_point from, Clock::time_point to) {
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

struct Target {
  const char *what, *name;
  double limit;
};

// One line per target: the median ratio and whether it is within the limit.
inline void printTargets(const RatioReporter &reporter, std::initializer_list<Target> targets) {
  std::printf("\n");
  for (const Target &t : targets) {
    const auto r = reporter.ratios.find(t.name);
    if (r != reporter.ratios.end())
      std::printf("%-32s %5.2fx  (target %.1fx) %s\n", t.what, r->second, t.limit,
                  r->second <= t.limit ? "ok" : "OVER");
  }
}

// The main of a paired benchmark: sets up its files, runs the benchmarks named on the command line,
// prints the ratios against their targets and removes the scratch folder.
template <typename SetUp>
int runPaired(int argc, char **argv, SetUp &&setUp, const std::filesystem::path &scratch,
              std::initializer_list<Target> targets) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setUp();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printTargets(reporter, targets);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
