#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace host_test {

// Writes a whole file, making the folders above it.
inline void writeFile(const std::filesystem::path &p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  testsupport::writeBytes(p, bytes);
}

using testsupport::EnvVar;

// Works in another current folder and goes back afterwards.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path &p) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CurrentDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CurrentDir(const CurrentDir &) = delete;
  CurrentDir &operator=(const CurrentDir &) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace host_test
