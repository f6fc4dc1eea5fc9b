#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/recordfile.h"

namespace storage {

// Replaces a data file by one written anew without the records numbered in `left` (ascending, from 1),
// so that the file is never missing or half written: the records are copied in blocks, the new file gets
// the old one's mode and is flushed, `beforeRename` runs, and the new file is renamed over the old one; the
// folder is flushed last. The new file is `scratch` when given, else a fresh name beside the file; for a
// file that is a link it is always a fresh name beside the link's target, so that the rename keeps the
// link, and such files that a killed rebuild on this host left there are removed first. No new file remains
// afterwards, also when this fails. The caller holds the folder's exclusive lock.
// Removes the new files beside `target` that a rebuild (or another replacement of a file) on this host left
// when it was killed: those whose process no longer runs. The files of other hosts and of running
// processes are kept. Called under the folder's lock; a file that cannot be removed is left for later.
void removeAbandoned(const std::filesystem::path &target);
// A new, empty file beside `target`, "<target>.<host>-<pid>-<n>.new" under a name that nothing had there;
// errors name `file`.
std::filesystem::path createBeside(const DataFile &file, const std::filesystem::path &target);
// Whether the entry `name` of the folder is named as such a new file of `target` (of any host or process).
bool isNewFileOf(const std::filesystem::path &target, const std::string &name);

void rebuildWithout(const DataFile &file, std::size_t recordLength, const std::vector<std::uint32_t> &left,
                    const DataFile *scratch, const std::function<void()> &beforeRename = {});

}  // namespace storage
