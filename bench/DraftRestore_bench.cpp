// A saved draft with an entry for every field restored onto a form of 50 fields and one of 500,
// read from metas, in the same run. Each restored field records three tasks and each task copies
// the working form into the change set, which shares the fields it does not change, so the cost
// per field should not grow with the form; the line after the table gives the ratio per field.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "bench/FormMetaBench.h"
#include "bench/RecordingReporter.h"
#include "omcore/form/model/Form.h"
#include "omcore/snapshot/DraftParser.h"
#include "omcore/platform/Diagnostics.h"

namespace {

constexpr double kDraftRestoreTarget = 1.5;

/// A draft reply with one entry per field of the bench meta, each in the shape its kind keeps.
omcore::JSON draftRestoreBenchReply(std::size_t fieldCount) {
  omcore::JSON draft = omcore::JSON::object();
  for (std::size_t index = 0; index < fieldCount; ++index) {
    std::string value;
    switch (index % 8) {
      case 1: value = std::to_string(index); break;
      case 2: value = "05-Mar-2026"; break;
      case 3: value = "k" + std::to_string(index % 6); break;
      case 4: value = index % 3 == 0 ? "true" : "false"; break;
      case 5: value = "user" + std::to_string(index) + "@example.org"; break;
      case 7: value = R"(["a","b"])"; break;
      default: value = "draft text " + std::to_string(index); break;
    }
    draft["Field_" + std::to_string(index)] = {{"field_value", value}, {"is_hidden", index % 5 == 0},
                                               {"is_disabled", index % 9 == 0}};
  }
  return {{"code", 3000}, {"draft", std::move(draft)}};
}

void restoreDraft(benchmark::State& state, std::size_t fieldCount) {
  const omcore::DraftParser parser(omcore::bench::benchReadForm(fieldCount));
  const omcore::JSON reply = draftRestoreBenchReply(fieldCount);
  for (auto _ : state) {
    auto changeSet = parser.restore(reply);
    benchmark::DoNotOptimize(changeSet);
  }
  if (parser.restore(reply).taskType.size() != 3 * fieldCount) state.SkipWithError("not every field was restored");
}

void BM_DraftRestore50Fields(benchmark::State& state) { restoreDraft(state, 50); }
void BM_DraftRestore500Fields(benchmark::State& state) { restoreDraft(state, 500); }

BENCHMARK(BM_DraftRestore50Fields)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_DraftRestore500Fields)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The plain choice texts are reported as texts that do not read as JSON; the reports are not
  // what is measured.
  omcore::Diagnostics::setSink([](const omcore::Diagnostic&) {});
  omcore::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto small = reporter.seconds.find("BM_DraftRestore50Fields");
  const auto large = reporter.seconds.find("BM_DraftRestore500Fields");
  if (small != reporter.seconds.end() && large != reporter.seconds.end() && small->second > 0) {
    // Time per field: the large draft's over the small one's.
    std::printf("draft restore per field 500/50: %.2fx (target <= %.2fx)\n", (large->second / 500) / (small->second / 50),
                kDraftRestoreTarget);
  }
  benchmark::Shutdown();
  return omcore::bench::failureStatus(reporter);
}
