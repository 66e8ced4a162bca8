/*
 * Runs whole replies through ReportParser::parse and checks the resulting report or the exact
 * error. The helpers build one small valid reply and a parser for it; each test then changes the
 * keys or parser inputs it is about, so a failure points at that change. Most tests are tables
 * with a trace per row. Query state and grouped results are compared as text produced by the
 * shared description helpers, so those expectations also depend on the helpers' format.
 */
#include "omcore/report/model/ReportParser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/ReportDescription.h"

namespace omcore {
namespace {

using ReportParserTestJSON = nlohmann::ordered_json;

// Only the type varies between tests, since that is what selects the report kind; the remaining
// values are fixed.
std::shared_ptr<const ComponentProtocol> reportParserTestComponent(ComponentType type) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "Orders", type, std::nullopt, std::nullopt,
                                            false, std::nullopt);
}

// Later tests rely on these values: the total of 240 is the fallback record count, the
// notification flag is expected in the base report, and sorting by "Amount" is the query state
// read when the default layout is used.
ReportParserTestJSON reportParserTestMeta() {
  return ReportParserTestJSON::parse(R"({
    "linkname": "Orders", "displayname": "Orders", "totalrecords": 240, "customrecordsummary": false,
    "permissions": {"add": true}, "enable_notification": true, "groupcountdisplay": true,
    "columns": [
      {"labelname": "A", "displayname": "A", "type": "TEXT"},
      {"labelname": "B", "displayname": "B", "type": "TEXT"},
      {"labelname": "Amount", "displayname": "Amount", "type": "NUMBER"}
    ],
    "sorting": {"Amount": true}
  })");
}

ReportParserTestJSON reportParserTestRecords(int count) {
  auto records = ReportParserTestJSON::array();
  // Ids are texts counting from "1". "Amount" is a column in the metadata but is left out of the
  // records.
  for (int i = 0; i < count; ++i) records.push_back({{"ID", std::to_string(i + 1)}, {"A", "a"}, {"B", "b"}});
  return records;
}

// Has neither "layouts", "submeta" nor "code", so by default it yields the default layout, the
// metadata's count and an ungrouped page.
ReportParserTestJSON reportParserTestReply(int records = 2) {
  return {{"meta", reportParserTestMeta()}, {"data", reportParserTestRecords(records)}};
}

// Sets only the reply and the component. Limit, query inputs and the prefetched report stay empty
// until a test fills them in.
ReportParser reportParserTestParser(const ReportParserTestJSON& reply, ComponentType type = ComponentType::report) {
  ReportParser parser;
  parser.reportDictionary = JSONDictionary(reply);
  parser.component = reportParserTestComponent(type);
  return parser;
}

// Empty when parsing succeeds, which lets a table use an empty optional to mean that no error is
// expected.
std::optional<Error> reportParserTestError(const ReportParser& parser) {
  return omcore::testing::thrownError([&] { (void)parser.parse(); });
}

// Well-formed markup with both views, enough for the parser to take the reply's own layout and
// skip the query state in "meta".
constexpr const char* kReportParserTestLayout =
    R"(<layout><quickview><datablocks><block layouttype="0" identifier="q"/></datablocks></quickview><detailview/></layout>)";

