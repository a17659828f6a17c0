// Runs the navigation filter over addresses and prints the commands each one
// gives, separated by lines of "---". The first address is the page's own.
#include <cstdio>

#include "msgdesk/viewer/navigation_filter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <page address> [address...]\n", argv[0]);
    return 2;
  }
  orn::viewer::NavigationFilter filter(orn::viewer::HelpFilePath());
  filter.set_page_address(argv[1]);
  for (int i = 2; i < argc; ++i) {
    std::printf("%s---\n", orn::viewer::DescribePlan(filter.Filter(argv[i])).c_str());
  }
  return 0;
}
