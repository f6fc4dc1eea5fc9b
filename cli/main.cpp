#include <malloc.h>
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

int main(int argc, char **argv) {
  // An import holds every recipe it reads, some kilobytes each, made on many threads at once: each heap
  // grows by a large step rather than by the page, since every growth stalls the threads' page faults.
  // A setting of this short-lived process; the windows, which run long, keep the default.
  ::mallopt(M_TOP_PAD, 64 << 20);
  std::ios::sync_with_stdio(false);
  return cli::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &std::cin,
                  isatty(STDIN_FILENO) == 1);
}
