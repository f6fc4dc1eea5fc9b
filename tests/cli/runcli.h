#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace clitest {

struct Result {
  int status;
  std::string out, err;
};

// Runs the command in this process (so a test's file layer is in place), as "saffronel-cli ARGS...".
inline Result runCli(const std::vector<std::string> &args, bool errIsTerminal = false) {
  std::vector<const char *> argv{"saffronel-cli"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = cli::run(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal);
  return {status, out.str(), err.str()};
}

}  // namespace clitest
