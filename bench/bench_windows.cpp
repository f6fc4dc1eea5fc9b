// The windows that read the whole recipe file, on a file of 100,000 recipes, beside a raw sequential read
// of the same file: the finder's type list, its list of the names of the largest type, the editor's type
// list, and saving a new recipe (which reads every name before it appends).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "platform/program.h"
#include "platform/services.h"
#include "platform/sysfacts.h"
#include "storage/recordfile.h"

namespace fs = std::filesystem;
using storage::RecipeRecord;
using Field = storage::RecipeRecord::Field;

namespace {

constexpr std::uint32_t kRecords = 100000;
const char *const kTypes[] = {"Dessert", "Soup", "Bread", "Main", "Starter", "Salad", "Drink", "Sauce"};

// Services that answer nothing: no dialog is expected on these paths, and one would be a fault.
struct Silent : platform::Dialogs, platform::Printer, platform::HelpEngine {
  void message(QWidget *, const QString &, const QString &text, Icon) override {
    qFatal("unexpected message: %s", qPrintable(text));
  }
  QString input(QWidget *, const QString &, const QString &, const QString &, int) override { return {}; }
  void startDoc(const QString &) override {}
  void printLine(const QString &, int) override {}
  void endDoc() override {}
  void request(QWidget *, const QString &, unsigned, const QString &) override {}
};

struct Setup {
  fs::path dir;
  fs::path recipes;
  Silent silent;
  platform::HostFacts facts;
  std::unique_ptr<platform::Program> program;
};

Setup &setup() {
  static Setup s;
  return s;
}

[[noreturn]] void fail(const char *what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Dessert is the largest type: every other record; the others share the rest.
void generate(const fs::path &path) {
  std::vector<RecipeRecord> all(kRecords);
  for (std::uint32_t i = 0; i < kRecords; ++i) {
    RecipeRecord &r = all[i];
    r.set(Field::Name, "Recipe " + std::to_string(i));
    r.set(Field::Type, i % 2 ? kTypes[1 + i / 2 % 7] : kTypes[0]);
    r.set(Field::Preparation, "Mix everything.\nBake for an hour.\nServe warm.");
    for (int k = 0; k < 8; ++k) {
      r.setAmount(k, std::to_string(k + 1) + " cups");
      r.setIngredient(k, "Ingredient " + std::to_string(k));
    }
  }
  storage::RecordFile f(storage::DataFile{path.string(), path}, RecipeRecord::kSize, true);
  f.writeRecords(1, kRecords, reinterpret_cast<const char *>(all.data()));
  f.close();
}

void setUp() {
  std::string pattern = (fs::temp_directory_path() / "saffronel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp");
  Setup &s = setup();
  s.dir = pattern;
  s.recipes = s.dir / "RECIPE.SFN";
  generate(s.recipes);
  s.program = std::make_unique<platform::Program>(
      platform::Services{s.silent, s.silent, s.silent, host::HostMap(s.dir.string()), s.facts});
  s.program->setEndAction([] {});
  s.program->dataPath = QString::fromStdString(s.dir.string() + "/");
}

void tearDown() {
  Setup &s = setup();
  s.program.reset();
  fs::remove_all(s.dir);
}

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RawRead(benchmark::State &state) {
  std::vector<char> buf(storage::RecordFile::kBlockBytes);
  for (auto _ : state) {
    const int fd = ::open(setup().recipes.c_str(), O_RDONLY);
    if (fd < 0) fail("open");
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
}

void FinderOpens(benchmark::State &state) {
  platform::Program &p = *setup().program;
  for (auto _ : state) {
    FindRecipe *f = p.window<FindRecipe>();
    benchmark::DoNotOptimize(f->combo1->count());
    state.PauseTiming();
    p.unload(f);
    settle();
    state.ResumeTiming();
  }
}

void FinderListsTheLargestType(benchmark::State &state) {
  platform::Program &p = *setup().program;
  FindRecipe *f = p.window<FindRecipe>();
  f->combo1->setCurrentRow(0);  // Dessert, met first
  for (auto _ : state) {
    f->combo1_DblClick();
    benchmark::DoNotOptimize(f->namelist->count());
  }
  if (f->namelist->count() != static_cast<int>(kRecords / 2)) state.SkipWithError("wrong number of names");
  p.unload(f);
  settle();
}

void EditorOpens(benchmark::State &state) {
  platform::Program &p = *setup().program;
  for (auto _ : state) {
    New1 *e = p.window<New1>();
    benchmark::DoNotOptimize(e->combo2->count());
    state.PauseTiming();
    p.unload(e);
    settle();
    state.ResumeTiming();
  }
}

void EditorSavesANewRecipe(benchmark::State &state) {
  platform::Program &p = *setup().program;
  New1 *e = p.window<New1>();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e->Text1->setText(QStringLiteral("Saved recipe %1").arg(++n));
    e->combo2->setEditText(QStringLiteral("Soup"));
    e->addLine(QStringLiteral("1 cup"), QStringLiteral("Leeks"));
    state.ResumeTiming();
    e->saveing_Click();
  }
  if (!e->Text1->text().isEmpty()) state.SkipWithError("the recipe was not saved");
  p.unload(e);
  settle();
  // Back to the generated file for the next run.
  fs::resize_file(setup().recipes, std::uintmax_t{kRecords} * RecipeRecord::kSize);
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FinderOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(FinderListsTheLargestType)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorSavesANewRecipe)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setUp();
  benchmark::RunSpecifiedBenchmarks();
  tearDown();
  benchmark::Shutdown();
  return 0;
}
