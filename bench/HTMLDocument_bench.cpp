// A 1 MB page read into the library's document model and written out again, against gumbo's parse
// of the same page alone (the tree gumbo builds, then freed), in the same run. The line after the
// table gives the ratio: what our tree and our serialiser add on top of the parsing they cannot
// avoid. Target: under 2x.
//
// Then the HTML pipeline on pages of inline component placeholders against gumbo's parse of the
// same page: the old chain on 200, 400 and 800 (within the bound of its pieces), the separating
// road on 2,500, 5,000 and 9,000 (within the reader's 20,000 tags), and the old chain refusing a
// page of 5,000, past its bound. A pipeline whose cost grows with the page keeps its ratio as the
// page grows; one that grows with the page times its pieces doubles it with every doubling. A case
// that does not end as it must (pieces, or the refusal) stops with an error and fails the program.

#include <benchmark/benchmark.h>

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/RecordingReporter.h"
#include "omcore/core/SDKManager.h"
#include "omcore/page/html/DOM.h"
#include "omcore/page/html/HTMLParser.h"
#include "omcore/platform/FileLocations.h"
#include "testing/HtmlPages.h"
#include "testing/TempDir.h"
#include "testing/TestFrameworkDelegate.h"

namespace {

/// A platform page of about 1 MB: a head with styles and scripts, then blocks of rich text,
/// tables, lists, links, images, inline components and iframes, with entities and attributes.
/// It stays within the reader's bound of 20,000 tags.
const std::string& page() {
  static const std::string html = [] {
    std::string text =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Operations report</title>"
        "<link rel=\"stylesheet\" href=\"https://static.example/page.css\"><style>.om-row{display:flex}"
        " td{padding:4px 8px} .om-col>p{margin:0}</style><script>function openWindowTask(u,w){location=u}</script>"
        "</head><body class=\"om-page\" style=\"margin:0px\">\n";
    const std::string words =
        "The quarterly figures for the northern region show steady growth in service visits, while the "
        "number of open tickets fell by a fifth &amp; the average time to close a ticket dropped to "
        "under two days &mdash; a result of the new dispatch rules and the mobile checklists. ";
    int block = 0;
    while (text.size() < (1u << 20) - 4096) {
      const std::string n = std::to_string(block++);
      text += "<div class=\"om-row\" id=\"row-" + n + "\"><div class=\"om-col\"><h2>Region " + n + "</h2><p>" + words +
              words + "<b>Note:</b> " + words + "</p><p>" + words + "<a href=\"https://mintara.example/acme/ops/#Report:"
              "Visits?region=" + n + "\" target=\"_blank\">open visits</a> " + words + "</p>"
              "<table class=\"items\"><tr><th>Item</th><th>Count</th></tr><tr><td>Visits &lt;all&gt;</td><td>" + n +
              "</td></tr></table><ul><li>" + words + "</li><li>second point</li></ul>"
              "<div elName='om-component' om_mobileView='inline' formLinkName='Visit_" + n +
              "' params='zc_Header=false'>Loading&hellip;</div></div><img src=\"/files/" + n +
              ".png\" alt=\"chart\"></div>\n";
    }
    text += "<iframe src=\"https://maps.example/embed\" height=\"300px\"></iframe></body></html>\n";
    return text;
  }();
  return html;
}

void BM_GumboParseAlone(benchmark::State& state) {
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page().data(), page().size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page().size()));
}

void BM_ReadAndSerialise(benchmark::State& state) {
  for (auto _ : state) {
    auto document = omcore::HTMLReader::parse(page());
    std::string html = document->outerHTML();
    benchmark::DoNotOptimize(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page().size()));
}

