// A list-report reply of 1,000 records over 20 columns of mixed types, read into a `ListReport` the
// way the report service reads it (decode the bytes, then the report parser: metadata, default
// layout, query state, every record's typed values), against decoding the same bytes as JSON alone,
// in the same run: nine repetitions of each, interleaved, so that a burst of load on a shared
// machine moves neither median alone. The line after the table gives the ratio of the two.
//
// Then the memory a parsed page keeps, against the same page kept as the decoded JSON document, for
// that page and for two plain ones (30 text columns of 16-byte values; 30 number columns): the
// bytes that stay allocated once each is made, counted by this program's own operator new and
// delete (the allocator's usable size of each block, so its rounding counts on both sides). The
// figure is exact and the same on every run; a downloaded report holds thousands of such records.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/RecordingReporter.h"
#include "omcore/app/ReportInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/report/model/ReportParser.h"

namespace {

/// The bytes this program holds from operator new now.
std::atomic<std::int64_t> reportBenchLiveBytes{0};

void* reportBenchAllocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  void* block = alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                    : std::malloc(size);
  if (!block) throw std::bad_alloc();
  reportBenchLiveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}

void reportBenchRelease(void* block) noexcept {
  if (!block) return;
  reportBenchLiveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return reportBenchAllocate(size, 0); }
