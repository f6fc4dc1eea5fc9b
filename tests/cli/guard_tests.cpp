// What saffronel-cli never does: write over a data file or an input, write a link's target in place, or
// abort. Every failure ends in a message and exit status 2 with the data files as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <set>

#include "host/outputfile.h"
#include "storage/error.h"
#include "storage/recipefile.h"
#include "storage/workers.h"
#include "tests/cli/runcli.h"
#include "tests/support/env.h"
#include "tests/support/failinglayer.h"
#include "tests/support/failingvfs.h"
#include "tests/support/tempdir.h"
#include "tests/support/writers.h"

namespace fs = std::filesystem;
using clitest::Result;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

// Builds the text of a one-recipe Meal-Master archive with CRLF line ends. The title is its one
// variable part, and the closing MMMMM line ends the recipe, so several of these texts can be
// joined into one larger archive.
std::string recipeText(const std::string &title) {
  return "MMMMM----- Recipe via Meal-Master (tm) v8.05\r\n\r\n      Title: " + title +
         "\r\n Categories: Soups\r\n      Yield: 4\r\n\r\n      2 c  Water\r\n\r\n  Boil.\r\n\r\nMMMMM\r\n";
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> contents(const fs::path &dir) {
  // A sorted map makes two snapshots comparable with ==, whatever order the directory is read in.
  // Names and bytes are compared, not modes or times.
  std::map<std::string, std::string> files;
  // A symbolic link is recorded as "-> target" and not followed, so a link that was replaced by a
  // plain file with the same bytes shows up as a difference. The walk doesn't descend into
  // subfolders.
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    files[e.path().filename().string()] =
        e.is_symlink() ? "-> " + fs::read_symlink(e).string() : readBytes(e);
  return files;
}

// Gives each test two fresh folders: data, with one recipe (Stew) and one ingredient, and inputs,
// with an archive holding one recipe (Soup). The counts in the tests start from here: one recipe
// before arch.mmf is imported, two after, and one file in inputs.
class Guards : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::RecipeRecord stew = testsupport::recipe("Stew");
    stew.set(storage::RecipeRecord::Field::Type, "Soups");  // an export gives it back as it is
    testsupport::writeRecipes(data / "recipe.sfn", {stew});
    testsupport::writeIngredients(data / "ingreds.sfn", {testsupport::ingredient("Salt")});
    writeBytes(inputs / "arch.mmf", recipeText("Soup"));
  }
  // Takes the arguments by value, so putting --data in front leaves a case's own list unchanged.
  // The tests that install a layer, an access check or the refusal of threads rely on the command
  // running in this process.
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data.path().string()});
    return clitest::runCli(args);
  }
  std::string in(const char *name) const { return (inputs / name).string(); }
  std::string at(const char *name) const { return (data / name).string(); }

  testsupport::TempDir data, inputs;
};

