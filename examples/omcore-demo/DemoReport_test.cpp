/*
 * Checks how reports and single records are written out, as text lines and as JSON. The page tests
 * parse a stored server reply with the library's own parser, then give the same report and page
 * description to `reportPageLines` and `reportPageJSON`, so both outputs are held against one
 * source. The record tests skip the parser and build their columns and values by hand. Text is
 * mostly matched by fragments that may span several lines, so indentation and line order count.
 */
#include "examples/omcore-demo/DemoReport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "omcore/app/ReportInfo.h"
#include "omcore/report/model/ReportParser.h"
#include "testing/FixedDateSettings.h"
#include "testing/ReportReplyFixtures.h"

namespace omcore::demo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// A reply of the report fixtures read as the library reads it, for a report of `type`.
Report demoFixtureReport(std::string_view reply, ComponentType type, const std::string& linkName) {
  // The parser is filled in field by field, and `parse` comes last because it works from what was
  // set before it.
  ReportParser parser;
  // `ordered_json` keeps the keys in the order of the reply, where the default nlohmann type would
  // sort them. A malformed fixture throws here and fails the test.
  parser.reportDictionary = JSONDictionary(nlohmann::ordered_json::parse(reply));
  // The type given here has to suit the reply, so the calendar, map and kanban tests pass their
  // own.
  parser.component = std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", linkName, type, std::nullopt,
                                                        std::nullopt, false, std::nullopt);
  parser.limit = 50;
  return parser.parse();
}

// Ends each line with a newline, the last one included, so an expectation that closes with "\n"
// also proves that nothing follows on that line. No lines give an empty text.
std::string demoJoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// GoogleTest builds a new fixture object for each test, so the fixed zone, locale and date are set
// up before a test body parses or prints anything.
class DemoReportPages : public ::testing::Test {
 protected:
  // Calendar days are filed and printed in the device's zone.
  omcore::testing::FixedDateSettings dates{"Europe/Berlin", "en_US", omcore::testing::FixedDateSettings::utc(2026, 5, 1)};
};

TEST_F(DemoReportPages, AListPageShowsItsColumnsRecordsAndPagingState) {
  const Report report = demoFixtureReport(omcore::testing::kListReportReply, ComponentType::report, "All_Orders");
  DemoReportPage page;
  page.page = 2;
  // The printed range is counted from this value: three records starting at 21 give "records 21 to
  // 23".
  page.from = 21;
  const std::string text = demoJoinedLines(reportPageLines(report, page));
  EXPECT_THAT(text, HasSubstr("Report All Orders [All_Orders]: list (report)\n"));
  EXPECT_THAT(text, HasSubstr("Columns\n  Order No [Order_No] singleline\n  Customer [Customer] singleline\n"
                              "  Amount [Amount] number\n"));
  EXPECT_THAT(text, HasSubstr("Records (page 2)\n  3001  Order No: SO-1 | Customer: Ada | Amount: 1250 | Status: Open\n"));
  // An empty value is left out of the line.
  EXPECT_THAT(text, HasSubstr("  3003  Order No: SO-3 | Customer: Edsger | Status: Open\n"));
  // The total is the server's own figure and is not reconciled with the range, hence 3 beside a
  // last record of 23. The cursor is printed even when no further page is left.
  EXPECT_THAT(text, HasSubstr("Paging: page 2, records 21 to 23 of 3 counted by the server; no further page "
                              "(cursor cursor-2)\n"));

  const JSON json = reportPageJSON(report, page);
  EXPECT_EQ(json["report"]["kind"], "list");
  EXPECT_EQ(json["records"].size(), 3u);
  EXPECT_EQ(json["records"][1]["id"], "3002");
  EXPECT_EQ(json["records"][1]["values"]["Customer"]["text"], "Grace");
  EXPECT_EQ(json["records"][1]["values"]["Customer"]["kind"], "text");
  EXPECT_EQ(json["paging"]["from"], 21);
  EXPECT_EQ(json["paging"]["totalRecords"], 3);
  EXPECT_EQ(json["paging"]["shouldLoadMore"], false);
  EXPECT_EQ(json["paging"]["recordCursor"], "cursor-2");
  // An ungrouped list leaves the key out altogether instead of writing an empty array.
  EXPECT_FALSE(json.contains("groups"));
}

