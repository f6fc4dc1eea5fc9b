// The built executable, as a shell runs it: results on standard output, messages on standard error, the
// exit status, and no progress line when standard error is not a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "storage/error.h"
#include "storage/lock.h"
#include "storage/recipefile.h"
#include "tests/support/tempdir.h"
#include "tests/support/writers.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome runExecutable(const testsupport::TempDir &dir, const std::string &args) {
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  const std::string command = std::string("'") + SAFFRONEL_CLI + "' --data '" + dir.path().string() + "' " +
                              args + " >'" + out + "' 2>'" + err + "' </dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testsupport::readBytes(out), testsupport::readBytes(err)};
}

TEST(Executable, SeparatesResultsFromMessages) {
  testsupport::TempDir dir;
  std::vector<storage::RecipeRecord> many;
  for (int i = 0; i < 3000; ++i) many.push_back(testsupport::recipe("Recipe " + std::to_string(i)));
  testsupport::writeRecipes(dir / "recipe.sfn", many);

  const Outcome list = runExecutable(dir, "list --type ''");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.substr(0, 13), "1\t\tRecipe 0\n2");
  EXPECT_EQ(list.err, "");

  const Outcome exported = runExecutable(dir, "export --format json");
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.out.substr(0, 14), "{\n  \"recipes\":");
  EXPECT_EQ(exported.err, "") << "a progress line on a file";

  const Outcome missing = runExecutable(dir, "show 'Recipe 3000'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "saffronel-cli: no recipe named \"Recipe 3000\"\n");

  const Outcome usage = runExecutable(dir, "frobnicate");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_NE(usage.err.find("frobnicate"), std::string::npos) << usage.err;
}

}  // namespace

namespace {

// While the command waits on its output or its input (here a FIFO nobody has opened yet), it holds no lock:
// the program can save meanwhile.
TEST(Executable, HoldsNoLockWhileItWaitsOnOutputOrInput) {
  testsupport::TempDir dir;
  testsupport::writeRecipes(dir / "recipe.sfn", {testsupport::recipe("Soup")});
  const std::string fifo = (dir / "pipe").string();
  const storage::DataFile recipes{"recipe.sfn", dir / "recipe.sfn"};
  const testsupport::LockPatience patience;  // a command still reading the data when the save comes
  for (const char *args : {"export --output", "import"}) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string command = std::string("'") + SAFFRONEL_CLI + "' --data '" + dir.path().string() + "' " +
                                args + " '" + fifo + "' >/dev/null 2>&1";
    std::thread cli([&] { EXPECT_NE(std::system(command.c_str()), -1); });
    // By then it has read the data and waits on the FIFO.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    try {
      storage::DataLock lock(recipes, storage::LockMode::Exclusive);
      storage::appendRecipe(recipes, testsupport::recipe(std::string("Saved while ") + args));
    } catch (const storage::StorageError &e) {
      ADD_FAILURE() << args << " holds the lock while it waits: " << e.reason();
    }
    // Lets it go on, whatever happened.
    if (std::string(args) == "import")
      testsupport::writeBytes(fifo, "");
    else
      testsupport::readBytes(fifo);
    cli.join();
    ::unlink(fifo.c_str());
  }
  EXPECT_EQ(storage::recipeCount(recipes), 3u);  // both saves landed
}

}  // namespace
