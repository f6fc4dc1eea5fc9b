// The windows that read the whole recipe file, on a file of 100,000 recipes, beside a raw sequential read
// of the same file: the finder's type list, its list of the names of the largest type, the editor's type
// list, and saving a new recipe (which reads every name before it appends).
//
// And Book > Import recipes... of the command line's benchmark archive of 100,000 recipes (bench/archive.h),
// paired with saffronel-cli import of it in a process of its own, as a user runs it.
//
// And the start, paired with a bare Qt window: from nothing to the first window on the screen, in a data
// directory that an earlier start made. StartProcess times a new process each time, from its launch until
// its first window is shown, which is what a user waits for; StartInProcess times only the part after Qt
// has started, again and again in this process. Run them on a real display to see what users see:
// QT_QPA_PLATFORM=xcb DISPLAY=:1 bench_windows --benchmark_filter=Start (an Xvfb server will do).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/archive.h"
#include "bench/paired.h"
#include "bookwindows/importrecipes.h"
#include "bookwindows/searchrecipes.h"
#include "cli/cli.h"
#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "platform/design.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/printer.h"
#include "platform/program.h"
#include "platform/services.h"
#include "platform/sysfacts.h"
#include "startup/form5.h"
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
  QString saveFile(QWidget *, const QString &title, const QString &, const QString &) override {
    qFatal("unexpected save dialog: %s", qPrintable(title));
  }
  // The open dialog gives `files` when there are any.
  QStringList openFiles(QWidget *, const QString &title, const QString &, Open) override {
    if (files.isEmpty()) qFatal("unexpected open dialog: %s", qPrintable(title));
    return files;
  }
  QStringList files;
  bool question(QWidget *, const QString &, const QString &text) override {
    qFatal("unexpected question: %s", qPrintable(text));
  }
  void startDoc(const QString &) override {}
  void printLine(const QString &, int) override {}
  void endDoc() override {}
  void request(QWidget *, const QString &, unsigned, const QString &) override {}
};