TEST_F(DemoReportPages, AGroupedPageShowsEachGroupWithItsRecordsAndSummaries) {
  const Report report =
      demoFixtureReport(omcore::testing::kGroupedListReportReply, ComponentType::report, "Orders_By_Region");
  // A default `DemoReportPage` stands for the first page, as the heading "page 1" below shows.
  const std::string text = demoJoinedLines(reportPageLines(report, DemoReportPage{}));
  // A grouped reply is still the list case of the report, with `groups` filled. The reference
  // points into `report`, which has to stay alive while it is used.
  const auto& groups = report.getIf<Report::Case::list>()->groups;
  // ASSERT ends the test here, so `groups[0]` below is not read from an empty vector.
  ASSERT_FALSE(groups.empty());
  // The heading is built from `identifier()`, so this pins the layout around the group's name and
  // not the name itself.
  EXPECT_THAT(text, HasSubstr("Groups (page 1)\n  " + groups[0].identifier() + " (3 records)\n"
                              "    11  Order No: SO-11 | Region: North | Status: Open | Amount: 100\n"));
  EXPECT_THAT(text, HasSubstr("    summary of Amount: average 200, minimum 100, maximum 300, sum 400\n"));
  // A summary lists only the figures it has: here the sum stands alone, with no blank average,
  // minimum or maximum before it.
  EXPECT_THAT(text, HasSubstr("    summary of Amount: sum 50\n"));

  const JSON json = reportPageJSON(report, DemoReportPage{});
  ASSERT_TRUE(json.contains("groups"));
  // Grouped and flat output exclude each other: records appear inside their groups, not a second
  // time at the top level.
  EXPECT_FALSE(json.contains("records"));
  EXPECT_EQ(json["groups"][0]["summaries"][0]["columnName"], "Amount");
  // Summary figures are strings in the JSON, so comparing with the number 200 would fail.
  EXPECT_EQ(json["groups"][0]["summaries"][0]["average"], "200");
  EXPECT_EQ(json["groups"][0]["summaries"][0]["maximum"], "300");
}

TEST_F(DemoReportPages, ACalendarPageShowsItsDaysWithTheirEvents) {
  const Report report = demoFixtureReport(omcore::testing::kCalendarReportReply, ComponentType::calendar, "Site_Visits");
  DemoReportPage page;
  page.month = 5;
  page.year = 2026;
  const std::string text = demoJoinedLines(reportPageLines(report, page));
  // The three-day event is listed under each of its days; a title is shown as the server wrote it.
  EXPECT_THAT(text, HasSubstr("Days of 2026-05\n  2026-04-30:\n"
                              "    2026-04-30 22:00 to 2026-05-02 01:00  <b>Audit</b> [501]\n"));
  // The event lasts 27 hours but touches three dates, and its full start and end are repeated
  // under each. That is also why April 30 is listed on the page for May.
  EXPECT_THAT(text, HasSubstr("  2026-05-02:\n    2026-04-30 22:00 to 2026-05-02 01:00  <b>Audit</b> [501]\n"));
  // An event without a usable end is drawn as 30 minutes, 09:00 to 09:30, and the line says so, so
  // that the end is not taken for the server's.
  EXPECT_THAT(text, HasSubstr("2026-05-01 09:00 to 2026-05-01 09:30 (no usable end: 30 minutes)  Call [502]"));
  EXPECT_THAT(text, HasSubstr("Paging: page 1 is the month 2026-05, 3 records counted by the server"));

  const JSON json = reportPageJSON(report, page);
  // The three days are April 30, May 1 and May 2, so index 1 below is the middle one. A wrong
  // count ends the test before that index is read.
  ASSERT_EQ(json["days"].size(), 3u);
  EXPECT_EQ(json["days"][1]["day"], "2026-05-01");
  EXPECT_EQ(json["days"][1]["events"].size(), 3u);
  EXPECT_EQ(json["paging"]["month"], 5);
}

