/*
 * Composes the what() texts of the storage exceptions, whose parts stay readable separately.
 */
#include "storage/error.h"

#include <utility>

#include "storage/ansi.h"

namespace storage {

// The base is built first, so the message is joined before the strings are moved from.
StorageError::StorageError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

StorageError mayHoldChange(const StorageError &e) {
  const std::string &r = e.reason();
  // Without the size test, a shorter reason would wrap the subtraction and make compare throw
  // std::out_of_range.
  if (r.size() >= kMayHoldChange.size() &&
      r.compare(r.size() - kMayHoldChange.size(), std::string::npos, kMayHoldChange) == 0)
    return e;
  return StorageError(e.path(), r + std::string(kMayHoldChange));
}

namespace {

std::string describe(char32_t c) {
  return "Windows-1252 cannot hold " + codePointName(c);
}

}  // namespace

UnmappableText::UnmappableText(char32_t character)
    : std::runtime_error(describe(character)), character_(character) {}

}  // namespace storage
