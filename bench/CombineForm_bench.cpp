// Combining a script run's change set into the form the host holds, as every script, AI-field and
// initial formula run does: a change set of one entry (a set value on a single-line field in the
// middle of the form) carried into a form of 50 fields and one of 500, read from metas, in the same
// run. The result shares every field it does not change with the given form, so the cost should
// not grow with the number of fields; the line after the table gives the ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/FormMetaBench.h"
#include "bench/RecordingReporter.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/rules/WorkFlowChangeSet.h"
#include "omcore/workflow/FormWorkFlowController.h"

namespace {

void combineOneEntry(benchmark::State& state, std::size_t fieldCount) {
  const omcore::Form form = omcore::bench::benchReadForm(fieldCount);
  // Every eighth field of the bench meta is a single line; take the one nearest the middle.
  const std::string changed = "Field_" + std::to_string((fieldCount / 2) - (fieldCount / 2) % 8);
  omcore::Form altered = form;
  omcore::Field field = *altered.getField(changed);
  field.edit<omcore::SingleLineField>()->fieldValue.setValue("from the script");
  altered.setField(std::move(field));
  const omcore::WorkFlowChangeSet changeSet({omcore::FieldAccessPath::field(changed)},
                                            {omcore::FieldTaskType::fieldSetValue}, {}, altered);
  for (auto _ : state) {
    omcore::Form result = omcore::FormWorkFlowController::combineForm(changeSet, form);
    benchmark::DoNotOptimize(result);
  }
  const omcore::Form result = omcore::FormWorkFlowController::combineForm(changeSet, form);
  if (result.getField(changed)->typeCast<omcore::SingleLineField>()->fieldValue.value() != "from the script") {
    state.SkipWithError("the change set was not carried over");
  }
}

void BM_CombineOneEntryInto50Fields(benchmark::State& state) { combineOneEntry(state, 50); }
void BM_CombineOneEntryInto500Fields(benchmark::State& state) { combineOneEntry(state, 500); }

BENCHMARK(BM_CombineOneEntryInto50Fields)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CombineOneEntryInto500Fields)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  return omcore::bench::runRatioBenchmarks(argc, argv, "BM_CombineOneEntryInto50Fields",
                                           "BM_CombineOneEntryInto500Fields",
                                           "combine a one-entry change set, 500-field form / 50-field form", 2.0);
}
