#include "tests/support/failureloop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

std::string FailurePoint::describe() const {
  if (!fails) return "nothing fails (operation " + std::to_string(n) + " is past the last)";
  return std::string(std::strerror(error)) + (sticky ? " from" : " at") + " operation " + std::to_string(n);
}

void forEachFailure(const std::function<void()> &reset,
                    const std::function<void(const FailurePoint &, FailingLayer &)> &run,
                    std::initializer_list<int> errors) {
  int operations = 0;
  {
    reset();
    FailingLayer counting;
    LayerScope scope(counting);
    SCOPED_TRACE("the run that counts the file operations");
    run(FailurePoint{}, counting);
    operations = counting.calls(Op::Any);
    ASSERT_EQ(counting.failures(), 0);
  }
  ASSERT_GT(operations, 0) << "the operation makes no file operation";

  for (const int error : errors) {
    for (const bool sticky : {false, true}) {
      for (int n = 1; n <= operations + 1; ++n) {
        const FailurePoint point{n, error, sticky, n <= operations};
        SCOPED_TRACE(point.describe());
        reset();
        FailingLayer layer;
        LayerScope scope(layer);
        layer.failAt(Op::Any, n, error, sticky);
        run(point, layer);
        // A run that takes another path than the counting run would make the loop miss operations.
        EXPECT_EQ(layer.failures() > 0, point.fails)
            << "the operations differ from those of the counting run";
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace testsupport