// Types that need extra keys in the reply, such as calendar, map and kanban, are covered in
// KindSpecificFailures.
TEST(ReportParserTest, TheComponentTypeChoosesTheKind) {
  struct Case {
    ComponentType type;
    std::optional<Report::Case> kind;
  };
  // Four types share the list kind. Those with no kind must be rejected before the reply is read.
  const Case cases[] = {
      {ComponentType::report, Report::Case::list},     {ComponentType::summary, Report::Case::list},
      {ComponentType::grid, Report::Case::list},       {ComponentType::spreadSheet, Report::Case::list},
      {ComponentType::pivotTable, std::nullopt},       {ComponentType::pivotChart, std::nullopt},
      {ComponentType::form, std::nullopt},             {ComponentType::page, std::nullopt},
      {ComponentType::htmlPage, std::nullopt},         {ComponentType::approvalPending, std::nullopt},
      {ComponentType::approvalCompleted, std::nullopt}, {ComponentType::genericReport, std::nullopt},
      {ComponentType::unknown, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.type));
    if (c.kind) {
      EXPECT_EQ(reportParserTestParser(reportParserTestReply(), c.type).parse().kind(), *c.kind);
    } else {
      // Nothing is read: an empty reply fails for the type, not for a missing key.
      EXPECT_EQ(reportParserTestError(reportParserTestParser(ReportParserTestJSON::object(), c.type)),
                Error(MintaraError::ReportError::invalidReportType()));
    }
  }
}

// Covers when a list report announces another page: the limit must be at least 2 and the page must
// hold at least that many records.
TEST(ReportParserTest, PagingTable) {
  struct Case {
    std::optional<std::int64_t> limit;
    int records;
    bool more;
  };
  // With a limit of 50, 49 records mean the last page, while 50 or 51 mean there may be more.
  // Limits of 1, 0 and -1, or none at all, never announce more, however many records arrive; 2 is
  // the smallest limit that can.
  const Case cases[] = {
      {50, 50, true},  {50, 49, false},          {50, 51, true},           {1, 1, false},  {1, 5, false},
      {std::nullopt, 50, false}, {std::nullopt, 0, false}, {0, 0, false}, {0, 3, false}, {-1, 3, false},
      {2, 2, true},
  };
  for (const auto& c : cases) {
    // -99 marks a missing limit in the trace, since -1 is itself one of the cases.
    SCOPED_TRACE(std::to_string(c.limit.value_or(-99)) + "/" + std::to_string(c.records));
    auto parser = reportParserTestParser(reportParserTestReply(c.records));
    parser.limit = c.limit;
    const auto report = parser.parse();
    EXPECT_EQ(report.baseReport().shouldLoadMore, c.more);
    // The limit affects only the flag; records beyond it are kept, as in the case of 51 records
    // for a limit of 50.
    EXPECT_EQ(report.getIf<Report::Case::list>()->records.size(), static_cast<std::size_t>(c.records));
  }
}

TEST(ReportParserTest, CountsCursorAndNotifications) {
  struct Case {
    ReportParserTestJSON extra;
    std::optional<std::int64_t> count;
    bool grouped;
    std::optional<std::string> cursor;
  };
  // The count comes from "submeta" whenever that is an object, so an empty object or the
  // unreadable "many" gives no count, while "12" is read as 12. A "submeta" of another kind is
  // treated as absent and the total of 240 is used. A cursor that is a number is not converted to
  // text.
  const Case cases[] = {
      {ReportParserTestJSON::object(), 240, false, std::nullopt},
      {{{"submeta", ReportParserTestJSON::object()}}, std::nullopt, false, std::nullopt},
      {{{"submeta", {{"recordcount", "12"}}}, {"record_cursor", "next-1"}}, 12, false, "next-1"},
      {{{"submeta", {{"recordcount", "many"}, {"isGrouped", false}}}, {"record_cursor", 5}}, std::nullopt, false, std::nullopt},
      {{{"submeta", "not an object"}}, 240, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra.dump());
    auto reply = reportParserTestReply();
    // Adds or replaces top-level keys only, so the base reply's "meta" and "data" stay in place.
    reply.update(c.extra);
    const auto report = reportParserTestParser(reply).parse();
    EXPECT_EQ(report.totalRecords(), c.count);
    EXPECT_EQ(report.submeta().isGrouped, c.grouped);
    EXPECT_EQ(report.baseReport().recordCursor, c.cursor);
    EXPECT_TRUE(report.baseReport().isNotificationEnabled);
    // The metadata keeps its own total even where "submeta" overrides the report's count.
    EXPECT_EQ(report.meta().totalRecords, 240);
  }
  auto list = reportParserTestReply();
  // A list reply without "data" is valid and empty.
  list.erase("data");
  const auto withoutData = reportParserTestParser(list).parse();
  EXPECT_TRUE(withoutData.getIf<Report::Case::list>()->records.empty());
  EXPECT_TRUE(withoutData.getIf<Report::Case::list>()->groups.empty());
  // "data" is still missing at this point, yet the error names "meta", the one key of the two that
  // a list reply must have.
  list.erase("meta");
  EXPECT_EQ(reportParserTestError(reportParserTestParser(list)), Error(ParsingError::valueNotFound("meta")));
}

