// Running the rules that depend on one changed field, as the host does after each edit, on a form
// of 500 fields with 200 rules and on the same form with 500 more fields that no rule reads, in the
// same run. Only the changed field's rules run, so the cost should not grow with the unrelated
// fields. Then the same run on the form a first run returned, which keeps the conditions it read:
// the conditions are not read again, so the second run should cost less. The bare baseline is one
// evaluation of the same condition; the lines after the table give the ratios.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/RecordingReporter.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/JSON.h"
#include "omcore/rules/RuleConditionEvaluator.h"
#include "omcore/rules/RuleExecution.h"
#include "omcore/rules/RuleParser.h"

namespace {

constexpr std::size_t kRuleBenchRules = 200;

omcore::Form ruleBenchForm(std::size_t fieldCount) {
  using namespace omcore;
  std::vector<Field> fields;
  for (std::size_t index = 0; index < fieldCount; ++index) {
    NumberField field(FieldBase{.fieldType = FieldType::number, .linkName = "field_" + std::to_string(index)});
    field.fieldValue = TextFieldValue(std::to_string(index % 10));
    fields.emplace_back(std::move(field));
  }
  return Form("acme", "crm", "Lead", std::move(fields));
}

// Rule k: "field_(k % 100) > 5" hides field_(k+200); rules k and k+100 both read field_(k % 100),
// so a change of one field runs two rules. The form is opened for editing.
omcore::Form ruleBenchFormWithRules(omcore::Form form) {
  using namespace omcore;
  std::vector<JSONDictionary> entries;
  for (std::size_t k = 0; k < kRuleBenchRules; ++k) {
    const std::string reads = "field_" + std::to_string(k % 100);
    const std::string acts = "field_" + std::to_string(k + kRuleBenchRules);
    JSON entry = JSON::parse(R"({"execute_on": 3, "tasks": [{"task_type": 1, "task_config": {}}]})");
    entry["condition"] = reads + " > 5";
    entry["condition_fields"] = JSON::array({reads});
    entry["tasks"][0]["task_config"]["FIELDS"] = JSON::array({acts});
    entries.emplace_back(entry);
  }
  form.setRules(parseFormRules(entries, form));
  form.formType = FormAccessType::editForm;
  return form;
}

void runDependentRules(benchmark::State& state, std::size_t fieldCount) {
  const omcore::Form form = ruleBenchFormWithRules(ruleBenchForm(fieldCount));
  // One environment for the whole measurement, as the bare baseline uses.
  const omcore::RuleEvaluationEnvironment environment{};
  for (auto _ : state) {
    omcore::WorkFlowChangeSet result =
        omcore::WorkFlowController::executeFieldActionsWithCondition("field_7", form, environment);
    benchmark::DoNotOptimize(result);
  }
}

void BM_RuleRunOneFieldOf500(benchmark::State& state) { runDependentRules(state, 500); }
void BM_RuleRunOneFieldOf1000(benchmark::State& state) { runDependentRules(state, 1000); }

void BM_RuleRunOneFieldOf500Again(benchmark::State& state) {
  const omcore::RuleEvaluationEnvironment environment{};
  const omcore::Form opened = ruleBenchFormWithRules(ruleBenchForm(500));
  const omcore::Form form =
      omcore::WorkFlowController::executeFieldActionsWithCondition("field_7", opened, environment).alteredForm;
  for (auto _ : state) {
    omcore::WorkFlowChangeSet result =
        omcore::WorkFlowController::executeFieldActionsWithCondition("field_7", form, environment);
    benchmark::DoNotOptimize(result);
  }
}

void BM_RuleRunBareCondition(benchmark::State& state) {
  const omcore::Form form = ruleBenchForm(500);
  for (auto _ : state) {
    omcore::RuleConditionEvaluator evaluator("field_7 > 5", form, {}, omcore::RuleEvaluationEnvironment{});
    benchmark::DoNotOptimize(evaluator.evaluate());
  }
}

BENCHMARK(BM_RuleRunBareCondition)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RuleRunOneFieldOf500)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RuleRunOneFieldOf1000)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RuleRunOneFieldOf500Again)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  using omcore::bench::Ratio;
  return omcore::bench::runRatioBenchmarks(
      argc, argv,
      {Ratio{"BM_RuleRunOneFieldOf500", "BM_RuleRunBareCondition", "one field's rules, 500-field form / one bare condition", ""},
       Ratio{"BM_RuleRunOneFieldOf1000", "BM_RuleRunOneFieldOf500",
             "one field's rules, 1000-field form / 500-field form", "target < 1.50x"},
       Ratio{"BM_RuleRunOneFieldOf500Again", "BM_RuleRunBareCondition",
             "one field's rules again, on the form the first run returned / one bare condition", ""},
       Ratio{"BM_RuleRunOneFieldOf500Again", "BM_RuleRunOneFieldOf500", "one field's rules again / the first run",
             "target < 1.00x"}});
}
