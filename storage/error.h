#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace storage {

// A failure of the file system, with the file's name as the user gave it and the system's reason.
class StorageError : public std::runtime_error {
 public:
  StorageError(std::string path, std::string reason);
  const std::string &path() const { return path_; }
  const std::string &reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// Runs fn; a failure of the file layer (std::system_error) becomes a StorageError naming `name`.
template <typename Fn>
auto checked(const std::string &name, Fn &&fn) {
  try {
    return fn();
  } catch (const std::system_error &e) {
    throw StorageError(name, e.what());
  }
}

// Ends the reason of a failure after which the file could not be put back as it was.
inline constexpr std::string_view kMayHoldChange = "; the file may hold the change";
// The same failure, its reason ending with kMayHoldChange (once).
StorageError mayHoldChange(const StorageError &e);

// Text that Windows-1252 cannot hold; `character` is the first such character.
class UnmappableText : public std::runtime_error {
 public:
  explicit UnmappableText(char32_t character);
  char32_t character() const { return character_; }

 private:
  char32_t character_;
};

}  // namespace storage