TEST_F(DemoReportPages, AGroupedCalendarShowsItsGroupsDays) {
  const Report report =
      demoFixtureReport(omcore::testing::kGroupedCalendarReportReply, ComponentType::calendar, "Room_Bookings");
  DemoReportPage page;
  page.month = 5;
  page.year = 2026;
  const std::string text = demoJoinedLines(reportPageLines(report, page));
  EXPECT_THAT(text, HasSubstr("Groups of 2026-05\n"));
  // Inside a group, days and events sit two spaces deeper than in the ungrouped calendar.
  EXPECT_THAT(text, HasSubstr("    2026-05-05:\n      2026-05-05 00:00 to 2026-05-05 23:59  Planning [71]\n"));
  const JSON json = reportPageJSON(report, page);
  EXPECT_EQ(json["calendarGroups"].size(), 2u);
  // As with lists, a grouped calendar writes its days only inside the groups.
  EXPECT_FALSE(json.contains("days"));
}

TEST_F(DemoReportPages, AMapPageShowsItsPositionsAndWhereItWasFetched) {
  const Report report = demoFixtureReport(omcore::testing::kMapReportReply, ComponentType::map, "Store_Map");
  DemoReportPage page;
  // The position is held as strings, and its last member is the explanation that the paging line
  // prints in brackets.
  page.around = DemoMapPosition{"48.137", "11.575", "25", "2", "the position the server asks for"};
  const std::string text = demoJoinedLines(reportPageLines(report, page));
  // Records at the same coordinates gather under one heading, so 81 and 83 share a position that
  // is written once.
  EXPECT_THAT(text, HasSubstr("Positions\n  12.5, 77.25 (2 records)\n    81  Store: Harbour\n    83  Store: Market\n"));
  // -0.0 and 0.0 are one position, written as 0.
  EXPECT_THAT(text, HasSubstr("  0, 5 (2 records)\n"));
  EXPECT_THAT(text, Not(HasSubstr("Online")));
  EXPECT_THAT(text, HasSubstr("Paging: one page, around 48.137, 11.575 within 25 km (the position the server asks "
                              "for); 4 records counted by the server"));
  const JSON json = reportPageJSON(report, page);
  // Two positions of two records each account for the 4 records in the paging line.
  ASSERT_EQ(json["positions"].size(), 2u);
  // A position's latitude is a JSON number, while the units under `around` below stay the string
  // that was passed in.
  EXPECT_EQ(json["positions"][0]["latitude"], 12.5);
  EXPECT_EQ(json["paging"]["around"]["units"], "2");
}

TEST_F(DemoReportPages, AKanbanPageShowsEachCategoryOnceWithItsCards) {
  const Report report = demoFixtureReport(omcore::testing::kKanbanReportReply, ComponentType::kanban, "Task_Board");
  const std::string text = demoJoinedLines(reportPageLines(report, DemoReportPage{}));
  EXPECT_THAT(text, HasSubstr("Categories (by Stage)\n  To do [todo]: 20 cards of 25\n    901  Task: T1 | Stage: todo\n"));
  EXPECT_THAT(text, HasSubstr("  Finished [done]: 1 card of 1\n    930  Task: T30 | Stage: done\n"));
  // The key done is already headed "Finished", so a second heading for the same key would mean the
  // category was listed twice.
  EXPECT_THAT(text, Not(HasSubstr("Done [done]")));
  EXPECT_THAT(text, HasSubstr("Paging: page 1 (cards from 1, 20 a category); further cards in todo\n"));
  const JSON json = reportPageJSON(report, DemoReportPage{});
  ASSERT_EQ(json["categories"].size(), 2u);
  // `lastReached` follows from the counts: false for 20 of 25 cards, true for 1 of 1.
  EXPECT_EQ(json["categories"][0]["lastReached"], false);
  EXPECT_EQ(json["categories"][1]["lastReached"], true);
  EXPECT_EQ(json["categories"][0]["records"].size(), 20u);
}

