// A child process rebuilding a large ingredient file is killed at many points. Whatever moment it dies,
// the ingredient file is the old one or the new one, never missing or short, and the next rebuild works.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "storage/ingredientfile.h"
#include "tests/support/failinglayer.h"
#include "tests/support/tempdir.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::FailingLayer;
using testsupport::LayerScope;
using testsupport::Op;
using testsupport::readBytes;

class RebuildCrash : public testing::Test {
 protected:
  static constexpr std::uint32_t kRecords = 200000;  // 4.4 MB, many blocks
  static constexpr std::uint32_t kDeleted = 150001;

  void SetUp() override {
    for (std::uint32_t i = 1; i <= kRecords; ++i) {
      const IngredientRecord r = testsupport::ingredient("Item " + std::to_string(i));
      before.append(r.bytes.begin(), r.bytes.end());
    }
    after = before;
    after.erase(std::size_t{kDeleted - 1} * IngredientRecord::kSize, IngredientRecord::kSize);
  }

  // Puts the old ingredient file back; a scratch file a killed rebuild left stays for the next one to meet.
  void reset() { testsupport::writeBytes(file.host, before); }

  void rebuild() { deleteIngredient(file, scratch, kDeleted); }

  // Runs the rebuild in a child process; inChild runs there first. Returns the child's wait status once
  // it ended, killing it after `killAfter` when that is given.
  int runChild(const std::function<void()> &inChild, const Clock::duration *killAfter = nullptr) {
    const pid_t pid = ::fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
      return -1;
    }
    if (pid == 0) {
      int code = 0;
      try {
        inChild();
        rebuild();
      } catch (...) {
        code = 3;
      }
      ::_exit(code);
    }
    if (killAfter) {
      std::this_thread::sleep_for(*killAfter);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  // The state every crash must leave, then a rebuild that completes from it.
  void expectOldOrNewThenRecovers(bool mustBeOld) {
    ASSERT_TRUE(fs::exists(file.host)) << "the ingredient file is missing";
    const std::string now = readBytes(file.host);
    EXPECT_TRUE(now == before || now == after) << "the ingredient file has " << now.size() << " bytes";
    if (mustBeOld) {
      EXPECT_TRUE(now == before) << "the file was replaced before the rename";
    }
    reset();
    ASSERT_NO_THROW(rebuild());
    EXPECT_TRUE(readBytes(file.host) == after);
    EXPECT_FALSE(fs::exists(scratch.host));
  }

  testsupport::TempDir dir;
  DataFile file{"C:\\SAFFREL\\ingreds.sfn", dir / "ingreds.sfn"};
  DataFile scratch{"C:\\SAFFREL\\temp.sfn", dir / "temp.sfn"};
  std::string before, after;
};

TEST_F(RebuildCrash, KilledBeforeEachFileOperation) {
  reset();
  int operations = 0, renamed = 0;
  {
    FailingLayer counting;
    LayerScope scope(counting);
    rebuild();
    operations = counting.calls(Op::Any);
    const auto &log = counting.log();
    renamed = static_cast<int>(std::find(log.begin(), log.end(), Op::Rename) - log.begin()) + 1;
  }
  ASSERT_GT(operations, 20) << "the file is meant to take many blocks";
  ASSERT_LE(renamed, operations);
  // Operation n + 1 would be the one after the last, so the child dies having done everything.
  for (int n = 1; n <= operations + 1; ++n) {
    SCOPED_TRACE(testing::Message() << "killed before operation " << n << " of " << operations);
    reset();
    const int status = runChild([n] {
      static FailingLayer layer;  // the child never returns, so it lives as long as needed
      layer.beforeEach([n](Op, int k) {
        if (k == n) ::raise(SIGKILL);
      });
      storage::setFileLayer(&layer);
    });
    if (n <= operations) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    expectOldOrNewThenRecovers(n <= renamed);
    if (HasFatalFailure()) return;
  }
}

TEST_F(RebuildCrash, KilledAtRandomMoments) {
  reset();
  const auto start = Clock::now();
  const int status = runChild([] {});
  const auto took = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::mt19937 random(7);
  std::uniform_int_distribution<long> within(
      0, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2);
  int killed = 0;
  for (int i = 0; i < 40; ++i) {
    const Clock::duration delay = std::chrono::microseconds(within(random));
    SCOPED_TRACE(testing::Message() << "killed after "
                                    << std::chrono::duration_cast<std::chrono::microseconds>(delay).count()
                                    << " us");
    reset();
    const int s = runChild([] {}, &delay);
    if (WIFSIGNALED(s)) ++killed;
    expectOldOrNewThenRecovers(false);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(killed, 0);
}

// A linked ingredient file is rebuilt beside the link's target. A rebuild killed while it writes there
// leaves its new file behind; the next rebuild removes it, so nothing piles up beside the target.
TEST_F(RebuildCrash, TheNextRebuildRemovesTheNewFileOfAKilledOneBesideALinkTarget) {
  const fs::path kept = dir / "kept";
  fs::create_directory(kept);
  fs::create_symlink(kept / "ingreds.sfn", file.host);
  reset();
  const int status = runChild([] {
    static FailingLayer layer;
    layer.beforeEach([&](Op op, int) {
      if (op == Op::Write && layer.calls(Op::Write) > 3) ::raise(SIGKILL);
    });
    storage::setFileLayer(&layer);
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(std::distance(fs::directory_iterator(kept), {}), 2) << "the killed rebuild left no new file";
  EXPECT_TRUE(readBytes(file.host) == before);
  rebuild();
  EXPECT_TRUE(readBytes(file.host) == after);
  ASSERT_TRUE(fs::is_symlink(file.host));
  EXPECT_EQ(std::distance(fs::directory_iterator(kept), {}), 1);
}

}  // namespace
}  // namespace storage
