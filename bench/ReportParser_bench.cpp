// A list-report reply of 1,000 records over 20 columns of mixed types, read into a `ListReport` the
// way the report service reads it (decode the bytes, then the report parser: metadata, default
// layout, query state, every record's typed values), against decoding the same bytes as JSON alone,
// in the same run: nine repetitions of each, interleaved, so that a burst of load on a shared
// machine moves neither median alone. The line after the table gives the ratio of the two.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/RecordingReporter.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/report/model/ReportParser.h"

namespace {

constexpr int reportBenchRecordCount = 1000;

struct ReportBenchColumn {
  const char* type;
  const char* extra;
};

// Twenty columns: texts, numbers with formats, dates and times, choices, a name and an address with
// their parts, links, files and a formula.
constexpr ReportBenchColumn reportBenchColumns[] = {
    {"AUTO_NUMBER", ""},  {"TEXT", ""},         {"TEXT_AREA", ""},
    {"NUMBER", R"(, "numberformat": 2)"},       {"CURRENCY", R"(, "numberformat": 4, "currencysymbol": "$")"},
    {"PERCENTAGE", ""},   {"DATE", ""},         {"DATE_TIME", ""},
    {"TIME", ""},         {"SINGLE_SELECT", R"(, "choices": [{"key": "a", "value": "Alpha"}, {"key": "b", "value": "Beta"}])"},
    {"MULTI_SELECT", ""}, {"CHECK_BOX", R"(, "true": "Yes", "false": "No")"},
    {"EMAIL_ADDRESS", ""}, {"URL", ""},         {"PHONE_NUMBER", ""},
    {"NAME", R"(, "subfields": [{"labelname": "first_name", "displayname": "First"}, {"labelname": "last_name", "displayname": "Last"}])"},
    {"ADDRESS", R"(, "subfields": [{"labelname": "address_line_1", "displayname": "Street"}, {"labelname": "city", "displayname": "City"}])"},
    {"FILE_UPLOAD", ""},  {"SCRIPT", R"(, "formuladisplaytype": "plaintext")"},
    {"RICH_TEXT_AREA", ""},
};

omcore::JSON reportBenchValue(const std::string& type, int row) {
  const std::string n = std::to_string(row);
  if (type == "NUMBER" || type == "CURRENCY" || type == "PERCENTAGE") return std::to_string(row * 37 % 100000) + ".5";
  if (type == "DATE") return "12-Mar-2026";
  if (type == "DATE_TIME") return "12-Mar-2026 10:" + std::to_string(10 + row % 50);
  if (type == "TIME") return "09:30";
  if (type == "SINGLE_SELECT") return row % 2 ? "a" : "b";
  if (type == "MULTI_SELECT") return omcore::JSON::array({"red", "green"});
  if (type == "CHECK_BOX") return row % 2 ? "true" : "false";
  if (type == "URL") return "<a href='https://example.com/" + n + "'>Link " + n + "</a>";
  if (type == "NAME") return omcore::JSON{{"first_name", "Ada"}, {"last_name", "Lovelace " + n}};
  if (type == "ADDRESS") return omcore::JSON{{"address_line_1", n + " Main Street"}, {"city", "Springfield"}};
  if (type == "FILE_UPLOAD") return "/api/v2/acme/app/report/R/" + n + "/File/download?filepath=f" + n + ".pdf";
  if (type == "RICH_TEXT_AREA") return "<p>Note <b>" + n + "</b></p>";
  return type + " value " + n;
}

const omcore::Data& reportBenchReply() {
  static const omcore::Data bytes = [] {
    std::string columns;
    for (int c = 0; c < 20; ++c) {
      columns += std::string(c ? "," : "") + R"({"labelname": "c)" + std::to_string(c) + R"(", "displayname": "Column )" +
                 std::to_string(c) + R"(", "type": ")" + reportBenchColumns[c].type + "\"" + reportBenchColumns[c].extra + "}";
    }
    omcore::JSON meta = omcore::JSON::parse(R"({"linkname": "Orders", "displayname": "Orders", "totalrecords": 25000,
      "customrecordsummary": false, "permissions": {"add": true, "edit": true}, "timezone": "UTC",
      "dateformat": "dd-MMM-yyyy", "sorting": {"c1": true}, "columns": [)" + columns + "]}");
    omcore::JSON data = omcore::JSON::array();
    for (int row = 0; row < reportBenchRecordCount; ++row) {
      omcore::JSON record = {{"ID", std::to_string(4000000000LL + row)}};
      for (int c = 0; c < 20; ++c) record["c" + std::to_string(c)] = reportBenchValue(reportBenchColumns[c].type, row);
      data.push_back(std::move(record));
    }
    omcore::JSON root = {{"code", 3000},
                         {"meta", std::move(meta)},
                         {"submeta", {{"recordcount", 25000}, {"isGrouped", false}}},
                         {"data", std::move(data)}};
    const std::string text = root.dump();
    return omcore::Data(text.begin(), text.end());
  }();
  return bytes;
}

std::shared_ptr<const omcore::ComponentProtocol> reportBenchComponent() {
  static const auto component = std::make_shared<const omcore::ReportInfo>(
      std::nullopt, "acme", "orders", "Orders", omcore::ComponentType::report, std::nullopt, std::nullopt, false,
      std::nullopt);
  return component;
}

void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    omcore::JSON decoded = omcore::toJsonDict(reportBenchReply());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(reportBenchReply().size()));
}

void BM_ParseListReport(benchmark::State& state) {
  for (auto _ : state) {
    omcore::ReportParser parser;
    parser.reportDictionary = omcore::JSONDictionary(omcore::toJsonDict(reportBenchReply()));
    parser.component = reportBenchComponent();
    parser.limit = 50;
    omcore::Report report = parser.parse();
    const auto* list = report.getIf<omcore::Report::Case::list>();
    if (!list || list->records.size() != reportBenchRecordCount || list->records.front().recordValues.size() != 20) {
      state.SkipWithError("wrong record count");
      return;
    }
    benchmark::DoNotOptimize(report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(reportBenchReply().size()));
}

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseListReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments = omcore::bench::interleavedByDefault(argc, argv);
  return omcore::bench::runRatioBenchmarks(
      static_cast<int>(arguments.size()), arguments.data(),
      {omcore::bench::Ratio{"BM_ParseListReport", "BM_DecodeOnly", "list report decode + parse / JSON decode alone",
                            "target < 2.00x"}},
      [] {
        std::printf("list-report reply: %d records of 20 columns, %zu bytes\n", reportBenchRecordCount,
                    reportBenchReply().size());
      });
}
