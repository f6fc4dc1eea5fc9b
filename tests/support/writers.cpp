/*
 * Runs the same work in several forked processes at once, then collects each child's exit status
 * in the parent.
 */
#include "tests/support/writers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <vector>

#include "storage/lock.h"

namespace testsupport {

LockPatience::LockPatience(std::chrono::milliseconds patience)
    : previous_(storage::setLockPatience(patience)) {}

LockPatience::~LockPatience() {
  storage::setLockPatience(previous_);
}

void runWriters(int count, const std::function<void(int)> &work) {
  // Set before the first fork so that the children inherit it, and put back when the function
  // returns.
  const LockPatience patience;
  std::vector<pid_t> children;
  for (int p = 0; p < count; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child leaves through _exit, so it never returns into the parent's test run or its exit
      // handlers.
      int code = 0;
      try {
        work(p);
      } catch (const std::exception &e) {
        std::fprintf(stderr, "writer %d: %s\n", p, e.what());
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

}  // namespace testsupport