TEST(DemoReportRecords, AFileValueShowsItsFileNameAndAHiddenColumnOnlyInTheJSON) {
  Column photo("Site_Photo", "Site Photo", ColumnType::image, ColumnProperty(), true, true, ColumnAccessType::report);
  Column customer("Customer", "Customer", ColumnType::singleline, ColumnProperty(), true, true, ColumnAccessType::report);
  Column link("Job", "Job", ColumnType::singleline, ColumnProperty(), false, false, ColumnAccessType::report);
  // Hiding the column affects only the text line; its value is still expected in the JSON below.
  link.setHidden(true);
  // The hidden value comes first on purpose for the check: the line must then open with Customer,
  // with no stray separator left in front.
  Record record({RecordValue(link, RecordValueKind::text("4100001")),
                 RecordValue(customer, RecordValueKind::text("Harbor Foods")),
                 RecordValue(photo, RecordValueKind::file({std::nullopt,
                                                           "https://127.0.0.1/api/v2/n/f/report/All_Jobs/41/"
                                                           "Site_Photo/downloadfile?filepath=/41/harbor-banner.png",
                                                           std::nullopt}))});
  record.recordID = "41";
  // The name shown for a file is the last part of the path in its `filepath` query, not the end of
  // the address before the question mark.
  EXPECT_EQ(recordText(record), "41  Customer: Harbor Foods | Site Photo: harbor-banner.png (file)");
  const JSON json = recordJSON(record);
  EXPECT_EQ(json["files"]["Site_Photo"], "harbor-banner.png");
  EXPECT_EQ(json["values"]["Job"]["text"], "4100001");
  // The value's own text stays the full link; the short name is found only under `files`.
  EXPECT_THAT(json["values"]["Site_Photo"]["text"].get<std::string>(), HasSubstr("downloadfile?filepath="));
}

// Returns the keys as a set, so a comparison ignores their order but fails on a missing key as
// well as on an added one.
std::set<std::string> demoKeysOf(const JSON& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Each kind of value shows every member beside its display text, so nothing a host could read is
// hidden behind the text: a table of one value per kind.
TEST(DemoReportRecords, JSONShowsEachValuesKindAndEveryMemberBesideItsText) {
  // One column serves all the cases, since only the kind of value is under test.
  const Column column("C", "C", ColumnType::singleline, ColumnProperty(), true, true, ColumnAccessType::report);
  const Column part("C.first", "First", ColumnType::singleline, ColumnProperty(), true, true, ColumnAccessType::report);
  FileDownloadAPIServiceProperties properties;
  properties.component = std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders",
                                                            ComponentType::report, std::nullopt, std::nullopt, false,
                                                            std::nullopt);
  properties.recordID = "41";
  properties.fieldLinkName = "Photo";
  properties.downloadType = FileDownloadAPIServiceProperties::DownloadType::image;
  // `keys` is the exact set of members expected, while `members` names just those whose values are
  // compared too.
  struct Case {
    const char* name;
    RecordValueKind kind;
    std::string text;
    std::set<std::string> keys;
    // nlohmann turns a braced list of pairs that each begin with a string into an object, which
    // lets the loop below walk it by key.
    JSON members;  // a few members and their values
  };
  // The checks after the loop pick the file case as `cases[1]` and the name case as `cases[2]`, so
  // new rows belong after these.
  const Case cases[] = {
      {"text", RecordValueKind::text("Open"), "Open", {"text", "kind", "value"}, {{"kind", "text"}, {"value", "Open"}}},
      {"file", RecordValueKind::file({"2.00 KB", "https://h/api/x/downloadfile?filepath=/41/plan.pdf", properties}),
       "https://h/api/x/downloadfile?filepath=/41/plan.pdf",
       {"text", "kind", "size", "valueUrl", "fileName", "fileType", "apiServiceProperties"},
       {{"size", "2.00 KB"}, {"fileName", "plan.pdf"}, {"fileType", "pdf"}}},
      {"name", RecordValueKind::name({"Ada Lovelace", {RecordValue(part, RecordValueKind::text("Ada"))}}), "Ada Lovelace",
       {"text", "kind", "value", "subValues"}, {{"kind", "name"}}},
      {"address", RecordValueKind::address({"1 Quay", std::string("59.3"), std::string("18.1"), {}}), "1 Quay",
       {"text", "kind", "value", "latitude", "longitude", "subValues"}, {{"latitude", "59.3"}, {"longitude", "18.1"}}},
      {"phone", RecordValueKind::phoneNumber({std::string("se"), std::string("tel:+468123"), "+46 8 123"}), "+46 8 123",
       {"text", "kind", "value", "flag", "link"}, {{"link", "tel:+468123"}}},
      {"link", RecordValueKind::link({"Docs", "https://docs.example", std::string("The docs")}), "Docs",
       {"text", "kind", "value", "link", "title"}, {{"title", "The docs"}}},
      {"linked records", RecordValueKind::linkedRecords({{"Job 1", std::string("41"), std::nullopt}}, std::string("; ")),
       "Job 1", {"text", "kind", "records", "delimiter"}, {{"delimiter", "; "}}},
      {"choices", RecordValueKind::choices({{"open", "Open"}, {"won", "Won"}}, std::nullopt), "Open,Won",
       {"text", "kind", "choices", "delimiter"}, {{"choices", JSON::parse(R"([{"key":"open","value":"Open"},{"key":"won","value":"Won"}])")}}},
      {"nested", RecordValueKind::values({RecordValueKind::text("a"), RecordValueKind::text("b")}), "a,b",
       {"text", "kind", "values"}, {{"kind", "values"}}},
  };
  for (const auto& c : cases) {
    const JSON json = recordValueJSON(RecordValue(column, c.kind), std::string("41"));
    // A member without a value keeps its key: the choices case has no delimiter, yet "delimiter"
    // is expected, and its text is joined with a plain comma.
    EXPECT_EQ(demoKeysOf(json), c.keys) << c.name;
    EXPECT_EQ(json["text"], c.text) << c.name;
    for (const auto& [key, value] : c.members.items()) EXPECT_EQ(json[key], value) << c.name << " " << key;
  }
  // Here no record id is passed, and the nested download properties, which the table checks only
  // by key, are looked at by value.
  const JSON file = recordValueJSON(RecordValue(column, cases[1].kind), std::nullopt);
  // The component is written as one path of workspace, app and link name.
  EXPECT_EQ(file["apiServiceProperties"]["component"], "acme/orders/All_Orders");
  EXPECT_EQ(file["apiServiceProperties"]["downloadType"], "image");
  // A sub-value has the same shape as a top-level text value, so one reader can handle both.
  EXPECT_EQ(demoKeysOf(recordValueJSON(RecordValue(column, cases[2].kind), std::nullopt)["subValues"][0]),
            (std::set<std::string>{"text", "kind", "value"}));
}

