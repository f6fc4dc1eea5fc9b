/*
 * Passes the process's streams and terminal checks to cli::run, whose result becomes the exit
 * status.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli.h"

int main(int argc, char **argv) {
  std::ios::sync_with_stdio(false);
  return cli::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, &std::cin,
                  isatty(STDIN_FILENO) == 1);
}
