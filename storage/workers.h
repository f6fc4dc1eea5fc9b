#pragma once

#include <cstddef>

namespace storage {

// How many threads work that splits well is given: one for each processor, from 1 to 8.
std::size_t workerThreads();

}  // namespace storage
