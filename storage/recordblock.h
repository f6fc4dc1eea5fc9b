#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "storage/ansi.h"
#include "storage/lock.h"
#include "storage/recordfile.h"

// Internal to the storage layer: the buffer a scan reads whole blocks of records into.
namespace storage {

// Records lie end to end in the file and in the array (no padding), so the file's bytes go straight into
// them. The array is kept per thread between scans: building 12,000 records anew would cost a good part of
// reading them. A scan started inside another one's visitor gets its own array.
template <typename Record>
class RecordBlock {
 public:
  explicit RecordBlock(std::size_t count) : records_(std::exchange(spare(), {})) {
    if (records_.size() < count) records_.resize(count);
  }
  ~RecordBlock() { spare() = std::move(records_); }
  RecordBlock(const RecordBlock &) = delete;
  RecordBlock &operator=(const RecordBlock &) = delete;

  char *bytes() { return reinterpret_cast<char *>(records_.data()); }
  const Record &operator[](std::size_t i) const { return records_[i]; }

 private:
  static std::vector<Record> &spare() {
    thread_local std::vector<Record> kept;
    return kept;
  }
  std::vector<Record> records_;
};

// Visits the records of an open file in order, block by block; stops when visit returns true.
template <typename Record, typename Visit>
void eachRecord(RecordFile &f, Visit &&visit) {
  RecordBlock<Record> block(f.blockRecords());
  for (std::uint32_t first = 1; first <= f.count();) {
    const std::uint32_t got = f.readRecords(first, f.blockRecords(), block.bytes());
    for (std::uint32_t i = 0; i < got; ++i)
      if (visit(first + i, block[i])) return;
    first += got;
  }
}

// The number of the first record whose name (the field at the start of each record) matches the key, 0
// when none does; that record is copied to *found.
template <typename Record>
std::uint32_t findByName(RecordFile &f, const TextKey &key, Record *found) {
  if (const char *all = f.mapRecords(1, f.count())) {
    const std::size_t i = key.findIn(all, f.count(), Record::kSize, Record::kNameWidth);
    if (i == f.count()) return 0;
    std::memcpy(found->bytes.data(), all + i * Record::kSize, Record::kSize);
    return static_cast<std::uint32_t>(i + 1);
  }
  RecordBlock<Record> block(f.blockRecords());
  for (std::uint32_t first = 1; first <= f.count();) {
    const std::uint32_t got = f.readRecords(first, f.blockRecords(), block.bytes());
    const std::size_t i = key.findIn(block.bytes(), got, Record::kSize, Record::kNameWidth);
    if (i < got) {
      *found = block[i];
      return first + static_cast<std::uint32_t>(i);
    }
    first += got;
  }
  return 0;
}

// Opens the file, writes the record after its last whole record and closes it; returns its number.
template <typename Record>
std::uint32_t appendRecord(const DataFile &file, const Record &record) {
  const DataLock lock(file, LockMode::Exclusive);
  RecordFile f(file, Record::kSize);
  const std::uint32_t r = f.count() + 1;
  f.write(r, record.bytes.data());
  f.close();
  return r;
}

}  // namespace storage