// The cases share one pair of folders and run in order, so links and files made by one case are
// still there for the next. A new case needs names that earlier ones haven't used in the same
// folder.
TEST_F(Guards, AnOutputThatIsADataFileOrAnInputIsRefusedAndNothingIsWritten) {
  struct Case {
    const char *name;
    // Prepares the folders just before the case runs. A case that gives {} has an empty function
    // here, which the loop must test first, because calling it would throw std::bad_function_call.
    std::function<void()> setUp;
    std::vector<std::string> args;
  };
  const std::string arch = in("arch.mmf");
  const Case cases[] = {
      {"the recipe file", {}, {"export", "--output", at("recipe.sfn")}},
      {"its case twin", {}, {"export", "--output", at("RECIPE.SFN")}},
      {"the scratch file, not there yet", {}, {"export", "-o", at("Temp.sfn")}},
      {"the database, not there yet", {}, {"export", "-o", at("recipe.db-journal")}},
      {"through another path",
       {},
       {"export", "-o", (data / ".." / data.path().filename() / "INGREDS.sfn").string()}},
      {"a hard link",
       [&] { fs::create_hard_link(data / "ingreds.sfn", inputs / "copy"); },
       {"export", "--output", in("copy")}},
      {"a symbolic link",
       [&] { fs::create_symlink(data / "recipe.sfn", inputs / "link"); },
       {"export", "--output", in("link")}},
      {"a link to a name not there yet",
       [&] { fs::create_symlink(data / "RECIPE.HLP", inputs / "help"); },
       {"export", "--output", in("help")}},
      {"the log on the recipe file", {}, {"import", "--log", at("recipe.sfn"), arch}},
      {"the log on the ingredient file, dry run",
       {},
       {"import", "--dry-run", "--log", at("INGREDS.SFN"), arch}},
      {"the log on the input", {}, {"import", "--log", arch, arch}},
      {"the log on a link to the input, dry run",
       [&] { fs::create_symlink(arch, data / "log"); },
       {"import", "--dry-run", "--log", at("log"), arch}},
      {"the log on a hard link of the input",
       [&] { fs::create_hard_link(arch, inputs / "arch.log"); },
       {"import", "--log", in("arch.log"), arch}},
      // An archive's recipe keeps its source beside its record: the import makes recipe.db.
      {"the store, made by an import",
       [&] {
         // Chowder is imported here, not Soup, so that arch.mmf still counts as new in the last
         // import of this test, which expects "imported 1, skipped 0". The recipe.db made here is
         // also what gives the next case, RECIPE.DB, its lower-case twin.
         writeBytes(inputs / "other.mmf", recipeText("Chowder"));
         ASSERT_EQ(run({"import", in("other.mmf")}).status, 0);
         ASSERT_TRUE(fs::exists(data / "recipe.db"));
       },
       {"export", "-o", at("recipe.db")}},
      {"the log on the store's case twin", {}, {"import", "--log", at("RECIPE.DB"), arch}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setUp) c.setUp();
    // Taken after setUp, which may itself add a link or import a recipe; an earlier snapshot would
    // report those as changes made by the refused command.
    const auto dataBefore = contents(data.path()), inputsBefore = contents(inputs.path());
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    // Two fragments are checked, not the whole message, because what stands between them depends
    // on which file the output would have hit.
    EXPECT_NE(r.err.find(" names the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; nothing was written\n"), std::string::npos) << r.err;
    EXPECT_EQ(contents(data.path()), dataBefore);
    EXPECT_EQ(contents(inputs.path()), inputsBefore);
  }
  // A file of another name beside the data files is an ordinary output.
  const Result beside = run({"import", "--log", at("import.log"), arch});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_NE(readBytes(data / "import.log").find(arch + ": imported 1, skipped 0, cut 0\n"),
            std::string::npos);
}