TEST(DemoReportRecords, AFileSaysWhereItsBytesCameFrom) {
  FileDownloadAPIServiceProperties properties;
  properties.recordID = "41";
  properties.fieldLinkName = "Site_Photo";
  // A platform link has no host here, unlike the links to another host in the table below.
  const std::string platformLink = "/api/v2/n/f/report/All_Jobs/41/Site_Photo/downloadfile?filepath=/41/b.png";
  struct Case {
    const char* name;
    RecordFile file;
    bool fromCache;
    std::optional<std::string> cachedName;
    std::string expected;
  };
  // The foreign link is reduced to scheme, host and port, with its path and query dropped. In the
  // last row `fromCache` decides alone: the link's host is not mentioned and the missing cached
  // name does not matter.
  const std::vector<Case> cases = {
      {"the platform's file, kept", {std::nullopt, platformLink, properties}, false, std::string("0A1B.png"),
       "downloaded from the platform, kept in the library's file cache as 0A1B.png"},
      {"the platform's file, not kept", {std::nullopt, platformLink, properties}, false, std::nullopt,
       "downloaded from the platform, not kept in the library's file cache"},
      {"a link to another host", {std::nullopt, "https://cdn.example.test:8443/pics/b.png?v=2", std::nullopt}, false,
       std::string("0A1C.png"),
       "downloaded from https://cdn.example.test:8443 (not the platform), kept in the library's file cache as 0A1C.png"},
      {"from the cache", {std::nullopt, "https://cdn.example.test/b.png", std::nullopt}, true, std::nullopt,
       "answered from the library's file cache (nothing sent)"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failure message, which would otherwise point at the same line for
    // each row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reportFileSourceText(c.file, c.fromCache, c.cachedName), c.expected);
  }
}

TEST(DemoReportRecords, NumbersAreWrittenShortestAndZeroWithoutSign) {
  EXPECT_EQ(decimalText(59.3293), "59.3293");
  EXPECT_EQ(decimalText(50), "50");
  // Negative zero equals zero but keeps its sign bit, so plain formatting could give "-0". The map
  // test relies on this for its "0, 5" heading.
  EXPECT_EQ(decimalText(-0.0), "0");
  EXPECT_EQ(decimalText(-12.5), "-12.5");
  EXPECT_EQ(columnTypeText(ColumnType::autonumber), "autonumber");
  EXPECT_EQ(columnTypeText(ColumnType::unknown), "unknown");
  EXPECT_EQ(columnTypeText(ColumnType::singleline), "singleline");
}

}  // namespace
}  // namespace omcore::demo
