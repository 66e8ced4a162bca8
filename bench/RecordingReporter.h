#pragma once
// The benchmarks that compare two loops in one run share this reporter: it prints the usual console
// table and keeps each benchmark's real time per iteration (the median when there are repetitions),
// so main() can print the ratio of the two; benchmarks run with arguments also per set of arguments.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace omcore::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
      // Benchmarks with arguments: one entry per set of arguments, "name/arg/arg".
      if (!run.run_name.args.empty()) {
        secondsWithArguments[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> secondsWithArguments;
};

/// The main() of a benchmark that compares a loop over a large input with the same loop over a
/// small one: runs the benchmarks and prints "<label>: <large / small>x (target < <target>x)".
inline int runRatioBenchmarks(int argc, char** argv, const std::string& small, const std::string& large,
                              const char* label, double target) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto smallRun = reporter.seconds.find(small);
  const auto largeRun = reporter.seconds.find(large);
  if (smallRun != reporter.seconds.end() && largeRun != reporter.seconds.end() && smallRun->second > 0) {
    std::printf("%s: %.2fx (target < %.2fx)\n", label, largeRun->second / smallRun->second, target);
    std::fflush(stdout);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace omcore::bench