void* operator new[](std::size_t size) { return reportBenchAllocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return reportBenchAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return reportBenchAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return reportBenchAllocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return reportBenchAllocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { reportBenchRelease(block); }
void operator delete[](void* block) noexcept { reportBenchRelease(block); }
void operator delete(void* block, std::size_t) noexcept { reportBenchRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { reportBenchRelease(block); }
void operator delete(void* block, std::align_val_t) noexcept { reportBenchRelease(block); }
void operator delete[](void* block, std::align_val_t) noexcept { reportBenchRelease(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { reportBenchRelease(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { reportBenchRelease(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { reportBenchRelease(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { reportBenchRelease(block); }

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

/// A list-report reply of `reportBenchRecordCount` records over `columns` (link names "c0", "c1",
/// ...), the value of column `c` in record `row` being `value(c, row)`.
omcore::Data reportBenchReplyOf(const std::vector<ReportBenchColumn>& columns,
                                const std::function<omcore::JSON(std::size_t column, int row)>& value) {
  std::string columnTexts;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columnTexts += std::string(c ? "," : "") + R"({"labelname": "c)" + std::to_string(c) + R"(", "displayname": "Column )" +
                   std::to_string(c) + R"(", "type": ")" + columns[c].type + "\"" + columns[c].extra + "}";
  }
  omcore::JSON meta = omcore::JSON::parse(R"({"linkname": "Orders", "displayname": "Orders", "totalrecords": 25000,
    "customrecordsummary": false, "permissions": {"add": true, "edit": true}, "timezone": "UTC",
    "dateformat": "dd-MMM-yyyy", "sorting": {"c1": true}, "columns": [)" + columnTexts + "]}");
  omcore::JSON data = omcore::JSON::array();
  for (int row = 0; row < reportBenchRecordCount; ++row) {
    omcore::JSON record = {{"ID", std::to_string(4000000000LL + row)}};
    for (std::size_t c = 0; c < columns.size(); ++c) record["c" + std::to_string(c)] = value(c, row);
    data.push_back(std::move(record));
  }
  omcore::JSON root = {{"code", 3000},
                       {"meta", std::move(meta)},
                       {"submeta", {{"recordcount", 25000}, {"isGrouped", false}}},
                       {"data", std::move(data)}};
  const std::string text = root.dump();
  return omcore::Data(text.begin(), text.end());
}

/// The mixed page the parse times are taken on.
const omcore::Data& reportBenchReply() {
  static const omcore::Data bytes = reportBenchReplyOf(
      std::vector<ReportBenchColumn>(std::begin(reportBenchColumns), std::end(reportBenchColumns)),
      [](std::size_t c, int row) { return reportBenchValue(reportBenchColumns[c].type, row); });
  return bytes;
}

constexpr std::size_t reportBenchPlainColumnCount = 30;

/// 30 text columns, every value 16 bytes.
const omcore::Data& reportBenchTextReply() {
  static const omcore::Data bytes = reportBenchReplyOf(
      std::vector<ReportBenchColumn>(reportBenchPlainColumnCount, ReportBenchColumn{"TEXT", ""}),
      [](std::size_t c, int row) {
        char text[32];
        std::snprintf(text, sizeof text, "row%06d col %02zu", row % 1000000, c % 100);  // 16 bytes
        return omcore::JSON(std::string(text));
      });
  return bytes;
}

/// 30 number columns, every value a decimal text as the server sends numbers.
const omcore::Data& reportBenchNumberReply() {
  static const omcore::Data bytes = reportBenchReplyOf(
      std::vector<ReportBenchColumn>(reportBenchPlainColumnCount, ReportBenchColumn{"NUMBER", ""}),
      [](std::size_t c, int row) {
        return omcore::JSON(std::to_string((row * 37 + static_cast<int>(c) * 101) % 100000) + ".25");
      });
  return bytes;
}

std::shared_ptr<const omcore::ComponentProtocol> reportBenchComponent() {
  static const auto component = std::make_shared<const omcore::ReportInfo>(
      std::nullopt, "acme", "orders", "Orders", omcore::ComponentType::report, std::nullopt, std::nullopt, false,
      std::nullopt);
  return component;
}

/// `reply` read as the report service reads it: decoded, then parsed into a report. Nothing when
/// the page does not come out as a list of `reportBenchRecordCount` records of `columnCount` values.
std::optional<omcore::Report> reportBenchParse(const omcore::Data& reply, std::size_t columnCount) {
  omcore::ReportParser parser;
  parser.reportDictionary = omcore::JSONDictionary(omcore::toJsonDict(reply));
  parser.component = reportBenchComponent();
  parser.limit = 50;
  omcore::Report report = parser.parse();
  const auto* list = report.getIf<omcore::Report::Case::list>();
  if (!list || list->records.size() != reportBenchRecordCount ||
      list->records.front().recordValues.size() != columnCount) {
    return std::nullopt;
  }
  return report;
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
    auto report = reportBenchParse(reportBenchReply(), std::size(reportBenchColumns));
    if (!report) {
      state.SkipWithError("wrong record count");
      return;
    }
    benchmark::DoNotOptimize(report);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(reportBenchReply().size()));
}

/// The bytes that stay allocated once `make` has returned what it made, with the made object's own
/// size (all of it is freed before this returns).
template <class Make>
std::int64_t reportBenchHeldBytes(Make make) {
  const std::int64_t before = reportBenchLiveBytes.load();
  auto held = make();
  const std::int64_t after = reportBenchLiveBytes.load();
  benchmark::DoNotOptimize(held);
  return after - before + static_cast<std::int64_t>(sizeof held);
}

/// Prints what the parsed page and the decoded JSON document of `reply` keep, and their ratio.
/// False when the page did not parse as expected.
bool printReportBenchMemory(const char* page, const omcore::Data& reply, std::size_t columnCount) {
  const std::int64_t json = reportBenchHeldBytes([&] { return omcore::toJsonDict(reply); });
  bool parsed = true;
  const std::int64_t report = reportBenchHeldBytes([&] {
    auto made = reportBenchParse(reply, columnCount);
    parsed = made.has_value();
    return made;
  });
  if (!parsed) {
    std::fprintf(stderr, "benchmark failed: the %s page did not parse as %d records\n", page, reportBenchRecordCount);
    return false;
  }
  std::printf("%s page: parsed list report %lld bytes (%lld a record), JSON document %lld bytes (%lld a record)\n",
              page, static_cast<long long>(report), static_cast<long long>(report / reportBenchRecordCount),
              static_cast<long long>(json), static_cast<long long>(json / reportBenchRecordCount));
  std::printf("%s page memory: parsed list report / JSON document: %.2fx (target < 2.00x)\n", page,
              static_cast<double>(report) / static_cast<double>(json));
  return true;
}

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseListReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments = omcore::bench::interleavedByDefault(argc, argv);
  bool memoryMeasured = true;
  const int status = omcore::bench::runRatioBenchmarks(
      static_cast<int>(arguments.size()), arguments.data(),
      {omcore::bench::Ratio{"BM_ParseListReport", "BM_DecodeOnly", "list report decode + parse / JSON decode alone",
                            "target < 2.00x"}},
      [] {
        std::printf("list-report reply: %d records of 20 columns, %zu bytes\n", reportBenchRecordCount,
                    reportBenchReply().size());
      },
      [&] {
        memoryMeasured = printReportBenchMemory("20 mixed columns", reportBenchReply(), std::size(reportBenchColumns)) &&
                         printReportBenchMemory("30 text columns of 16 bytes", reportBenchTextReply(),
                                                reportBenchPlainColumnCount) &&
                         printReportBenchMemory("30 number columns", reportBenchNumberReply(),
                                                reportBenchPlainColumnCount);
      });
  return status != 0 ? status : (memoryMeasured ? 0 : 1);
}
