#include "storage/workers.h"

#include <algorithm>
#include <thread>

namespace storage {

namespace {
constexpr std::size_t kMaxWorkers = 8;
}  // namespace

std::size_t workerThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
}

}  // namespace storage
