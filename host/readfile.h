#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace host {

// Why a file could not be read: the system's reason, or that it is no regular file or too large.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a regular file of at most maxBytes. The file is opened without waiting and looked at before
// anything is read, so a FIFO, a device or a folder is refused at once instead of hanging the program or
// being read without end. Throws ReadError.
std::string readRegularFile(const std::filesystem::path &p, std::size_t maxBytes);

}  // namespace host