struct Setup {
  fs::path dir;
  fs::path recipes;
  fs::path home;  // the drives of the start's data directory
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
  s.home = s.dir / "home";
  host::HostMap(s.home.string()).createDefaultFolders();  // the first start, which installs the help file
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

// Book > Search...: the window opened and the word searched for, beside saffronel-cli search of that word
// in the same book.
void searchFor(benchmark::State &state, const char *word, int found) {
  platform::Program &p = *setup().program;
  const std::string dir = setup().dir.string();
  int listed = 0;
  bench::paired(
      state,
      [&] {
        std::ostringstream out, err;
        const char *argv[] = {"saffronel-cli", "--data", dir.c_str(), "search", word};
        cli::run(5, argv, out, err);
        benchmark::DoNotOptimize(out.str().size());
      },
      [&] {
        SearchRecipes *s = p.window<SearchRecipes>();
        s->words->setText(QString::fromLatin1(word));
        s->searchButton_Click();
        listed = s->results->model()->rowCount();
        p.unload(s);
        settle();
      });
  if (listed != found) state.SkipWithError("wrong number of recipes found");
}

void SearchWindowOneMatch(benchmark::State &state) {
  searchFor(state, "99999", 1);
}

void SearchWindowEveryRecipe(benchmark::State &state) {
  searchFor(state, "Recipe", static_cast<int>(kRecords));
}

// Runs the program with these arguments and waits for its end; false when it fails.
bool runProcess(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) fail("posix_spawn");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Import recipes... of the archive into an empty book, beside saffronel-cli import of it into another. The
// window's import is the command line's (book/import.h) on a thread of its own. Measured (15 processors,
// a shared machine): the median 0.96x to 1.16x, about 1.3 s for the 100,000 recipes. The first repetition,
// which holds the first import of this process, comes out at 1.5x: that import grows the heap from
// nothing, which the command line speeds up with its main's mallopt(M_TOP_PAD) and the windows do not set;
// run with MALLOC_TOP_PAD_=67108864 in the environment, it is 1.07x.
void ImportWindow(benchmark::State &state) {
  Setup &s = setup();
  const fs::path archive = s.dir / "archive.mmf", byCli = s.dir / "import-cli",
                 byWindow = s.dir / "import-window";
  if (!fs::exists(archive)) {
    const std::string bytes = bench::archiveOf(kRecords);
    std::FILE *out = std::fopen(archive.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
      fail("write the archive");
  }
  const auto emptied = [](const fs::path &dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  };
  platform::Program &p = *s.program;
  const QString dataPath = p.dataPath;
  p.dataPath = QString::fromStdString(byWindow.string() + "/");
  s.silent.files = {QString::fromStdString(archive.string())};
  bool imported = true;
  bench::paired(
      state,
      [&] {
        emptied(byCli);
        imported =
            runProcess({SAFFRONEL_CLI, "--data", byCli.string(), "import", archive.string()}) && imported;
      },
      [&] {
        emptied(byWindow);
        ImportRecipes *w = p.window<ImportRecipes>();
        w->filesButton_Click();
        imported =
            w->log->toPlainText().startsWith(QStringLiteral("%1 recipes added").arg(kRecords)) && imported;
        p.unload(w);
        settle();
      });
  s.silent.files.clear();
  p.dataPath = dataPath;
  if (!imported) state.SkipWithError("an import failed");
}

// Until the window is on the screen and has been painted once.
void untilShown(QWidget *w) {
  while (!w->windowHandle() || !w->windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  QCoreApplication::processEvents();
}

// The program's start after Qt's, as app/main.cpp does it: the data folders checked, the services and
// the program made, and the About window shown in front of the main window.
void startProgram() {
  const host::HostMap hosts(setup().home.string());
  hosts.createDefaultFolders();
  platform::QtDialogs dialogs;
  platform::QtPrinter printer(dialogs);
  platform::HelpViewer help(dialogs, hosts);
  platform::HostFacts facts;
  platform::Program program({dialogs, printer, help, hosts, facts});
  program.setEndAction([] {});
  Form5 *about = program.window<Form5>();
  program.show(about);
  untilShown(about);
  benchmark::DoNotOptimize(about->Label11->text());
  program.unload(about);
  settle();
}

// A window with nothing in it, as large as the About window.
void bareWindow() {
  QWidget w;
  w.resize(platform::px(5895), platform::px(4080));
  w.show();
  untilShown(&w);
  w.close();
  settle();
}

void StartInProcess(benchmark::State &state) {
  bench::paired(state, bareWindow, startProgram);
}

// A child process of this program that starts Qt as app/main.cpp does, shows the bare window or starts
// the program, and ends once the window is shown.
int runChild(int argc, char **argv, const char *what, const char *home) {
  QApplication app(argc, argv);
  if (std::strcmp(what, "start") == 0) {
    platform::setUpApplication(app);
    app.setQuitOnLastWindowClosed(false);
    setup().home = home;
    startProgram();
  } else {
    bareWindow();
  }
  return 0;
}

// Launches this program as a child that does `what` and waits for its end.
void launch(const char *what) {
  if (!runProcess({fs::read_symlink("/proc/self/exe").string(), "--child", what, setup().home.string()}))
    throw std::runtime_error("the child failed");
}

void StartProcess(benchmark::State &state) {
  bench::paired(
      state, [] { launch("bare"); }, [] { launch("start"); });
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FinderOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(FinderListsTheLargestType)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpens)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorSavesANewRecipe)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchWindowOneMatch)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SearchWindowEveryRecipe)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(StartInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(5);
BENCHMARK(StartProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return runChild(argc, argv, argv[2], argv[3]);
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  platform::setUpApplication(app);  // as main() does: the bare window gets the font and the icon too
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setUp();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // On an Xvfb display: the process's start is 1.6x a bare window's, most of it Qt's fonts and style
  // and the two windows' widgets; the targets catch work that creeps back into the start.
  bench::printTargets(reporter, {{"import window / saffronel-cli import", "ImportWindow", 1.2},
                                 {"search window, one recipe found", "SearchWindowOneMatch", 1.2},
                                 {"search window, every recipe found", "SearchWindowEveryRecipe", 1.2},
                                 {"first window, process", "StartProcess", 1.7},
                                 {"first window, after Qt started", "StartInProcess", 8.0}});
  tearDown();
  benchmark::Shutdown();
  return 0;
}
