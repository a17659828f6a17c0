// Stand-in for the product family's launcher program: takes one quoted
// product name ("'Pellar'") and starts the program that the product's
// installation recorded. Exit status 0 when it was started, 1 when the
// product is not installed or its program cannot be started, 2 on usage.
#include <iostream>
#include <string>

#include "platform/process.h"
#include "tools/launcher/installed_products.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: plmrrun 'product name'\n";
    return 2;
  }
  const std::string arg = argv[1];
  if (arg == "--help") {
    std::cout << "usage: plmrrun 'product name'\n"
                 "Starts the installed product's program.\n";
    return 0;
  }
  const std::optional<std::string> program = orn::launcher::InstalledProgram(arg);
  if (!program) {
    std::cerr << "plmrrun: product " << arg << " is not installed\n";
    return 1;
  }
  orn::platform::LaunchOptions options;
  options.hidden = false;
  if (!orn::platform::StartProgram(*program, {}, options).ok()) {
    std::cerr << "plmrrun: cannot start " << *program << "\n";
    return 1;
  }
  return 0;
}
