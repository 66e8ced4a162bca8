#pragma once
// The benchmarks that compare two loops in one run share this reporter: it prints the usual console
// table and keeps each benchmark's real time per iteration in seconds (the median when there are
// repetitions), whatever unit its table shows, so main() can print the ratio of the two and their
// difference; benchmarks run with arguments also per set of arguments. It also keeps the
// benchmarks that stopped with an error, so that main() fails with their names.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace omcore::bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        failures.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!single && !median) continue;
      const double perIteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds[run.run_name.function_name] = perIteration;
      // Benchmarks with arguments: one entry per set of arguments, "name/arg/arg".
      if (!run.run_name.args.empty()) {
        secondsWithArguments[run.run_name.function_name + "/" + run.run_name.args] = perIteration;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> secondsWithArguments;
  /// "<benchmark>: <error>" for each run that stopped with an error.
  std::vector<std::string> failures;
};

/// main()'s status after the runs: 0, or 1 when a benchmark stopped with an error, each of which
/// is named on standard error (its figures are missing from the table and the ratios).
inline int failureStatus(const RecordingReporter& reporter) {
  for (const auto& failure : reporter.failures) std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
  std::fflush(stderr);
  return reporter.failures.empty() ? 0 : 1;
}

/// The program's arguments with "--benchmark_enable_random_interleaving=true" added unless the
/// caller gave that flag. The machine may be shared: with the repetitions of the loops compared
/// interleaved, a change of load during the run falls on both sides of a ratio. The pointers
/// stay valid as long as `argv` does.
inline std::vector<char*> interleavedByDefault(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  const std::string_view interleaving = "--benchmark_enable_random_interleaving";
  if (std::none_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                   [&](const char* argument) { return std::string_view(argument).starts_with(interleaving); })) {
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), interleaved);
  }
  return arguments;
}

/// One figure a benchmark prints after its table: the time of `numerator` over the time of
/// `denominator`, as "<label>: <ratio>x (<note>)" (no parentheses without a note).
struct Ratio {
  std::string numerator;
  std::string denominator;
  std::string label;
  std::string note;
};

/// Prints `ratio` from the times `reporter` kept; nothing when either benchmark did not run (a
/// filter left it out) or the denominator took no time.
inline void printRatio(const std::map<std::string, double>& seconds, const Ratio& ratio) {
  const auto numerator = seconds.find(ratio.numerator);
  const auto denominator = seconds.find(ratio.denominator);
  if (numerator == seconds.end() || denominator == seconds.end() || denominator->second <= 0) return;
  std::printf("%s: %.2fx%s\n", ratio.label.c_str(), numerator->second / denominator->second,
              ratio.note.empty() ? "" : (" (" + ratio.note + ")").c_str());
  std::fflush(stdout);
}

/// The main() of a benchmark whose figures are ratios of its loops: runs the benchmarks, then
/// prints each ratio. `prepare` runs after the arguments are read and before the first benchmark
/// (a line describing the input, a set-up the benchmarks share), `finish` after the ratios.
/// Answers `failureStatus`.
inline int runRatioBenchmarks(int argc, char** argv, const std::vector<Ratio>& ratios,
                              const std::function<void()>& prepare = {}, const std::function<void()>& finish = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (prepare) prepare();
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& ratio : ratios) printRatio(reporter.seconds, ratio);
  if (finish) finish();
  benchmark::Shutdown();
  return failureStatus(reporter);
}

/// The main() of a benchmark that compares a loop over a large input with the same loop over a
/// small one: prints "<label>: <large / small>x (target < <target>x)".
inline int runRatioBenchmarks(int argc, char** argv, const std::string& small, const std::string& large,
                              const char* label, double target) {
  char note[32];
  std::snprintf(note, sizeof note, "target < %.2fx", target);
  return runRatioBenchmarks(argc, argv, {Ratio{large, small, label, note}});
}

}  // namespace omcore::bench
