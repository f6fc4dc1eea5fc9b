#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "storage/recordfile.h"

namespace storage {

// Replaces a data file by one written anew, so that the file is never missing or half written: `write`
// fills `to` (empty, open for writing) from `from` (the file as it is), the new file gets the old one's
// mode and is flushed, `beforeRename` runs, and the new file is renamed over the old one; the folder is
// flushed last. The new file is `scratch` when given, else a fresh name beside the file; for a file that
// is a link it is always a fresh name beside the link's target, so that the rename keeps the link, and such
// files that a killed rebuild on this host left there are removed first. No new file remains afterwards,
// also when this fails. The caller holds the folder's exclusive lock.
void rebuildFile(const DataFile &file, std::size_t recordLength, const DataFile *scratch,
                 const std::function<void(RecordFile &from, RecordFile &to)> &write,
                 const std::function<void()> &beforeRename = {});

// Writes the records of `from` (recordLength bytes each) to `to` in blocks, without those numbered in
// `left` (ascending, from 1).
void copyWithout(RecordFile &from, std::size_t recordLength, const std::vector<std::uint32_t> &left,
                 RecordFile &to);

}  // namespace storage
