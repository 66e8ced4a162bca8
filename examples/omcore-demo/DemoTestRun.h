// What the demo's tests share: one run of the demo in this process, with what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "examples/omcore-demo/DemoCommands.h"

namespace omcore::demo {

/// A run's exit status and its output and error streams.
struct DemoRun {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs the demo in this process with `arguments` exactly as given.
inline DemoRun runDemoCaptured(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  DemoRun run;
  run.status = runDemo(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace omcore::demo
