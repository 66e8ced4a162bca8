// Copying a form and replacing one of its fields, as every change set of a rule or script run
// does, for a form of 50 fields and one of 500, in the same run: forms built by hand, and forms the
// form reader made from metas (with buttons, settings and the AI and rule maps). Fields, settings
// and maps are shared between copies until changed, so the cost should not grow with the number of
// fields; the lines after the table give the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/FormMetaBench.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/definition/FormParser.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "bench/RecordingReporter.h"
#include "testing/FormReaderFixture.h"

namespace {

omcore::Field benchField(std::size_t index) {
  using namespace omcore;
  const std::string linkName = "field_" + std::to_string(index);
  switch (index % 4) {
    case 0: {
      SingleLineField field(FieldBase{.fieldType = FieldType::singleLine, .linkName = linkName});
      field.fieldValue = TextFieldValue("value " + std::to_string(index));
      return field;
    }
    case 1: {
      NumberField field(FieldBase{.fieldType = FieldType::number, .linkName = linkName});
      field.fieldValue = TextFieldValue(std::to_string(index));
      return field;
    }
    case 2: {
      DateField field(FieldBase{.fieldType = FieldType::date, .linkName = linkName});
      field.dateTimeFormatProperties = DateTimeFormatProperties{"dd-MMM-yyyy", "Asia/Kolkata", false};
      return field;
    }
    default: {
      AddressField field(FieldBase{.fieldType = FieldType::address, .linkName = linkName});
      for (const char* part : {"address_line_1", "address_line_2", "district_city", "state_province", "postal_code"}) {
        TextSubField sub;
        sub.linkName = part;
        field.subFields.emplace_back(sub);
      }
      return field;
    }
  }
}

omcore::Form benchForm(std::size_t fieldCount) {
  std::vector<omcore::Field> fields;
  for (std::size_t index = 0; index < fieldCount; ++index) fields.push_back(benchField(index));
  return omcore::Form("acme", "crm", "Lead", std::move(fields));
}

void copyAndReplaceOne(benchmark::State& state, std::size_t fieldCount) {
  const omcore::Form form = benchForm(fieldCount);
  const std::string changed = "field_" + std::to_string(fieldCount / 2 - (fieldCount / 2) % 4);
  for (auto _ : state) {
    omcore::Form copy = form;
    omcore::Field field = *copy.getField(changed);
    field.edit<omcore::SingleLineField>()->fieldValue.setValue("changed");
    copy.setField(std::move(field));
    benchmark::DoNotOptimize(copy);
  }
}

void BM_CopyFormOf50FieldsAndReplaceOne(benchmark::State& state) { copyAndReplaceOne(state, 50); }
void BM_CopyFormOf500FieldsAndReplaceOne(benchmark::State& state) { copyAndReplaceOne(state, 500); }

void copyReadFormAndReplaceOne(benchmark::State& state, std::size_t fieldCount) {
  const omcore::Form form = omcore::bench::benchReadForm(fieldCount);
  const std::string changed = "Field_" + std::to_string((fieldCount / 2) - (fieldCount / 2) % 8);  // a single line
  for (auto _ : state) {
    omcore::Form copy = form;
    omcore::Field field = *copy.getField(changed);
    field.edit<omcore::SingleLineField>()->fieldValue.setValue("changed");
    copy.setField(std::move(field));
    benchmark::DoNotOptimize(copy);
  }
}

void BM_CopyReadFormOf50FieldsAndReplaceOne(benchmark::State& state) { copyReadFormAndReplaceOne(state, 50); }
void BM_CopyReadFormOf500FieldsAndReplaceOne(benchmark::State& state) { copyReadFormAndReplaceOne(state, 500); }

BENCHMARK(BM_CopyFormOf50FieldsAndReplaceOne)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyFormOf500FieldsAndReplaceOne)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyReadFormOf50FieldsAndReplaceOne)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CopyReadFormOf500FieldsAndReplaceOne)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  using omcore::bench::Ratio;
  return omcore::bench::runRatioBenchmarks(
      argc, argv,
      {Ratio{"BM_CopyFormOf500FieldsAndReplaceOne", "BM_CopyFormOf50FieldsAndReplaceOne",
             "copy + replace one field, 500-field form / 50-field form", "target < 2.00x"},
       Ratio{"BM_CopyReadFormOf500FieldsAndReplaceOne", "BM_CopyReadFormOf50FieldsAndReplaceOne",
             "copy + replace one field of a read form, 500 fields / 50 fields", "target < 2.00x"}});
}
