#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// For the scope, every lock of this process (and of the processes it forks) waits up to `patience` for
// another program before it gives up: programs that a test runs at once wait on each other as long as
// a loaded machine makes them, while one that never lets go still ends the test.
class LockPatience {
 public:
  explicit LockPatience(std::chrono::milliseconds patience = std::chrono::minutes(2));
  ~LockPatience();
  LockPatience(const LockPatience &) = delete;
  LockPatience &operator=(const LockPatience &) = delete;

 private:
  std::chrono::milliseconds previous_;
};

// Runs work(0) .. work(count - 1) at the same time, each in a process of its own, as several programs
// using one data folder, their locks as patient as LockPatience makes them; waits for all and fails the
// test for each one that threw (its message goes to stderr) or did not end normally.
void runWriters(int count, const std::function<void(int)> &work);

}  // namespace testsupport