TEST_F(Guards, ALinkedOutputIsReplacedAtItsTargetAndStaysALink) {
  testsupport::TempDir elsewhere;
  writeBytes(elsewhere / "book.mmf", "an older export");
  ::chmod((elsewhere / "book.mmf").c_str(), 0640);
  fs::create_symlink(elsewhere / "book.mmf", inputs / "book.mmf");
  // The same export sent to standard output gives the bytes that the file must hold afterwards.
  const std::string expected = run({"export"}).out;

  const Result r = run({"export", "--output", in("book.mmf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(inputs / "book.mmf"));
  EXPECT_EQ(readBytes(elsewhere / "book.mmf"), expected);
  // Owner read and write plus group read is the 0640 set above: the replaced target keeps the
  // permissions of the older file.
  EXPECT_EQ(fs::status(elsewhere / "book.mmf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(contents(elsewhere.path()).size(), 1u) << "a temporary file was left";
  // The two are arch.mmf and the link, so nothing was left beside the link either.
  EXPECT_EQ(contents(inputs.path()).size(), 2u);

  // A link to a device is written in place, and its failure says why.
  fs::remove(inputs / "book.mmf");
  // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the failure comes from the
  // write itself.
  fs::create_symlink("/dev/full", inputs / "book.mmf");
  const Result full = run({"export", "--output", in("book.mmf")});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "saffronel-cli: " + in("book.mmf") + ": cannot write: " + std::strerror(ENOSPC) + "\n");
}

TEST_F(Guards, ADanglingLinkOrAFileTheUserMayNotWriteIsRefused) {
  fs::create_symlink(inputs / "gone.mmf", inputs / "dangling");
  const Result dangling = run({"export", "--output", in("dangling")});
  EXPECT_EQ(dangling.status, 2);
  EXPECT_EQ(dangling.err,
            "saffronel-cli: " + in("dangling") + ": cannot write: a link to a file that does not exist\n");
  EXPECT_FALSE(fs::exists(inputs / "gone.mmf"));

  writeBytes(inputs / "theirs.mmf", "not yours");
  // Stands in for the system's access check and fails as access() does, with -1 and errno set.
  // Taking write permission off the file would not be enough when the tests run as root, who may
  // write it anyway.
  host::OutputFile::setAccessCheck([](const char *, int) {
    errno = EACCES;
    return -1;
  });
  const Result denied = run({"import", "--log", in("theirs.mmf"), in("arch.mmf")});
  // The check is a static setting that outlives this test, so it is put back right after the one
  // run that needs it.
  host::OutputFile::setAccessCheck(nullptr);
  EXPECT_EQ(denied.status, 2);
  EXPECT_EQ(denied.err,
            "saffronel-cli: " + in("theirs.mmf") + ": cannot write: " + std::strerror(EACCES) + "\n");
  EXPECT_EQ(readBytes(inputs / "theirs.mmf"), "not yours");
  // The one recipe is Stew. If Soup were there too, the import would have run before the log file
  // was checked.
  EXPECT_EQ(storage::recipeCount({"", data / "recipe.sfn", true}), 1u)
      << "imported before the log was refused";
  // The three are arch.mmf, the dangling link and theirs.mmf.
  EXPECT_EQ(contents(inputs.path()).size(), 3u) << "a temporary file was left";
}

// An exception of any kind, thrown under the storage layer.
class ThrowingLayer final : public testsupport::FailingLayer {
 public:
  explicit ThrowingLayer(std::function<void()> fail) : fail_(std::move(fail)) {}
  // Calls fail_ when a file named exactly ingreds.sfn is opened; other paths go straight to the
  // base layer. If fail_ returned without throwing, the open would go on as usual.
  std::unique_ptr<File> open(const fs::path &p, Mode mode) override {
    if (p.filename() == "ingreds.sfn") fail_();
    return FailingLayer::open(p, mode);
  }

 private:
  std::function<void()> fail_;
};

TEST_F(Guards, EveryFailureEndsInAMessageAndExitTwoWithTheDataFilesAsTheyWere) {
  const struct {
    const char *name;
    std::function<void()> fail;
    const char *message;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "saffronel-cli: out of memory\n"},
      {"a fault of the program", [] { throw std::logic_error("no such state"); },
       "saffronel-cli: no such state\n"},
  };
  // One snapshot serves both cases, since each must leave the folder as it found it.
  const auto before = contents(data.path());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ThrowingLayer layer(c.fail);
    // Declared after the layer, so it is destroyed first and the layer is still alive for as long
    // as it is installed.
    testsupport::LayerScope scope(layer);
    // With --add-ingredients the import also has to open the ingredient file, which is where the
    // layer throws.
    const Result r = run({"import", "--add-ingredients", in("arch.mmf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(contents(data.path()), before);
  }

  writeBytes(data / "INGREDS.SFN", "");  // a case twin of the ingredient file
  const auto twins = contents(data.path());
  const Result r = run({"import", "--add-ingredients", in("arch.mmf")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("INGREDS.SFN and ingreds.sfn differ only in letter case"), std::string::npos) << r.err;
  EXPECT_EQ(contents(data.path()), twins);
}

// --data DIR is a host path: a folder on it with a case twin is not matched, only the data files are.
TEST(GuardsDataPath, AFolderOfTheDataPathIsTakenAsItStands) {
  // Book and book must be two separate folders, so this test needs a file system that
  // distinguishes letter case.
  testsupport::TempDir root, inputs;
  fs::create_directories(root / "Book");
  fs::create_directories(root / "book");
  // The recipe file is in capitals, and the import and the list below must still find it: letter
  // case is ignored for the data file, but not for the folder.
  testsupport::writeRecipes(root / "Book" / "RECIPE.SFN", {testsupport::recipe("Stew")});
  writeBytes(inputs / "arch.mmf", recipeText("Soup"));
  const std::string dir = (root / "Book").string();
  const Result r = clitest::runCli({"--data", dir, "import", (inputs / "arch.mmf").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The columns are number, type and title, separated by tabs. Stew was written without a type,
  // hence its two tabs in a row; Soup has its type from the archive's category.
  EXPECT_EQ(clitest::runCli({"--data", dir, "list"}).out, "1\t\tStew\n2\tSoups\tSoup\n");
  EXPECT_EQ(clitest::runCli({"--data", dir, "export", "--format", "json"}).status, 0);
  EXPECT_TRUE(fs::is_empty(root / "book"));
}

// Where no thread can be started, the work is done on the calling thread, with the same result.
TEST_F(Guards, WithoutThreadsImportAndExportGiveWhatTheyGiveWithThem) {
  std::string archive;
  for (int i = 0; i < 16000; ++i) archive += recipeText("Recipe " + std::to_string(i));
  // Each recipe takes 147 to 151 bytes, depending on the digits in its title, so 16000 of them
  // come to at least 2,352,000 bytes against the 2,097,152 required. Shortening recipeText or the
  // loop can bring the archive under that.
  ASSERT_GT(archive.size(), std::size_t{2} << 20) << "too small to be read in parts";
  writeBytes(inputs / "big.mmf", archive);
  const std::string before = readBytes(data / "recipe.sfn");

  const Result threaded = run({"import", "--add-ingredients", in("big.mmf")});
  ASSERT_EQ(threaded.status, 0) << threaded.err;
  const std::string withThreads = readBytes(data / "recipe.sfn");
  const Result exported = run({"export"});

  // Puts the recipe file back to Stew alone, so the second import starts from the same recipes as
  // the first and its result can be compared byte for byte.
  writeBytes(data / "recipe.sfn", before);
  // The refusal applies to the whole process. No ASSERT stands between switching it on and off,
  // since one that failed would leave the test early with threads still refused for the tests
  // after it.
  storage::refuseWorkerThreads(true);
  const Result alone = run({"import", "--add-ingredients", in("big.mmf")});
  const Result exportedAlone = run({"export"});
  storage::refuseWorkerThreads(false);
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, threaded.err);
  EXPECT_EQ(readBytes(data / "recipe.sfn"), withThreads);
  EXPECT_EQ(exportedAlone.status, exported.status);
  EXPECT_EQ(exportedAlone.err, exported.err);
  // Compared inside EXPECT_TRUE, so a mismatch prints the short note and not two exports of
  // thousands of recipes.
  EXPECT_TRUE(exportedAlone.out == exported.out) << "the export differs";
}

TEST_F(Guards, ALogThatCannotBeWrittenAfterTheImportSaysTheRecipesWentIn) {
  // /dev/full can be opened, so the log passes the checks made before the import and fails when it
  // is written. By then Soup is stored, which is why the status is 1 and not 2, and why the count
  // below is Stew plus Soup.
  const Result r = run({"import", "--log", "/dev/full", in("arch.mmf")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("saffronel-cli: /dev/full: cannot write: ") + std::strerror(ENOSPC) +
                       "\nsaffronel-cli: the recipes were imported; only the log could not be written\n");
  EXPECT_EQ(storage::recipeCount({"", data / "recipe.sfn", true}), 2u);

  // A dry run stores nothing, so the same log failure is a plain failure with status 2, and the
  // message must not speak of imported recipes.
  const Result dry = run({"import", "--dry-run", "--log", "/dev/full", in("arch.mmf")});
  EXPECT_EQ(dry.status, 2);
  EXPECT_EQ(dry.err.find("imported"), std::string::npos) << dry.err;
}

TEST_F(Guards, AnUndoThatCouldNotBeFlushedIsNotCalledTheFilesAsTheyWere) {
  testsupport::FailingLayer layer;
  testsupport::LayerScope scope(layer);
  // The append's flush of the recipe file, and the undo's (the store's own are not the point here).
  layer.failEach(testsupport::Op::Sync, "recipe.sfn", EIO);
  const Result r = run({"import", in("arch.mmf")});
  // Stops the test if no flush failed: the next line dereferences the failure, and the messages
  // below would prove nothing without one.
  ASSERT_TRUE(layer.firstFailure());
  EXPECT_EQ(layer.firstFailure()->path, data / "recipe.sfn");
  EXPECT_EQ(r.status, 2);
  // With the undo's flush failing as well, the state on disk is unknown. The message must
  // therefore say that the file may hold the change and must not claim the files are as they were.
  EXPECT_NE(r.err.find(std::string(storage::kMayHoldChange)), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("as they were"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the import could not be undone"), std::string::npos) << r.err;
}

// An error after a known command names that command's help. With no command, as for a lone --bogus
// or an empty argument list, it names the general help.
TEST(GuardsMessages, AUsageErrorAfterACommandPointsToItsHelp) {
  const struct {
    std::vector<std::string> args;
    const char *help;
  } cases[] = {
      {{"import", "--bogus", "a.mmf"}, "saffronel-cli import --help"},
      {{"show"}, "saffronel-cli show --help"},
      {{"export", "--format", "xml"}, "saffronel-cli export --help"},
      {{"--bogus"}, "saffronel-cli --help"},
      {{}, "saffronel-cli --help"},
  };
  for (const auto &c : cases) {
    const Result r = clitest::runCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("\nRun '") + c.help + "' for more information.\n"), std::string::npos)
        << r.err;
  }
}

// The program finds its data folder without regard to letter case: an output that would make a second
// spelling of it, or of a folder above it, is refused, as is one through such a spelling; one through the
// folders as they are is an output like any other.
TEST(GuardsCaseTwins, AnOutputNamingTheDataFolderInAnotherLetterCaseIsRefused) {
  testsupport::TempDir home, inputs;
  // No --data is given in this test, so the commands look for their data folder under this home,
  // where letter case is ignored.
  testsupport::EnvVar env("SAFFRONEL_HOME", home.path().string());
  const fs::path folder = home / "drive_c" / "SAFFREL";
  fs::create_directories(folder);
  storage::RecipeRecord stew = testsupport::recipe("Stew");
  stew.set(storage::RecipeRecord::Field::Type, "Soups");
  testsupport::writeRecipes(folder / "RECIPE.SFN", {stew});
  writeBytes(inputs / "arch.mmf", recipeText("Soup"));
  const std::string arch = (inputs / "arch.mmf").string();
  const auto under = [&](const char *rest) { return (home / rest).string(); };
  struct Case {
    std::vector<std::string> args;
    // True when the path spells drive_c or SAFFREL in other letters at any point.
    // drive_c/SAFFREL/../Saffrel is refused for its last part, though it begins with the right
    // folder; drive_c/saffrel.log passes, because its name differs by more than letter case.
    bool refused;
  };
  const Case cases[] = {
      {{"export", "-o", under("drive_c/Saffrel")}, true},
      {{"export", "--format", "json", "--output", under("drive_c/saffrel/")}, true},
      {{"import", "--log", under("drive_c/saffreL"), arch}, true},
      {{"import", "--dry-run", "--log", under("drive_c/sAFFREL"), arch}, true},
      {{"export", "--format", "html", "-o", under("drive_c/saffrel")}, true},
      {{"export", "--format", "html", "-o", under("drive_c/Saffrel/site")}, true},
      {{"export", "--format", "schema", "-o", under("Drive_C/recipes/")}, true},
      {{"export", "-o", under("DRIVE_C")}, true},
      {{"export", "-o", under("drive_c/SAFFREL/../Saffrel")}, true},
      {{"export", "-o", under("drive_c/SAFFREL/book.mmf")}, false},
      {{"export", "--format", "html", "-o", under("drive_c/site")}, false},
      {{"import", "--log", under("drive_c/saffrel.log"), arch}, false},
  };
  // Collects names without reading bytes, because drive_c holds folders, which contents() would
  // try to read as files.
  const auto names = [](const fs::path &dir) {
    std::set<std::string> out;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    // Both snapshots are taken anew for each case, since the accepted outputs add files to these
    // folders.
    const auto before = names(home / "drive_c");
    const auto inside = contents(folder);
    const Result r = clitest::runCli(c.args);
    if (c.refused) {
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_NE(r.err.find(" in another letter case; nothing was written\n"), std::string::npos) << r.err;
      EXPECT_EQ(names(home / "drive_c"), before);
      EXPECT_EQ(contents(folder), inside);
      EXPECT_TRUE(fs::is_directory(home / "drive_c")) << "DRIVE_C made";
      EXPECT_FALSE(fs::exists(home / "DRIVE_C"));
      EXPECT_FALSE(fs::exists(home / "Drive_C"));
    } else {
      EXPECT_LE(r.status, 1) << r.err;  // a second import skips the recipe it holds already
      EXPECT_EQ(r.err.find("letter case"), std::string::npos) << r.err;
    }
    // Every later command still finds its data folder.
    EXPECT_EQ(clitest::runCli({"list"}).status, 0);
  }
}

TEST(GuardsMessages, TheLockMessageGivesTheDataDirectorysHostPath) {
  testsupport::TempDir home;
  testsupport::EnvVar env("SAFFRONEL_HOME", home.path().string());
  const fs::path folder = home / "drive_c" / "SAFFREL";
  fs::create_directories(folder);
  testsupport::writeRecipes(folder / "RECIPE.SFN", {testsupport::recipe("Stew")});
  // The lock is taken on the data folder itself, through a descriptor of its own. flock locks
  // belong to the open file description, so this one conflicts with a lock the command takes
  // through another open, even within one process.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // The lock isn't released until the command has returned, so a short patience ends the wait soon
  // without changing the result.
  const testsupport::LockPatience patience(std::chrono::milliseconds(50));  // held throughout
  const Result r = clitest::runCli({"list"});
  ::close(fd);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "saffronel-cli: C:\\SAFFREL (" + folder.string() + "): in use by another program\n");
}

}  // namespace

namespace {

// Runs the built executable through the shell, so that a real standard output is connected to
// /dev/full.
TEST(GuardsMessages, StandardOutputThatCannotBeWrittenGivesTheSystemsReason) {
  testsupport::TempDir dir;
  testsupport::writeRecipes(dir / "recipe.sfn", {testsupport::recipe("Stew")});
  const std::string err = (dir / "stderr").string();
  const std::string command = std::string("'") + SAFFRONEL_CLI + "' --data '" + dir.path().string() +
                              "' list >/dev/full 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a crash
  // fails the check and doesn't pass for a status.
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  EXPECT_EQ(readBytes(err),
            std::string("saffronel-cli: standard output: cannot write: ") + std::strerror(ENOSPC) + "\n");
}

}  // namespace
