// A large section-list reply (hundreds of sections, thousands of components) read into a
// `SectionList` the way the section-list service reads it (decode the bytes, then the parser),
// against decoding the same bytes as JSON alone, in the same run. The line after the table gives
// the ratio of the two: what the parser adds on top of the JSON decoding it cannot avoid.
//
// Both loops run twice. First with the allocator as it is: a parse builds about 7 MB of components
// (a `Component` holds its open-URL information inline, about 1.4 KB each) and glibc hands the
// freed memory back to the kernel after each loop, so every parse pays first-touch page faults for
// it. Then with glibc's trimming and mmap thresholds raised (mallopt), which leaves the parser's
// own work: both figures are printed.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/RecordingReporter.h"
#include "omcore/app/SectionListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/FileLocations.h"
#include "testing/TempDir.h"

namespace {

constexpr int sectionCount = 400;
constexpr int componentsPerSection = 12;

omcore::testing::TempDir& folder() {
  static omcore::testing::TempDir instance("omcore-bench");
  return instance;
}

/// A reply shaped like the server's: every section with an icon and components of every kind,
/// with icons, ids, titles and flags, plus the app's language, theme and features.
const omcore::Data& reply() {
  static const omcore::Data bytes = [] {
    omcore::JSON sections = omcore::JSON::array();
    for (int s = 0; s < sectionCount; ++s) {
      omcore::JSON components = omcore::JSON::array();
      for (int c = 0; c < componentsPerSection; ++c) {
        const std::string link = "component_" + std::to_string(s) + "_" + std::to_string(c);
        omcore::JSON component = {
            {"type", 1 + c % 4},
            {"link_name", link},
            {"display_name", "Component " + std::to_string(s) + "." + std::to_string(c)},
            {"component_id", std::to_string(4000000000LL + s * 100 + c)},
            {"is_hidden", c % 7 == 0},
            {"notification", c % 3 == 0},
        };
        if (c % 4 == 1) component["report_type"] = 1 + c % 11;
        if (c % 2 == 0) {
          component["icon_details"] = {{"icon", "f0e0"}, {"icon_type", "2"}};
        } else {
          component["icon_details"] = {{"icon_class", "fa fa-table"}};
        }
        if (c % 5 == 0) {
          component["add_record_title"] = "Add " + link;
          component["edit_record_title"] = "Edit " + link;
        }
        components.push_back(std::move(component));
      }
      sections.push_back({{"link_name", "section_" + std::to_string(s)},
                          {"display_name", "Section " + std::to_string(s)},
                          {"is_hidden", s % 11 == 0},
                          {"icon_details", {{"icon_class", "fa fa-folder"}}},
                          {"components", std::move(components)}});
    }
    sections.push_back({{"is_approval", "true"},
                        {"display_name", "Approvals"},
                        {"components", {{{"display_name", "Pending"}, {"link_name", "Pending"}},
                                        {{"display_name", "Completed"}, {"link_name", "Completed"}}}}});
    omcore::JSON root = {
        {"code", 3000},
        {"sections", std::move(sections)},
        {"app_info",
         {{"application_name", "Field Service"},
          {"prod_link_name", "field_service"},
          {"prod_application_id", "5000000001"},
          {"workspace_name", "acme"},
          {"workspace_id", "77"},
          {"layout_type", 3},
          {"language",
           {{"type", 3},
            {"default_choice", "en"},
            {"value", {{{"name", "ar"}, {"isRTL", true}}, {{"name", "fr"}, {"isRTL", false}}}}}},
          {"theme",
           {{"color", 4},
            {"style", 1},
            {"is_custom_color_enabled", true},
            {"font_details", {{"font_name", "Lato"}, {"font_version", "2.1"}}},
            {"theme_color_details", {{"theme_color", "#0a66c2"}, {"dark_theme_color", "#1f1f1f"}}}}}}},
        {"features", {{"offline", true}}},
    };
    const std::string text = root.dump();
    return omcore::Data(text.begin(), text.end());
  }();
  return bytes;
}

const omcore::Application& application() {
  static const omcore::Application app("acme", "field_service");
  return app;
}

void BM_DecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    omcore::JSON decoded = omcore::toJsonDict(reply());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(reply().size()));
}

void BM_ParseSectionList(benchmark::State& state) {
  omcore::FileLocations::setRoot(folder().path());
  for (auto _ : state) {
    omcore::SectionListParser parser(omcore::JSONDictionary(omcore::toJsonDict(reply())), application(), std::nullopt);
    omcore::SectionList list = parser.parse();
    if (list.sections().size() != sectionCount + 1) {
      state.SkipWithError("wrong section count");
      return;
    }
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(reply().size()));
}

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseSectionList)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("section-list reply: %d sections of %d components, %zu bytes\n", sectionCount, componentsPerSection,
              reply().size());
  int status = 0;
  auto runAndPrint = [&status](const char* setting) {
    omcore::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    omcore::bench::printRatio(reporter.seconds,
                              {"BM_ParseSectionList", "BM_DecodeOnly",
                               std::string("section list decode + parse / JSON decode alone, ") + setting,
                               "target < 2.00x"});
    status |= omcore::bench::failureStatus(reporter);
  };
  runAndPrint("default allocator");
  // Keep freed memory in the process: page faults no longer decide the figure.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  runAndPrint("allocator keeping freed memory");
  omcore::FileLocations::resetToDefaults();
  benchmark::Shutdown();
  return status;
}
