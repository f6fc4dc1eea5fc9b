#pragma once

#include <functional>

namespace testsupport {

// Runs work(0) .. work(count - 1) at the same time, each in a process of its own, as several programs
// using one data folder; waits for all and fails the test for each one that threw (its message goes to
// stderr) or did not end normally.
void runWriters(int count, const std::function<void(int)> &work);

}  // namespace testsupport
