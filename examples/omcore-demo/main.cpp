// omcore-demo: a command-line host of the library. It configures the library with a delegate built
// from its options and walks the platform through the public façade.

#include <iostream>
#include <string>
#include <vector>

#include "examples/omcore-demo/DemoCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return omcore::demo::runDemo(arguments, std::cout, std::cerr);
}
