// Reading a form-meta reply of 500 fields into a `Form` (decoding the bytes, then the form reader)
// against only decoding the same bytes, in the same run; the line after the table gives the ratio
// (target under 2: reading the decoded meta costs less than decoding it).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/FormMetaBench.h"
#include "bench/RecordingReporter.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/definition/FormParser.h"
#include "testing/FormReaderFixture.h"

namespace {

const omcore::Data& formParseBenchBytes() {
  static const omcore::Data bytes = [] {
    const std::string text = omcore::bench::benchFormMetaText(500);
    return omcore::Data(text.begin(), text.end());
  }();
  return bytes;
}

void BM_DecodeFormMetaOf500Fields(benchmark::State& state) {
  for (auto _ : state) {
    auto reply = omcore::JSONParserUtil::jsonDictionary(formParseBenchBytes());
    benchmark::DoNotOptimize(reply);
  }
}

void BM_ParseFormMetaOf500Fields(benchmark::State& state) {
  const omcore::testing::FormReaderComponent component("bench", "bench-app", "Bench_Form");
  const omcore::FormParser parser;
  for (auto _ : state) {
    auto reply = omcore::JSONParserUtil::jsonDictionary(formParseBenchBytes());
    omcore::FormReading reading = parser.readFormDefinition(std::nullopt, reply->jsonDictionary("meta"),
                                                            omcore::FormAccessType::liveForm, component, std::nullopt,
                                                            true);
    benchmark::DoNotOptimize(reading);
  }
}

BENCHMARK(BM_DecodeFormMetaOf500Fields)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseFormMetaOf500Fields)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // The reply decodes into a form with the expected fields before anything is timed.
  auto describeInput = [] {
    const auto reply = omcore::JSONParserUtil::jsonDictionary(formParseBenchBytes());
    const auto reading = omcore::FormParser().readFormDefinition(std::nullopt, reply->jsonDictionary("meta"),
                                                                 omcore::FormAccessType::liveForm,
                                                                 omcore::testing::FormReaderComponent("bench", "bench-app", "Bench_Form"), std::nullopt, true);
    std::printf("form of %zu fields (sections included)\n", reading.form.fields().size());
  };
  return omcore::bench::runRatioBenchmarks(
      argc, argv,
      {omcore::bench::Ratio{"BM_ParseFormMetaOf500Fields", "BM_DecodeFormMetaOf500Fields",
                            "decode + read a 500-field form meta / decode only", "target < 2.00x"}},
      describeInput);
}
