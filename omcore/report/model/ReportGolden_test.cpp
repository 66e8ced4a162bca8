/*
 * Runs stored replies through the report parser and checks the result as a whole. One test writes
 * each parsed report out as text and compares it with an expected block, one checks the errors
 * that follow from a map reply asking for a location, and one looks up calendar events by day. A
 * shared helper sets the reply, component and limit before parse() is called. The date fixture is
 * set to Berlin, because the expected day keys are Berlin midnights written in UTC.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/ParsingError.h"
#include "omcore/report/model/ReportParser.h"
#include "testing/FixedDateSettings.h"
#include "testing/ReportDescription.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/Await.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

// Only the type and link name vary between cases. They come back in the "component:" line of the
// expected text, for example "report All_Orders".
std::shared_ptr<const ComponentProtocol> reportGoldenComponent(ComponentType type, const std::string& linkName) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", linkName, type, std::nullopt, std::nullopt,
                                            false, std::nullopt);
}

// Gives a parser that is ready for parse(). The reply must be valid JSON, because nlohmann's parse
// throws otherwise, before the report parser runs. The ordered variant keeps object keys in the
// order of the reply.
ReportParser reportGoldenParser(std::string_view reply, ComponentType type, const std::string& linkName) {
  ReportParser parser;
  parser.reportDictionary = JSONDictionary(nlohmann::ordered_json::parse(reply));
  parser.component = reportGoldenComponent(type, linkName);
  parser.limit = 50;
  return parser;
}

class ReportGoldenTest : public ::testing::Test {
 protected:
  // Berlin is two hours ahead of UTC on these dates, so 1 May 2026 begins at
  // 2026-04-30T22:00:00.000Z. With another zone the day keys in the expected texts would no longer
  // match.
  omcore::testing::FixedDateSettings dates{"Europe/Berlin", "en_US", omcore::testing::FixedDateSettings::utc(2026, 5, 1)};
};

TEST_F(ReportGoldenTest, EachFixtureParsesIntoItsReport) {
  struct Case {
    std::string_view reply;
    ComponentType type;
    std::string linkName;
    std::string expected;
  };
  // Event 501 runs from 22:00 on 30 April to 01:00 on 2 May in Berlin, so it touches three local
  // days and is listed under each. Event 502 has a made-up end 30 minutes after its start. In the
  // bookings, event 72 ends at 21:59 UTC on 7 May, which is 23:59 local time, so it covers its
  // last day without reaching the next.
  const Case cases[] = {
      {omcore::testing::kListReportReply, ComponentType::report, "All_Orders", R"golden(kind: list
component: report All_Orders
meta: All_Orders "All Orders" view=report total=3 summaries=false columns=[Order_No:singleline;Customer:singleline;Amount:number;Status:singleline;]
submeta: count=3 grouped=false
layout: default=true quickBlocks=1 detailBlocks=1
query: searched=[Status equal[Open];] filters=- grouped=- sorted=[Amount:descending;] custom=- url=false
hierarchy=no notifications=true loadMore=false cursor=cursor-2
records:
  3001 | Order_No=text:SO-1 | Customer=text:Ada | Amount=text:1250 | Status=text:Open
  3002 | Order_No=text:SO-2 | Customer=text:Grace | Amount=text:80 | Status=text:Open
  3003 | Order_No=text:SO-3 | Customer=text:Edsger | Amount=text: | Status=text:Open
groups:
)golden"},
      {omcore::testing::kGroupedListReportReply, ComponentType::report, "Orders_By_Region", R"golden(kind: list
component: report Orders_By_Region
meta: Orders_By_Region "Orders by Region" view=report total=4 summaries=true columns=[Order_No:singleline;Region:singleline;Status:singleline;Amount:number;]
submeta: count=4 grouped=true
layout: default=true quickBlocks=1 detailBlocks=1
query: searched=- filters=- grouped=[Region:ascending;Status:ascending;] sorted=- custom=- url=false
hierarchy=no notifications=false loadMore=false cursor=-
records:
  11 | Order_No=text:SO-11 | Region=text:North | Status=text:Open | Amount=text:100
  12 | Order_No=text:SO-12 | Region=text:North | Status=text:Open | Amount=text:300
  13 | Order_No=text:SO-13 | Region=text:North | Status=text:Open | Amount=text:20
  21 | Order_No=text:SO-21 | Region=text:South | Status=text: | Amount=text:50
groups:
  "North → Open" fields=[Region;Status;] showCount=true records=[11;12;13;] summaries={Amount: avg=200 min=100 max=300 sum=400;}
  "South" fields=[Region;Status;] showCount=true records=[21;] summaries={Amount: avg=- min=- max=- sum=50;}
)golden"},
      {omcore::testing::kCalendarReportReply, ComponentType::calendar, "Site_Visits", R"golden(kind: calendar
component: calendar Site_Visits
meta: Site_Visits "Site Visits" view=calendar total=3 summaries=false columns=[Title:singleline;Starts:datetime;Ends:datetime;]
submeta: count=3 grouped=false
layout: default=true quickBlocks=1 detailBlocks=1
query: none
hierarchy=no notifications=false loadMore=false cursor=-
calendar: start=Starts end=Ends title=Title weekStart=Monday defaultView=Month defaultDate=2026-04-30T22:00:00.000Z type=DateTime views=[Month;Week;Month;]
  day 2026-04-29T22:00:00.000Z
    501 2026-04-30T20:00:00.000Z .. 2026-05-01T23:00:00.000Z "<b>Audit</b>" styled:#ff0000
  day 2026-04-30T22:00:00.000Z
    501 2026-04-30T20:00:00.000Z .. 2026-05-01T23:00:00.000Z "<b>Audit</b>" styled:#ff0000
    502 2026-05-01T07:00:00.000Z .. 2026-05-01T07:30:00.000Z madeUpEnd "Call"
    503 2026-05-01T08:00:00.000Z .. 2026-05-01T08:30:00.000Z madeUpEnd "Depot, 1 Harbour Road"
  day 2026-05-01T22:00:00.000Z
    501 2026-04-30T20:00:00.000Z .. 2026-05-01T23:00:00.000Z "<b>Audit</b>" styled:#ff0000
)golden"},
      {omcore::testing::kGroupedCalendarReportReply, ComponentType::calendar, "Room_Bookings", R"golden(kind: calendar
component: calendar Room_Bookings
meta: Room_Bookings "Room Bookings" view=calendar total=3 summaries=false columns=[Subject:singleline;Room:singleline;Day:date;Until:date;]
submeta: count=3 grouped=true
layout: default=true quickBlocks=1 detailBlocks=1
query: none
hierarchy=no notifications=false loadMore=false cursor=-
calendar: start=Day end=Until title=Subject weekStart=Sunday defaultView=Week defaultDate=- type=Date views=[Week;]
  ungrouped days: none
  group "Blue-First floor" fields=[Room;Floor;]
    day 2026-05-04T22:00:00.000Z
      71 2026-05-04T22:00:00.000Z .. 2026-05-05T21:59:00.000Z "Planning"
    day 2026-05-05T22:00:00.000Z
      72 2026-05-05T22:00:00.000Z .. 2026-05-07T21:59:00.000Z "Review"
    day 2026-05-06T22:00:00.000Z
      72 2026-05-05T22:00:00.000Z .. 2026-05-07T21:59:00.000Z "Review"
  group "Red" fields=[Room;]
    day 2026-05-04T22:00:00.000Z
      73 2026-05-04T22:00:00.000Z .. 2026-05-04T22:30:00.000Z madeUpEnd "Retro"
)golden"},
      {omcore::testing::kMapReportReply, ComponentType::map, "Store_Map", R"golden(kind: map
component: map Store_Map
meta: Store_Map "Store Map" view=map total=4 summaries=false columns=[Store:singleline;]
submeta: count=4 grouped=false
layout: default=true quickBlocks=1 detailBlocks=1
query: none
hierarchy=no notifications=false loadMore=false cursor=-
map:
  12.5,77.25 [81;83;]
  -0,5 [82;85;]
)golden"},
      {omcore::testing::kKanbanReportReply, ComponentType::kanban, "Task_Board", R"golden(kind: kanban
component: kanban Task_Board
meta: Task_Board "Task Board" view=kanban total=26 summaries=false columns=[Task:singleline;Stage:singleline;]
submeta: count=26 grouped=false
layout: default=true quickBlocks=1 detailBlocks=1
query: none
hierarchy=no notifications=false loadMore=false cursor=-
kanban: field=Stage groupCount=true defaultSorting=false categories=[todo:To do:1;done:Finished:1;done:Done:2;]
  done category=Done:2 total=1 last=true
    930 | Task=text:T30 | Stage=text:done
  todo category=To do:1 total=25 last=false
    901 | Task=text:T1 | Stage=text:todo
    902 | Task=text:T2 | Stage=text:todo
    903 | Task=text:T3 | Stage=text:todo
    904 | Task=text:T4 | Stage=text:todo
    905 | Task=text:T5 | Stage=text:todo
    906 | Task=text:T6 | Stage=text:todo
    907 | Task=text:T7 | Stage=text:todo
    908 | Task=text:T8 | Stage=text:todo
    909 | Task=text:T9 | Stage=text:todo
    910 | Task=text:T10 | Stage=text:todo
    911 | Task=text:T11 | Stage=text:todo
    912 | Task=text:T12 | Stage=text:todo
    913 | Task=text:T13 | Stage=text:todo
    914 | Task=text:T14 | Stage=text:todo
    915 | Task=text:T15 | Stage=text:todo
    916 | Task=text:T16 | Stage=text:todo
    917 | Task=text:T17 | Stage=text:todo
    918 | Task=text:T18 | Stage=text:todo
    919 | Task=text:T19 | Stage=text:todo
    920 | Task=text:T20 | Stage=text:todo
)golden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkName);
    // A mismatch is recorded and the loop goes on, so one run shows each case that differs, with
    // its link name from the trace.
    EXPECT_EQ(omcore::testing::describeReport(reportGoldenParser(c.reply, c.type, c.linkName).parse()), c.expected);
  }
}

TEST_F(ReportGoldenTest, AMapReplyAskingForTheLocationFailsWithTheMapSettings) {
  auto error = omcore::testing::thrownError(
      [&] { (void)reportGoldenParser(omcore::testing::kMapLocationRequestReply, ComponentType::map, "Store_Map").parse(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, MapReportError::mapLatLongError(MapComponentInfo(true, 25, 48.137, 11.575, MapUnit::KiloMeter)));
  // Without readable settings the reply is a failure of its own.
  auto withoutSettings = nlohmann::ordered_json::parse(omcore::testing::kMapLocationRequestReply);
  // Taking out the radius alone is enough to lose the settings error: parsing then ends with the
  // missing "meta" instead, and the radius is not named.
  withoutSettings["data"]["configuration"].erase("radius");
  // The empty object only serves to get a parser with its component and limit set; the edited
  // reply replaces it before parse() runs.
  ReportParser parser = reportGoldenParser("{}", ComponentType::map, "Store_Map");
  parser.reportDictionary = JSONDictionary(withoutSettings);
  EXPECT_EQ(omcore::testing::thrownError([&] { (void)parser.parse(); }), Error(ParsingError::valueNotFound("meta")));
}

TEST_F(ReportGoldenTest, TheCalendarFixtureAnswersByDay) {
  using omcore::testing::FixedDateSettings;
  const auto report = reportGoldenParser(omcore::testing::kCalendarReportReply, ComponentType::calendar, "Site_Visits").parse();
  // This refers to data inside the report, so the report has to outlive the lookups below. The
  // pointer from getIf is used unchecked, which relies on the fixture being a calendar reply.
  const auto& events = report.getIf<Report::Case::calendar>()->calendarConfiguration.eventConfiguration.eventsDictionary;
  EXPECT_EQ(events.eventsCount(), 3u);
  ASSERT_TRUE(events.allEvents());
  // An event counts once per day it touches: 501 on three days plus 502 and 503 on one day each
  // makes 5, against 3 distinct events above.
  EXPECT_EQ(events.allEvents()->size(), 5u);
  struct DayCase {
    Date at;
    std::vector<std::string> ids;
  };
  // The time of day does not narrow the lookup: 501 starts at 22:00 on 30 April but is already
  // found at 00:00 that day. On 2 May it is still found, as it ends at 01:00.
  const DayCase days[] = {
      {FixedDateSettings::local(2026, 4, 30, 0, 0), {"501"}},
      {FixedDateSettings::local(2026, 4, 30, 23, 59), {"501"}},
      {FixedDateSettings::local(2026, 5, 1, 12, 0), {"501", "502", "503"}},
      {FixedDateSettings::local(2026, 5, 2, 0, 30), {"501"}},
  };
  for (const auto& day : days) {
    SCOPED_TRACE(iso8601String(day.at));
    auto found = events.events(day.at);
    ASSERT_TRUE(found);
    std::vector<std::string> ids;
    for (const auto& event : *found) ids.push_back(event.record.recordID);
    EXPECT_EQ(ids, day.ids);
  }
  // A day without events tests false here, rather than giving a list with nothing in it. 29 April
  // 23:59 is one minute before the first day that has events.
  EXPECT_FALSE(events.events(FixedDateSettings::local(2026, 5, 3, 12, 0)));
  EXPECT_FALSE(events.events(FixedDateSettings::local(2026, 4, 29, 23, 59)));
}

}  // namespace
}  // namespace omcore
