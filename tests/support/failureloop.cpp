/*
 * Repeats an operation, failing it at a different file operation each time. A first run without
 * failures gives the number of operations and their kinds, and these set the bounds of the later
 * loops. Each run has its own layer, so numbering starts again at 1, and the run must follow the
 * same path as the counting run for the numbers to match.
 */
#include "tests/support/failureloop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "storage/error.h"

namespace testsupport {

std::string FailurePoint::describe() const {
  if (!fails) return "nothing fails (operation " + std::to_string(n) + " is past the last)";
  if (half)
    return "half written, then " + std::string(std::strerror(error)) + " at operation " + std::to_string(n);
  return std::string(std::strerror(error)) + (sticky ? " from" : " at") + " operation " + std::to_string(n);
}

bool saysMayHoldChange(const std::string &reason) {
  const std::string_view tail = storage::kMayHoldChange;
  // The size is compared first because the subtraction would wrap round for a reason shorter than
  // the tail.
  return reason.size() >= tail.size() && reason.compare(reason.size() - tail.size(), tail.size(), tail) == 0;
}

void forEachFailure(const std::function<void()> &reset,
                    const std::function<void(const FailurePoint &, FailingLayer &)> &run,
                    std::initializer_list<int> errors) {
  int operations = 0;
  std::vector<Op> kinds;
  {
    // Called before the layer is in place, so restoring the files adds nothing to the count.
    reset();
    FailingLayer counting;
    LayerScope scope(counting);
    SCOPED_TRACE("the run that counts the file operations");
    run(FailurePoint{}, counting);
    operations = counting.calls(Op::Any);
    kinds = counting.log();
    ASSERT_EQ(counting.failures(), 0);
  }
  // Without this, an operation that touches no file would pass with nothing tested.
  ASSERT_GT(operations, 0) << "the operation makes no file operation";

  for (const int error : errors) {
    for (const bool sticky : {false, true}) {
      // With 3 operations, n runs from 1 to 4, and at 4 the rule is never reached.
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
        // A fatal assertion inside run leaves only that callback, so the loop has to stop itself.
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  for (int n = 1; n <= operations; ++n) {
    if (kinds[static_cast<std::size_t>(n - 1)] != Op::Write) continue;
    FailurePoint point{n, ENOSPC, false, true};
    point.half = true;
    SCOPED_TRACE(point.describe());
    reset();
    FailingLayer layer;
    LayerScope scope(layer);
    layer.shortWriteAt(n, ENOSPC);
    run(point, layer);
    // The rule is not sticky, so exactly one failure is expected, even if the operation goes on to
    // undo its work.
    EXPECT_EQ(layer.failures(), 1) << "the operations differ from those of the counting run";
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace testsupport
