// extrun-platform: a command-line platform for extrun and its component libraries.
#include <iostream>
#include <string>
#include <vector>

#include "tool/tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tool::RunTool(arguments, std::cin, std::cout, std::cerr);
}
