#pragma once

#include <cerrno>
#include <functional>
#include <initializer_list>
#include <string>

#include "tests/support/failinglayer.h"

namespace testsupport {

// One run of a failure loop: which file operation fails, how and whether it happens at all.
struct FailurePoint {
  int n = 0;            // the file operation, counted from 1 over every kind, that fails first
  int error = 0;        // its errno
  bool sticky = false;  // every operation after it fails too
  bool fails = false;   // false for the run in which n lies past the last operation: that run must succeed
  bool half = false;    // operation n is a write that writes half its bytes before it fails
  std::string describe() const;
};

// Runs an operation once with nothing failing to count its file operations T, then, for each error and
// once with only the Nth operation failing and once with every operation from N on failing, for
// N = 1, 2, ..., T + 1 (the last run succeeds); then, for each write among them, once with that write
// writing half its bytes and failing with ENOSPC. Before each run, `reset` (under the real file layer) puts
// the files back as they were; `run` performs the operation under `layer` and checks the outcome for the
// given point. The first run, which counts, is passed a point with fails = false and n = 0.
// A failure after which the operation could not put the file back must say so; no other may. In the runs
// where only one operation fails, the undo itself never fails.
bool saysMayHoldChange(const std::string &reason);

void forEachFailure(const std::function<void()> &reset,
                    const std::function<void(const FailurePoint &, FailingLayer &layer)> &run,
                    std::initializer_list<int> errors = {ENOSPC, EIO, EACCES});

}  // namespace testsupport
