/*
 * Runs ornreg on the arguments after the program name, using the standard streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/ornreg/ornreg_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return orn::regscript::RunOrnreg(args, std::cin, std::cout, std::cerr);
}
