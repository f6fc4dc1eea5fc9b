#include "storage/lock.h"

namespace storage {

// Not locking yet: the directory lock comes with the two-writer safety work.
struct DataLock::Held {};

DataLock::DataLock(const DataFile &, LockMode) {}
DataLock::~DataLock() = default;

}  // namespace storage
