// The sample platform's reports read by the library: every report kind goes through the report
// façade to the sample server over HTTPS and parses, so the report files and the replies cut from
// them have the shapes the library reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "omcore/facade/OMReportAPIService.h"
#include "omcore/platform/URLSession.h"
#include "testing/Await.h"
#include "testing/ServiceTest.h"
#include "tools/sample-platform/SamplePlatformLibraryTest.h"
#include "tools/sample-platform/SamplePlatformServer.h"

namespace omcore::tools {
namespace {

// Sends list, calendar, map, kanban, pivot, summary and download requests through
// OMReportAPIService to the test's server and checks the parsed results against fixed ids, counts,
// sums and file bytes. The free helpers build inputs and reduce results to values that compare
// easily. A test builds a ReportInfo and waits for the delivered value; some feed part of one
// reply into the next call, such as a base report, a kanban category, a related block or a media
// value. The expected values mirror the server's sample data, so the two have to change together.
ReportInfo sampleReportInfo(const std::string& app, const std::string& report, ComponentType type) {
  return ReportInfo(std::nullopt, std::string("northwind"), app, report, type, std::string("Sample"), report, false,
                    std::nullopt);
}

// Keeps the order of the records, so comparing the result with a list checks their order as well
// as their ids.
std::vector<std::string> sampleRecordIDs(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.recordID);
  return ids;
}

// Reads in binary mode so the bytes can be compared with a download unchanged. A file that cannot
// be opened gives an empty string.
std::string sampleDataFile(const std::string& name) {
  std::ifstream in(SamplePlatformServer::defaultDataDirectory() / "files" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the length from the iterators, so zero bytes inside an image are kept and do not end the
// string.
std::string sampleBytes(const Data& data) { return std::string(data.begin(), data.end()); }

// Starts from the default configuration and replaces just the query string, so a search differs
// from a plain request in nothing else.
ReportAPIConfiguration sampleSearch(std::string queryString) {
  auto configuration = ReportAPIConfiguration::defaultConfiguration();
  configuration.queryString = std::move(queryString);
  return configuration;
}

/// A configured library whose platform is the sample server, trusted through its CA.
class SamplePlatformReports : public SamplePlatformLibraryTest {
 protected:
  // `from` is the position of the first record counted from 1, not a page number: with a limit of
  // 2, the second page starts at 3.
  ListReport listPage(const ReportInfo& report, int from, int limit, ReportAPIConfiguration configuration) {
    return delivered<ListReport>([&](auto completion) {
      OMReportAPIService::fetchListReport(
          report, ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(from, limit), configuration),
          completion);
    });
  }

};

TEST_F(SamplePlatformReports, TheViewTellsEachReportsKind) {
  // What a view reply carries besides its component: a parsed report, an address for a pivot, or
  // neither of them for `component`.
  enum class Shown { report, component, pivot };
  struct Case {
    const char* app;
    const char* report;
    ComponentType type;
    Shown shown;
  };
  const Case cases[] = {
      {"field-service", "All_Jobs", ComponentType::report, Shown::report},
      {"field-service", "Job_Visits", ComponentType::report, Shown::report},
      {"inventory", "Stock_Summary", ComponentType::summary, Shown::report},
      {"field-service", "Job_Calendar", ComponentType::calendar, Shown::report},
      {"field-service", "Customer_Map", ComponentType::map, Shown::component},
      {"field-service", "Customer_Pipeline", ComponentType::kanban, Shown::report},
      {"field-service", "Jobs_By_Region", ComponentType::pivotChart, Shown::pivot},
  };
  // The trace names the report in a failure message, since all cases share the same assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    auto view = delivered<ComponentData>([&](auto completion) {
      // Every case asks with ComponentType::report, whatever the real kind. The type checked below
      // therefore has to come from the reply and cannot be an echo of the request.
      OMReportAPIService::fetchView(sampleReportInfo(c.app, c.report, ComponentType::report), completion);
    });
    EXPECT_EQ(view.component().type(), c.type);
    // Comparing has_value() with the expected kind checks absence as well as presence: for the
    // map, both this and the address must be missing.
    EXPECT_EQ(view.report().has_value(), c.shown == Shown::report);
    EXPECT_EQ(view.urlString().has_value(), c.shown == Shown::pivot);
    if (c.shown == Shown::report) {
      EXPECT_EQ(view.report()->meta().linkName, c.report);
    }
  }
  // The map asks for a position and sends its settings with the question.
  auto map = delivered<ComponentData>([&](auto completion) {
    OMReportAPIService::fetchView(sampleReportInfo("field-service", "Customer_Map", ComponentType::report), completion);
  });
  // Fatal because the next lines dereference the map settings.
  ASSERT_TRUE(map.component().mapComponentInfo().has_value());
  EXPECT_DOUBLE_EQ(*map.component().mapComponentInfo()->latitude, 59.3293);
  EXPECT_EQ(map.component().mapComponentInfo()->unit, MapUnit::KiloMeter);
}

