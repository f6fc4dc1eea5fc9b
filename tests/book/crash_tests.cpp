// A child process saving whole recipes is killed before each of its file operations, the store's
// included. Whatever moment it dies, every recipe reads back as the old or the new one, and the next save
// goes through.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/book/bookfixture.h"
#include "tests/support/failinglayer.h"

namespace booktest {
namespace {

namespace fs = std::filesystem;
using testsupport::FailingLayer;
using testsupport::LayerScope;
using testsupport::Op;
using testsupport::readBytes;
using testsupport::writeBytes;

class BookCrash : public BookTest {
 protected:
  void start(const std::vector<exchange::Recipe> &before) {
    old = fill(before);
    recordsBefore = readBytes(file.host);
    storeBefore = readBytes(storePath());
  }
  void reset() {
    writeBytes(file.host, recordsBefore);
    writeBytes(storePath(), storeBefore);
    fs::remove(journalPath());
  }

  // Runs `save` in a child killed before its nth file operation; returns the wait status.
  int runChild(const std::function<void()> &save, int n) {
    return testsupport::runKilled(save, [n](Op, int k) { return k == n; });
  }

  bool same(const std::vector<book::Loaded> &all, const std::vector<book::Entry> &side) {
    if (all.size() != side.size()) return false;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].record.bytes != side[i].record.bytes || all[i].recipe != side[i].recipe) return false;
    return true;
  }

  void killAtEveryStep(const std::function<void()> &save, const std::vector<book::Entry> &now) {
    reset();
    int operations = 0;
    {
      FailingLayer counting;
      LayerScope scope(counting);
      save();
      operations = counting.calls(Op::Any);
    }
    ASSERT_GT(operations, 10) << "the save is meant to write the store and the record file";
    for (int n = 1; n <= operations + 1; ++n) {
      SCOPED_TRACE(testing::Message() << "killed before operation " << n << " of " << operations);
      reset();
      const int status = runChild(save, n);
      if (n <= operations) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      }
      // A reader that may not write sees the same, or, where the child left a journal it cannot roll back,
      // says so.
      storage::DataFile readOnly = file;
      readOnly.readOnly = true;
      std::vector<book::Loaded> seen;
      bool interrupted = false;
      for (std::uint32_t r = 1; r <= fs::file_size(file.host) / storage::RecipeRecord::kSize; ++r) {
        seen.push_back(book::read(readOnly, r));
        if (const auto &problem = seen.back().storeProblem) {
          EXPECT_EQ(problem->reason(), "an interrupted save is still to be undone; the next save does it");
          EXPECT_TRUE(fs::exists(journalPath()));
          interrupted = true;
        }
      }
      EXPECT_TRUE(interrupted || same(seen, old) || same(seen, now))
          << "a reader sees neither the old nor the new recipes";
      const auto all = readAll();
      EXPECT_TRUE(same(all, old) || same(all, now)) << "neither the old nor the new recipes";
      if (n > operations) {
        EXPECT_TRUE(same(all, now));
      }
      // The next save goes through from whatever the child left.
      if (same(all, old)) {
        ASSERT_NO_THROW(save());
        EXPECT_TRUE(same(readAll(), now));
      }
      // A save killed after its records were written leaves the rows of the records as they were, which
      // apply to nothing: check names them, and the book reads as saved.
      for (const std::string &finding : book::check(file)) {
        EXPECT_TRUE(same(all, now)) << finding;
        EXPECT_TRUE(finding.find("a whole recipe kept for another version of the record is not used") !=
                        std::string::npos ||
                    finding.find("which no record holds, is not used") != std::string::npos)
            << finding;
      }
      if (HasFatalFailure()) return;
    }
  }

  std::vector<book::Entry> old;
  std::string recordsBefore, storeBefore;
};

TEST_F(BookCrash, Append) {
  start({recipe("First", 700), recipe("Second")});
  std::vector<book::Entry> now = old;
  now.push_back(prepared(recipe("Added", 900, 30)));
  killAtEveryStep([&] { book::append(file, now.back()); }, now);
}

TEST_F(BookCrash, SaveAsEditedBeyondTheRecord) {
  start({recipe("First", 700), recipe("Second", 700)});
  std::vector<book::Entry> now = old;
  exchange::Recipe longer = now[1].recipe;
  longer.preparation += " Longer.";
  now[1] = prepared(longer);
  ASSERT_EQ(now[1].record.bytes, old[1].record.bytes);
  killAtEveryStep([&] { book::rewrite(file, 2, now[1]); }, now);
}

TEST_F(BookCrash, SaveAsEditedWithANewRecord) {
  start({recipe("First", 700), recipe("Second", 700)});
  std::vector<book::Entry> now = old;
  exchange::Recipe retyped = now[1].recipe;
  retyped.type = "Starter";
  retyped.lines.resize(25, {"1 tsp", "Salt"});
  now[1] = prepared(retyped);
  killAtEveryStep([&] { book::rewrite(file, 2, now[1]); }, now);
}

TEST_F(BookCrash, Delete) {
  start({recipe("First", 700), recipe("Second"), recipe("Third", 800), recipe("Fourth", 600)});
  const std::vector<book::Entry> now = {old[0], old[2], old[3]};
  killAtEveryStep([&] { book::remove(file, {{2, old[1].record}}); }, now);
  // What a killed delete left beside the recipe file went with the next one.
  for (const auto &entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
}

}  // namespace
}  // namespace booktest
