#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

namespace storage {

// For tests: every thread start fails while refused, as at the user's limit of processes.
void refuseWorkerThreads(bool refuse);
bool workerThreadsRefused();

// How many threads work that splits well is given: one for each processor, from 1 to 8.
std::size_t workerThreads();

// Runs job on a thread of its own. Where no thread can be started (the user's limit of processes is
// reached), the job runs on the thread that asks the future for its result, so the work is done all the same.
template <typename Job>
std::future<std::invoke_result_t<Job &>> startWorker(Job job) {
  auto held = std::make_shared<Job>(std::move(job));  // kept here when the thread cannot take it
  const auto run = [held] { return (*held)(); };
  if (!workerThreadsRefused()) {
    try {
      return std::async(std::launch::async, run);
    } catch (const std::system_error &) {
    }
  }
  return std::async(std::launch::deferred, run);
}

}  // namespace storage