// The report has four jobs, read here as positions 1 to 2 and then 3 to 4, before two searches
// narrow them down.
TEST_F(SamplePlatformReports, ListPagesPageSearchAndLeaveTheMetaToTheFirstPage) {
  const auto jobs = sampleReportInfo("field-service", "All_Jobs", ComponentType::report);
  const auto first = listPage(jobs, 1, 2, ReportAPIConfiguration::defaultConfiguration());
  EXPECT_EQ(sampleRecordIDs(first.records), (std::vector<std::string>{"4100001", "4100002"}));
  EXPECT_EQ(first.totalRecords(), 4);
  // Two of the four records have been delivered, so more remain to be loaded.
  EXPECT_TRUE(first.shouldLoadMore());
  EXPECT_FALSE(first.baseReport.layout.isDefaultLayout);
  // Fatal because the next line reads index 4, the last of the five columns.
  ASSERT_EQ(first.meta().columns.size(), 5u);
  EXPECT_EQ(first.meta().columns[4].type, ColumnType::image);

  // The next page with the first page's metadata: the server sends none.
  auto next = ReportAPIConfiguration::defaultConfiguration();
  // The second request carries a shared copy of the first page's base report. The link name
  // checked on the second result comes from that copy, as the reply has no metadata of its own.
  next.prefetchedBaseReport = std::make_shared<const BaseReport>(first.baseReport);
  const auto second = listPage(jobs, 3, 2, next);
  EXPECT_EQ(sampleRecordIDs(second.records), (std::vector<std::string>{"4100003", "4100004"}));
  EXPECT_EQ(second.meta().linkName, "All_Jobs");

  // Two of the four jobs match, and a limit of 50 takes in both, so nothing is left to load.
  const auto open = listPage(jobs, 1, 50, sampleSearch(R"(Status=["Open"]&Status_op=18)"));
  EXPECT_EQ(sampleRecordIDs(open.records), (std::vector<std::string>{"4100001", "4100004"}));
  EXPECT_FALSE(open.shouldLoadMore());
  // The count has its own call, which delivers a number and no records. It respects the search: 2
  // here, against 4 for the whole report.
  const auto count = delivered<std::int64_t>([&](auto completion) {
    OMReportAPIService::fetchTotalRecordsCount(jobs, sampleSearch(R"(Customer=["north"]&Customer_op=26)"), completion);
  });
  EXPECT_EQ(count, 2);
}

