#pragma once

#include <filesystem>
#include <string_view>

#include "tests/support/env.h"
#include "tests/support/tempdir.h"

namespace host_test {

// Writes a whole file, making the folders above it.
inline void writeFile(const std::filesystem::path &p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  testsupport::writeBytes(p, bytes);
}

using testsupport::CurrentDir;
using testsupport::EnvVar;

}  // namespace host_test
