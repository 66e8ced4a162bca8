// A script reply of 100 tasks (hides, shows, enables and set values on single-line fields spread
// over the form) applied by the task-list interpreter to a form of 50 fields and one of 500, read
// from metas, in the same run. Every task copies the working form into the change set, which
// shares the fields it does not change, so the cost should follow the tasks, not the fields; the
// line after the table gives the ratio.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench/FormMetaBench.h"
#include "bench/RecordingReporter.h"
#include "omcore/form/model/Form.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace {

// The tasks name the single-line fields both forms hold (every eighth of the bench meta's first 50).
std::vector<omcore::JSON> scriptReplyBenchTasks() {
  const char* const words[] = {"hide", "show", "set_variable", "disable", "enable"};
  std::vector<omcore::JSON> tasks;
  for (int k = 0; k < 100; ++k) {
    omcore::JSON task = omcore::JSON::object();
    task["task"] = words[k % 5];
    task["field_name"] = "Field_" + std::to_string((k % 7) * 8);
    task["field_value"] = "value " + std::to_string(k);
    tasks.push_back(std::move(task));
  }
  return tasks;
}

void applyHundredTasks(benchmark::State& state, std::size_t fieldCount) {
  const omcore::Form form = omcore::bench::benchReadForm(fieldCount);
  const omcore::FormWorkFlowController controller(form, std::make_shared<omcore::FormComponent>(form));
  const std::vector<omcore::JSON> tasks = scriptReplyBenchTasks();
  for (auto _ : state) {
    // An on-load run answers as soon as the tasks are applied.
    auto run = controller.parseSorlaWorkFlowActions(tasks, std::nullopt, omcore::WorkFlowType::onLoad);
    benchmark::DoNotOptimize(run);
  }
  const auto result = controller.parseSorlaWorkFlowActions(tasks, std::nullopt, omcore::WorkFlowType::onLoad).value();
  if (!result || result->fieldAccessPathArray.size() != tasks.size()) {
    state.SkipWithError("the tasks were not all recorded");
  }
}

void BM_HundredTasksOn50Fields(benchmark::State& state) { applyHundredTasks(state, 50); }
void BM_HundredTasksOn500Fields(benchmark::State& state) { applyHundredTasks(state, 500); }

BENCHMARK(BM_HundredTasksOn50Fields)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_HundredTasksOn500Fields)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return omcore::bench::runRatioBenchmarks(argc, argv, "BM_HundredTasksOn50Fields", "BM_HundredTasksOn500Fields",
                                           "a 100-task reply, 500-field form / 50-field form", 2.0);
}
