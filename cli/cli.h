#pragma once

#include <istream>
#include <ostream>

namespace cli {

// The whole command: parses the arguments (argv[0] is the program's name), runs the command and returns
// the exit status: 0 for success, 1 when the command ran but found problems or skipped something, 2 for a
// usage error or a failure. Results go to `out`, messages to `err`; a progress line is shown only when
// `errIsTerminal`. A question (delete's) is asked on `err` and answered on `in`, only when `inIsTerminal`.
int run(int argc, const char *const *argv, std::ostream &out, std::ostream &err, bool errIsTerminal = false,
        std::istream *in = nullptr, bool inIsTerminal = false);

}  // namespace cli