// The sum of 38 belongs to the second group alone, while the separate summary call gives 80 for
// the whole report. Sums and averages arrive as text, so their formatting is part of what is
// compared.
TEST_F(SamplePlatformReports, GroupedSummariesComeWithTheGroupsAndForTheWholeReport) {
  const auto stock = sampleReportInfo("inventory", "Stock_Summary", ComponentType::summary);
  const auto page = listPage(stock, 1, 50, ReportAPIConfiguration::defaultConfiguration());
  ASSERT_EQ(page.groups.size(), 2u);
  EXPECT_EQ(page.groups[0].identifier(), "North Depot");
  ASSERT_TRUE(page.groups[1].summaryInfo("Quantity").has_value());
  EXPECT_EQ(page.groups[1].summaryInfo("Quantity")->sum, "38");
  EXPECT_EQ(page.records.size(), 5u);
  const auto summaries = delivered<std::vector<AggregateSummaryInfo>>([&](auto completion) {
    OMReportAPIService::fetchAggregateSummaryInfo(std::make_shared<const ReportInfo>(stock),
                                                  ReportAPIConfiguration::defaultConfiguration(), completion);
  });
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].columnName, "Quantity");
  EXPECT_EQ(summaries[0].sum, "80");
  EXPECT_EQ(summaries[1].average, "26.99");
  EXPECT_EQ(summaries[1].minimum, "3.2");
}

// The configuration takes the month before the year, so this asks for January 2027.
TEST_F(SamplePlatformReports, ACalendarMonthHoldsTheEventsThatTouchIt) {
  const auto calendar = delivered<CalendarReport>([&](auto completion) {
    OMReportAPIService::fetchCalendarReport(sampleReportInfo("field-service", "Job_Calendar", ComponentType::calendar),
                                            CalendarReportAPIConfiguration(1, 2027), completion);
  });
  EXPECT_EQ(calendar.calendarConfiguration.startFieldLinkName, "Starts");
  auto events = calendar.calendarConfiguration.eventConfiguration.eventsDictionary.allEvents();
  ASSERT_TRUE(events.has_value());
  // A set makes the check independent of the order of events, and an event listed more than once
  // would count once.
  std::set<std::string> ids;
  for (const auto& event : *events) ids.insert(event.record.recordID);
  EXPECT_EQ(ids, (std::set<std::string>{"4300004", "4300005"}));
}

// Without a position the request must fail with a MapReportError, not deliver an empty map. With
// one, it delivers the records around that point.
TEST_F(SamplePlatformReports, AMapNeedsAPositionAndThenShowsTheRecordsAroundIt) {
  const auto map = sampleReportInfo("field-service", "Customer_Map", ComponentType::map);
  // The whole result is kept here, because the error is what the test inspects.
  auto asking = ::omcore::testing::deliver<MapReport>(
      [&](auto completion) { OMReportAPIService::fetchMapReport(map, MapReportAPIConfiguration(), completion); });
  ASSERT_FALSE(asking.result.isSuccess());
  ASSERT_TRUE(asking.result.error().has_value());
  EXPECT_TRUE(asking.result.error()->is<MapReportError>()) << ::omcore::testing::describe(asking.result.error());

  const auto around = delivered<MapReport>([&](auto completion) {
    // The position is passed as text; its latitude, 59.3293, is the one the map's view reports in
    // its settings.
    OMReportAPIService::fetchMapReport(
        map, MapReportAPIConfiguration(std::string("59.3293"), std::string("18.0686"), std::string("50"), std::string("2")),
        completion);
  });
  // The records come out of a dictionary keyed by position, so they are sorted to keep the check
  // free of its order.
  auto ids = sampleRecordIDs(around.mapRecordsDictionary.allRecords());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"4400001", "4400002", "4400003"}));
  EXPECT_EQ(around.mapRecordsDictionary.recordsDictionary.size(), 2u) << "two customers share one position";
}