BENCHMARK(BM_GumboParseAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadAndSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

/// One run of the pipeline over a page of inline component placeholders, on one road, and what it
/// must give: its pieces, or (for a page past the old chain's bound) the parsing error.
struct PipelineCase {
  const char* road;
  bool separatingRoad;
  int placeholders;
  bool refused;
};

// The old chain within the bound of its pieces (pieces × page bytes up to
// `HtmlOldSeperator::maximumPiecesBytes`: about 860 placeholders on these pages); the separating
// road within the reader's bound of 20,000 tags (two a placeholder); and a page the old chain
// refuses, for how fast the refusal comes.
constexpr PipelineCase pipelineCases[] = {
    {"OldChain", false, 200, false},        {"OldChain", false, 400, false},
    {"OldChain", false, 800, false},        {"SeparatingRoad", true, 2500, false},
    {"SeparatingRoad", true, 5000, false},  {"SeparatingRoad", true, 9000, false},
    {"OldChainRefusing", false, 5000, true},
};

std::string pipelineBenchmarkName(const PipelineCase& c) {
  return std::string("BM_Pipeline") + c.road + "_" + std::to_string(c.placeholders);
}

std::string gumboBenchmarkName(int placeholders) {
  return "BM_GumboParsePlaceholders_" + std::to_string(placeholders);
}

void gumboParsePage(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
}

/// Runs the pipeline over `page`; a case that does not end as it must stops with an error naming
/// what happened instead (the program then fails), never with an exception.
void pipelinePage(benchmark::State& state, const std::string& page, const PipelineCase& c) {
  const omcore::Application application("home", "main");
  for (auto _ : state) {
    omcore::HTMLParser parser(page, application, false, std::nullopt, {});
    parser.setEnabledNewSeperator(c.separatingRoad);
    std::optional<omcore::Error> error;
    bool answered = false;
    try {
      auto parsed = parser.parse().wait(std::chrono::minutes(10));
      answered = parsed && !parsed->htmlElements().empty();
      benchmark::DoNotOptimize(parsed);
    } catch (const omcore::Error& thrown) {
      error = thrown;
    }
    if (c.refused && error != std::optional<omcore::Error>(omcore::HtmlParserError::parsingError)) {
      state.SkipWithError(error ? ("refused with another error: " + error->description()).c_str()
                                : "the page past the bound was not refused");
      return;
    }
    if (!c.refused && !answered) {
      state.SkipWithError(error ? ("refused: " + error->description()).c_str() : "the pipeline did not answer");
      return;
    }
  }
}

void registerPipelineBenchmarks() {
  std::map<int, std::shared_ptr<const std::string>> pages;
  for (const auto& c : pipelineCases) {
    auto& page = pages[c.placeholders];
    if (!page) {
      page = std::make_shared<const std::string>(omcore::testing::pageOfPlaceholders(c.placeholders));
      benchmark::RegisterBenchmark(gumboBenchmarkName(c.placeholders).c_str(), [page](benchmark::State& state) {
        gumboParsePage(state, *page);
      })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark(pipelineBenchmarkName(c).c_str(), [page, c](benchmark::State& state) {
      pipelinePage(state, *page, c);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments = omcore::bench::interleavedByDefault(argc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  std::printf("page: %zu bytes, %zu tags\n", page().size(),
              static_cast<std::size_t>(std::count(page().begin(), page().end(), '<')));
  // The pipeline reads the configured platform URL and the app's cached sections.
  omcore::testing::TempDir folder("omcore-bench");
  omcore::FileLocations::setRoot(folder.path());
  omcore::SDKManager::setShared(std::make_shared<omcore::SDKManager>(std::make_shared<omcore::testing::TestFrameworkDelegate>()));
  registerPipelineBenchmarks();
  omcore::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  omcore::bench::printRatio(reporter.seconds, {"BM_ReadAndSerialise", "BM_GumboParseAlone",
                                               "read into the document model + serialise / gumbo parse alone",
                                               "target < 2.00x"});
  for (const auto& c : pipelineCases) {
    const std::string n = std::to_string(c.placeholders);
    omcore::bench::printRatio(
        reporter.seconds,
        {pipelineBenchmarkName(c), gumboBenchmarkName(c.placeholders),
         c.refused ? "pipeline (old chain) refusing a page past its bound / gumbo parse alone, " + n + " placeholders"
                   : std::string("pipeline (") + c.road + ") / gumbo parse alone, " + n + " placeholders",
         c.refused ? "the refusal reads no more placeholders than the bound allows" : "stays level as the page grows"});
  }
  omcore::SDKManager::setShared(nullptr);
  omcore::FileLocations::resetToDefaults();
  benchmark::Shutdown();
  return omcore::bench::failureStatus(reporter);
}
