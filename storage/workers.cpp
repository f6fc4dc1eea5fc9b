/*
 * Derives the worker count from the processors and holds the process-wide switch that startWorker
 * checks.
 */
#include "storage/workers.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace storage {

namespace {
constexpr std::size_t kMaxWorkers = 8;
std::atomic<bool> refused{false};
}  // namespace

std::size_t workerThreads() {
  // hardware_concurrency() may return 0 when the count is unknown; the lower bound makes that 1.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
}

void refuseWorkerThreads(bool refuse) {
  refused.store(refuse);
}

bool workerThreadsRefused() {
  return refused.load();
}

}  // namespace storage