// Each possible source of the query is given different content, so the described result shows
// which one was used: "meta" sorts by "Amount", the request sorts by "B" and the URL searches "A".
TEST(ReportParserTest, WhereTheQueryComesFrom) {
  ReportQueryItems requested;
  requested.sortedColumns = std::vector<SortableColumn>{
      SortableColumn("B", "B", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::descending)};
  requested.selectedCustomFilter = CustomFilter("cf-1", "Mine");
  // Holding just a custom filter is enough for the query not to be empty, so it keeps the URL's
  // query string from being read.
  ReportQueryItems onlyCustomFilter;
  onlyCustomFilter.selectedCustomFilter = CustomFilter("cf-2", "Theirs");

  // Stops right after "custom=" because the filter is the one part that varies while the rest
  // comes from "meta"; each case appends its own ending.
  const std::string fromMeta = "query: searched=- filters=- grouped=- sorted=[Amount:ascending;] custom=";
  struct Case {
    const char* name;
    bool withLayout;
    std::optional<ReportQueryItems> requested;
    std::optional<std::string> queryString;
    std::string expected;
  };
  // With the default layout the sort order from "meta" beats both the request and the URL, yet the
  // filter is still the request's. With an own layout the request comes first, then the URL. An
  // empty request gives way to the URL, and a URL naming the unknown field "Z" leaves no query at
  // all.
  const Case cases[] = {
      {"default layout: the meta's query, the request's custom filter", false, requested, "A=x",
       fromMeta + "cf-1 url=false\n"},
      {"default layout, no request: no custom filter", false, std::nullopt, std::nullopt, fromMeta + "- url=false\n"},
      {"own layout: the request's query", true, requested, "A=x",
       "query: searched=- filters=- grouped=- sorted=[B:descending;] custom=cf-1 url=false\n"},
      {"own layout, empty request: the query string", true, ReportQueryItems{}, "A=x",
       "query: searched=[A equal[x];] filters=- grouped=- sorted=- custom=- url=true\n"},
      {"own layout, request with only a custom filter counts as a query", true, onlyCustomFilter, "A=x",
       "query: searched=- filters=- grouped=- sorted=- custom=cf-2 url=false\n"},
      {"own layout, nothing", true, std::nullopt, std::nullopt, "query: none\n"},
      {"own layout, unusable query string", true, std::nullopt, "Z=1", "query: none\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = reportParserTestReply();
    if (c.withLayout) reply["layouts"] = kReportParserTestLayout;
    auto parser = reportParserTestParser(reply);
    parser.reportQueryItems = c.requested;
    parser.queryString = c.queryString;
    const auto report = parser.parse();
    // Guards the setup as well: the expected query depends on which layout branch was taken.
    EXPECT_EQ(report.baseReport().layout.isDefaultLayout, !c.withLayout);
    EXPECT_EQ(omcore::testing::describeQueryItems(report.queryItems()), c.expected);
  }
  auto reply = reportParserTestReply();
  // Truncated markup cannot be parsed and falls back to the default layout. The well-formed markup
  // below lacks "quickview" and is an error instead.
  reply["layouts"] = "<layout><quickview>";
  EXPECT_TRUE(reportParserTestParser(reply).parse().baseReport().layout.isDefaultLayout);
  reply["layouts"] = "<layout><detailview/></layout>";
  EXPECT_EQ(reportParserTestError(reportParserTestParser(reply)), Error(ParsingError::valueNotFound("quickview")));
}

TEST(ReportParserTest, APrefetchedBaseReportIsReusedWithoutMeta) {
  auto first = reportParserTestReply();
  // The own layout makes the first parse take its query from the request. With the default layout
  // the sort order in "meta" would be stored instead of the grouping set below.
  first["layouts"] = kReportParserTestLayout;
  auto firstParser = reportParserTestParser(first);
  ReportQueryItems earlier;
  earlier.groupedColumns = std::vector<SortableColumn>{
      SortableColumn("A", "A", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::ascending)};
  earlier.selectedCustomFilter = CustomFilter("old", "Old");
  firstParser.reportQueryItems = earlier;
  const BaseReport prefetched = firstParser.parse().baseReport();

  // Carries neither "meta" nor "layouts", so parsing it succeeds only if both are taken from the
  // prefetched report.
  ReportParserTestJSON page = {{"data", reportParserTestRecords(3)}, {"submeta", {{"recordcount", 3}}}};
  struct Case {
    std::optional<ReportQueryItems> requested;
    std::string custom;
  };
  ReportQueryItems withFilter;
  withFilter.selectedCustomFilter = CustomFilter("new", "New");
  // The earlier filter "old" must appear in neither result: a new request filter replaces it, and
  // a request without one clears it. The grouping by "A" survives in both cases.
  const Case cases[] = {{withFilter, "new"}, {std::nullopt, "-"}};
  for (const auto& c : cases) {
    auto parser = reportParserTestParser(page);
    parser.prefetchedBaseReport = prefetched;
    parser.reportQueryItems = c.requested;
    const auto report = parser.parse();
    EXPECT_EQ(report.meta().linkName, "Orders");
    EXPECT_FALSE(report.baseReport().layout.isDefaultLayout);
    EXPECT_EQ(report.baseReport().layout, prefetched.layout);
    // The count is taken from the new page's "submeta", not from the prefetched report.
    EXPECT_EQ(report.totalRecords(), 3);
    EXPECT_EQ(report.getIf<Report::Case::list>()->records.size(), 3u);
    EXPECT_EQ(omcore::testing::describeQueryItems(report.queryItems()),
              "query: searched=- filters=- grouped=[A:ascending;] sorted=- custom=" + c.custom + " url=false\n");
  }
}

// Each case sends a single group, so the described text shows its title, grouping fields, records
// and summaries without any merging.
TEST(ReportParserTest, GroupsTitlesAndSummaries) {
  struct Case {
    const char* name;
    ReportParserTestJSON group;
    bool summariesEnabled;
    std::string expected;
  };
  // Shared by cases with summaries on and off, to show that the data alone does not bring
  // summaries into the result.
  const ReportParserTestJSON summary = ReportParserTestJSON::parse(R"([{"column_name": "Amount", "sum": 9}])");
  // The title uses the first record only, so "a" and "b" make "a → b" and the second record's "x"
  // and "y" are ignored. An unknown field or empty object is skipped, but a known field with no
  // text stays in the field list. Without records there are neither fields nor a title. A summary
  // that cannot be read shows as "-", while an empty list of summaries shows as "{}".
  const Case cases[] = {
      {"two fields",
       {{"titleordered", ReportParserTestJSON::parse(R"([{"A": 1}, {"B": 2}])")},
        {"records", ReportParserTestJSON::parse(R"([{"ID": "1", "A": "a", "B": "b"}, {"ID": "2", "A": "x", "B": "y"}])")},
        {"aggregate_data", summary}},
       true, "  \"a \xE2\x86\x92 b\" fields=[A;B;] showCount=true records=[1;2;] summaries={Amount: avg=- min=- max=- sum=9;}\n"},
      {"empty second text",
       {{"titleordered", ReportParserTestJSON::parse(R"([{"A": 1}, {"B": 2}, {"Ghost": 3}, {}])")},
        {"records", ReportParserTestJSON::parse(R"([{"ID": "1", "A": "a", "B": ""}])")},
        {"aggregate_data", summary}},
       false, "  \"a\" fields=[A;B;] showCount=true records=[1;] summaries=-\n"},
      {"empty first text",
       {{"titleordered", ReportParserTestJSON::parse(R"([{"A": 1}, {"B": 2}])")},
        {"records", ReportParserTestJSON::parse(R"([{"ID": "1", "B": "b"}])")}},
       true, "  \"b\" fields=[A;B;] showCount=true records=[1;] summaries=-\n"},
      {"no records",
       {{"titleordered", ReportParserTestJSON::parse(R"([{"A": 1}])")}, {"records", ReportParserTestJSON::array()},
        {"aggregate_data", ReportParserTestJSON::array()}},
       true, "  \"\" fields=[] showCount=true records=[] summaries={}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = reportParserTestReply();
    reply["meta"]["isAggregateSummaryEnabled"] = c.summariesEnabled;
    // Without this flag the item would be read as a plain record and not as a group.
    reply["submeta"] = {{"isGrouped", true}};
    reply["data"] = ReportParserTestJSON::array({c.group});
    const auto text = omcore::testing::describeReport(reportParserTestParser(reply).parse());
    // The 8 is the length of the marker "groups:" with its line break, so the comparison covers
    // everything after it to the end of the description.
    EXPECT_EQ(text.substr(text.find("groups:\n") + 8), c.expected);
  }

  struct FailureCase {
    ReportParserTestJSON group;
    Error expected;
  };
  // Both lists are required, though either may be empty. A single wrong element in "titleordered"
  // fails the whole group, even next to a good one, and the error names the list and not the
  // element. A record without an "ID" fails the parse as well.
  const FailureCase failures[] = {
      {{{"records", ReportParserTestJSON::array()}}, ParsingError::valueNotFound("titleordered")},
      {{{"titleordered", ReportParserTestJSON::array()}}, ParsingError::valueNotFound("records")},
      // "titleordered" is a list of objects: another element is no title.
      {{{"titleordered", ReportParserTestJSON::parse(R"([{"A": 1}, 4])")}, {"records", ReportParserTestJSON::array()}},
       ParsingError::valueNotFound("titleordered")},
      {{{"titleordered", ReportParserTestJSON::parse(R"(["A"])")}, {"records", ReportParserTestJSON::array()}},
       ParsingError::valueNotFound("titleordered")},
      {{{"titleordered", ReportParserTestJSON::object()}, {"records", ReportParserTestJSON::array()}},
       ParsingError::valueNotFound("titleordered")},
      {{{"titleordered", ReportParserTestJSON::array()}, {"records", ReportParserTestJSON::parse(R"([{"A": "no id"}])")}},
       ParsingError::valueNotFound("ID")},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.group.dump());
    auto reply = reportParserTestReply();
    reply["submeta"] = {{"isGrouped", true}};
    reply["data"] = ReportParserTestJSON::array({c.group});
    EXPECT_EQ(reportParserTestError(reportParserTestParser(reply)), c.expected);
  }
}

// Starts from a reply that works for each kind and breaks one thing at a time. The unbroken
// replies are in the table too, which shows that a failing row fails because of its change.
TEST(ReportParserTest, KindSpecificFailures) {
  auto calendar = [] {
    auto reply = reportParserTestReply();
    // The calendar cases need a start time on every item in addition to the configuration below.
    for (auto& item : reply["data"]) item["start-time"] = "2026/05/04 09:00:00";
    reply["calendar_configuration"] = {{"title", "A"}, {"start_date", "B"}, {"calWeekStartsOn", 0}, {"defaultViewType", "day"}};
    return reply;
  };
  auto kanban = [] {
    auto reply = reportParserTestReply();
    // Names a column the metadata declares; the single category below has the key "b", the value
    // the test records hold in that column.
    reply["meta"]["kanbanGroupField"] = "B";
    reply["kanbanCategories"] = ReportParserTestJSON::parse(R"([{"key": "b", "title": "B", "valType": 1}])");
    reply["kanbanData"] = ReportParserTestJSON::array();
    return reply;
  };
  // Takes the reply by value, so the caller's copy is left as it was.
  auto without = [](ReportParserTestJSON reply, const char* key) {
    reply.erase(key);
    return reply;
  };
  auto with = [](ReportParserTestJSON reply, const ReportParserTestJSON& changes) {
    reply.update(changes);
    return reply;
  };
  struct Case {
    const char* name;
    ComponentType type;
    ReportParserTestJSON reply;
    std::optional<Error> expected;
  };
  // Removes a key inside "meta", which the helper above cannot reach because it erases at the top
  // level.
  auto kanbanMetaWithout = [&](const char* key) {
    auto reply = kanban();
    reply["meta"].erase(key);
    return reply;
  };
  // The map rows show that the code is checked before anything else: a reply with a missing or
  // textual code fails naming "meta" although it has one. Missing kanban lists raise a different
  // error type from missing fields, and an entry for an unknown category is reported under that
  // category's key, here "zz".
  const Case cases[] = {
      {"calendar", ComponentType::calendar, calendar(), std::nullopt},
      {"timeline", ComponentType::timeLine, calendar(), std::nullopt},
      {"calendar without data", ComponentType::calendar, without(calendar(), "data"), ParsingError::valueNotFound("data")},
      {"calendar with data of another kind", ComponentType::calendar, with(calendar(), {{"data", "none"}}),
       ParsingError::valueNotFound("data")},
      {"calendar without configuration", ComponentType::calendar, without(calendar(), "calendar_configuration"),
       ParsingError::valueNotFound("calendar_configuration")},
      {"map with code 3000", ComponentType::map, with(reportParserTestReply(), {{"code", 3000}}), std::nullopt},
      {"map with code 3000.0", ComponentType::map, with(reportParserTestReply(), {{"code", 3000.0}}), std::nullopt},
      {"map with code 3000 and no data", ComponentType::map, with(without(reportParserTestReply(), "data"), {{"code", 3000}}),
       ParsingError::valueNotFound("data")},
      {"map with the code as text", ComponentType::map, with(reportParserTestReply(), {{"code", "3000"}}),
       ParsingError::valueNotFound("meta")},
      {"map without code", ComponentType::map, reportParserTestReply(), ParsingError::valueNotFound("meta")},
      {"kanban", ComponentType::kanban, kanban(), std::nullopt},
      {"kanban without group field", ComponentType::kanban, kanbanMetaWithout("kanbanGroupField"),
       ParsingError::valueNotFound("kanbanGroupField")},
      {"kanban without categories", ComponentType::kanban, without(kanban(), "kanbanCategories"),
       ParserGeneralError::importantKeyNotFound("kanbanCategories")},
      {"kanban without data", ComponentType::kanban, without(kanban(), "kanbanData"),
       ParserGeneralError::importantKeyNotFound("kanbanData")},
      {"kanban category without valType", ComponentType::kanban,
       with(kanban(), {{"kanbanCategories", ReportParserTestJSON::parse(R"([{"key": "b", "title": "B"}])")}}),
       ParsingError::valueNotFound("valType")},
      {"kanban entry for an unknown category", ComponentType::kanban,
       with(kanban(), {{"kanbanData", ReportParserTestJSON::parse(R"([{"key": "zz", "records": []}])")}}),
       ParsingError::valueNotFound("zz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are optionals, so a row without an expected error passes only when parsing throws
    // nothing.
    EXPECT_EQ(reportParserTestError(reportParserTestParser(c.reply, c.type)), c.expected);
  }
}

}  // namespace
}  // namespace omcore