// The limit applies to each lane and not to the board: "lead" delivers two records while its total
// says 3.
TEST_F(SamplePlatformReports, AKanbanBoardHasItsLanesWithTheirCounts) {
  const auto board = delivered<KanbanReport>([&](auto completion) {
    OMReportAPIService::fetchKanbanReport(sampleReportInfo("field-service", "Customer_Pipeline", ComponentType::kanban),
                                          KanbanReportAPIConfiguration(std::nullopt, 1, 2), completion);
  });
  EXPECT_EQ(board.kanbanGroupedField, "Stage");
  ASSERT_EQ(board.kanbanCategories.size(), 3u);
  const auto& lead = board.kanbanDataDictionary.at("lead");
  EXPECT_EQ(sampleRecordIDs(lead.records), (std::vector<std::string>{"4500001", "4500002"}));
  EXPECT_EQ(lead.totalRecordsCount, 3);
  EXPECT_EQ(board.kanbanDataDictionary.at("won").records.size(), 1u);

  // One lane asked for by its category.
  const auto won = delivered<KanbanReport>([&](auto completion) {
    // Index 2 is valid because the board was asserted to have three categories. The category is
    // taken from the first reply, and the second must then hold that lane and no other.
    OMReportAPIService::fetchKanbanReport(sampleReportInfo("field-service", "Customer_Pipeline", ComponentType::kanban),
                                          KanbanReportAPIConfiguration(std::vector{board.kanbanCategories[2]}, 1, 20),
                                          completion);
  });
  ASSERT_EQ(won.kanbanDataDictionary.size(), 1u);
  EXPECT_EQ(sampleRecordIDs(won.kanbanDataDictionary.at("won").records), (std::vector<std::string>{"4500006"}));
}

// The expected address is built from the running server's base URL, so the test does not depend on
// where the server listens.
TEST_F(SamplePlatformReports, APivotReportsAddressLeadsToItsPageOnTheServer) {
  const auto url = delivered<std::string>([&](auto completion) {
    OMReportAPIService::fetchPivotUrl(sampleReportInfo("field-service", "Jobs_By_Region", ComponentType::pivotChart),
                                      completion);
  });
  EXPECT_EQ(url, server->baseURL() + "/pivot/northwind/field-service/Jobs_By_Region");
}

// Goes from the job list to the related block in its detail layout, from there to the visits of
// job 4100001, and finally to the files that a visit and a job refer to.
TEST_F(SamplePlatformReports, ARelatedBlockListsTheRecordsVisitsAndTheirFilesDownload) {
  const auto jobs = sampleReportInfo("field-service", "All_Jobs", ComponentType::report);
  const auto page = listPage(jobs, 1, 50, ReportAPIConfiguration::defaultConfiguration());
  // This is a reference into `page`, and `related` is an iterator into the same blocks, so `page`
  // has to stay alive and unchanged until the related report has been fetched.
  const auto& blocks = page.baseReport.layout.detailView.dataBlocks;
  auto related = std::find_if(blocks.begin(), blocks.end(),
                              [](const DataBlock& block) { return block.blockType == DataBlock::BlockType::related; });
  ASSERT_NE(related, blocks.end());
  const auto visits = delivered<ListReport>([&](auto completion) {
    // The id is that of the base record, and `jobs` describes the base report; the visits' own
    // report, Job_Visits, is named only in the reply.
    OMReportAPIService::fetchRelatedReport("4100001", jobs, *related, ReportAPIConfiguration::defaultConfiguration(),
                                           completion);
  });
  EXPECT_EQ(visits.meta().linkName, "Job_Visits");
  EXPECT_EQ(sampleRecordIDs(visits.records), (std::vector<std::string>{"4200001", "4200002", "4200005"}));

  // The visit's file, through the block of its base record.
  const auto report = delivered<Data>([&](auto completion) {
    // The media value comes from a visit record delivered through the related block, while the
    // photo below comes from a record of the job list itself.
    OMReportAPIService::downloadMedia(visits.records[0].recordValue("Visit_Report"), completion);
  });
  EXPECT_EQ(sampleBytes(report), sampleDataFile("release-notes.txt"));
  // The job's own photo.
  const auto photo = delivered<Data>([&](auto completion) {
    OMReportAPIService::downloadMedia(page.records[0].recordValue("Site_Photo"), completion);
  });
  EXPECT_EQ(sampleBytes(photo), sampleDataFile("harbor-banner.png"));
}

}  // namespace
}  // namespace omcore::tools
