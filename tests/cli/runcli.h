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

// Runs the command in this process (so a test's file layer is in place), as "saffronel-cli ARGS...", with
// `in` as standard input (a terminal when `inIsTerminal`).
inline Result runCli(const std::vector<std::string> &args, bool errIsTerminal = false,
                     std::istream *in = nullptr, bool inIsTerminal = false) {
  std::vector<const char *> argv{"saffronel-cli"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status =
      cli::run(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal, in, inIsTerminal);
  return {status, out.str(), err.str()};
}

}  // namespace clitest
