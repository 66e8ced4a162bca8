// The report services' requests as the fake platform server receives them, over HTTP and HTTPS:
// path, method, query items in order followed by the language items, no body, and whether a lost
// connection is retried.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/URLSession.h"
#include <nlohmann/json.hpp>

#include "omcore/report/model/ReportParser.h"
#include "omcore/report/services/AggregateSummaryAPIService.h"
#include "omcore/report/services/AutofilterAPIService.h"
#include "omcore/report/services/PivotComponentAPIService.h"
#include "omcore/report/services/RecordCountAPIService.h"
#include "omcore/report/services/RelatedRecordsAPI.h"
#include "omcore/report/services/ReportAPIService.h"
#include "omcore/report/services/ViewAPIService.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;
namespace routes = testing::reportRoutes;

// Runs each test once per scheme against a fake server. The cases are tables of expected requests,
// which `expectOnTheWire` sends and compares one at a time.
class ReportRequestsOnTheWire : public testing::ReportEndToEndTest {
 protected:
  // The device settings are shared by the process and some tests change them; the reset keeps a
  // phone set here from reaching later tests.
  void TearDown() override {
    DeviceInfo::resetToDefaults();
    ReportEndToEndTest::TearDown();
  }

  // One request with the reply that answers it. `query` lists the service's own items in order,
  // without the language items.
  struct Expected {
    const char* name;
    std::string method;
    std::string path;
    std::string reply;
    QueryList query;
    /// Sends the request and tells whether the call succeeded.
    std::function<bool()> send;
  };

  // Registers the reply, sends the request and compares what arrived. The ASSERT leaves only this
  // function, so after a failed case the caller's loop goes on to the next one.
  void expectOnTheWire(const Expected& e) {
    SCOPED_TRACE(e.name);
    server->on(e.method, e.path, Reply::json(200, e.reply));
    // Requests of earlier cases are still counted, so the new one is found relative to this
    // number.
    const auto before = server->requestCount();
    ASSERT_TRUE(e.send());
    // The last two arguments are the language values expected behind the items of `e.query`.
    const auto request = testing::expectSentOnce(*server, before, e.method, e.path, e.query, "fr", "de");
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }

  // Tells only whether the call succeeded. A reply that cannot be parsed counts as a failure,
  // which is why each case needs a reply that fits its service.
  template <class Service>
  static bool runs(const Service& service) {
    return testing::deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); })
        .result.isSuccess();
  }
  // Autofilters are fetched through a method that returns a promise, so they are settled directly
  // and do not go through `loadAPI`. The temporary service lives until `settle` has returned.
  static bool autofilters(std::optional<std::string> field, std::optional<int> from, std::optional<std::string> digest,
                          bool all) {
    return testing::settle(
               AutofilterAPIService(testing::reportRoutesInfo()).getSpecificFieldFilters(field, from, digest, all))
        .isSuccess();
  }
  // An iPhone is sent as "deviceType" 2; the iPad used further down is sent as 3.
  static ReportAPIConfiguration phoneConfiguration() {
    return ReportAPIConfiguration(std::nullopt, std::nullopt, ReportAPIConfiguration::DeviceType::iPhone, {},
                                  std::nullopt, std::nullopt, nullptr);
  }
};

// Supplies the schemes that the TEST_P bodies below run with.
OMCORE_END_TO_END_SCHEMES(ReportRequestsOnTheWire);

// The names never vary, so list, calendar, map and kanban share one path and differ only by type.
std::shared_ptr<const ComponentProtocol> wireReportOfType(ComponentType type) {
  return std::make_shared<const ReportInfo>(std::nullopt, "acme", "sales", "orders", type, std::nullopt, std::nullopt,
                                            false, std::nullopt);
}

// The hidden flag decides whether the column's name is expected in "hideColumns" or in
// "showColumns".
Column wireColumn(const char* linkName, bool hidden) {
  Column column(linkName, linkName, ColumnType::singleline, ColumnProperty::none(), true, true,
                ColumnAccessType::report);
  column.isHidden = hidden;
  return column;
}

// Each kind of report adds its own items behind a common head. The requests are compared in full,
// so an item too many fails a case just as a missing one does.
TEST_P(ReportRequestsOnTheWire, ReportPagesOfEveryKind) {
  using Mode = ListReportAPIConfiguration::FetchMode;
  const auto list = wireReportOfType(ComponentType::report);
  auto withColumns = phoneConfiguration();
  // One hidden and one visible column, so that both column items appear: "hideColumns" with A and
  // "showColumns" with B.
  withColumns.columns = {wireColumn("A", true), wireColumn("B", false)};
  // Copied before the base report is added, so `withColumns` still describes a first page.
  auto prefetched = withColumns;
  // A base report held from the first page.
  prefetched.prefetchedBaseReport = std::make_shared<const BaseReport>(
      ReportParser{.reportDictionary = JSONDictionary(JSON::parse(testing::kListReportReply)), .component = list}
          .parse()
          .baseReport());
  auto withState = phoneConfiguration();
  ReportQueryItems items;
  items.sortedColumns = {{SortableColumn("Name", "Name", ColumnType::singleline, {}, ColumnProperty::none(),
                                         SortOrderType::descending)}};
  // A piece of the query text without "=" belongs to the value before it: "a=1&b&c=2" is sent as
  // "a" with "1&b" and "c" with "2". The sort and the query text also bring "setCriteria" along,
  // although nothing here sets that flag.
  withState = ReportAPIConfiguration(std::string("r5"), std::nullopt, ReportAPIConfiguration::DeviceType::iPad, {},
                                     items, std::string("a=1&b&c=2"), nullptr);
  // Shows that the flag is sent for its own sake, with neither a sort nor a query text behind it.
  auto criteriaOnly = phoneConfiguration();
  criteriaOnly.setCriteria = true;
  const std::string list1 = std::string(testing::kListReportReply);
  // What a phone's first page starts with. A page that already holds the base report leaves out
  // "viewmeta", so that case spells out its items in full.
  const QueryList head = {{"deviceType", "2"}, {"viewmeta", "true"}, {"omversion", "2.4"}};
  // Appends to a copy, so the head stays the same for every case.
  auto with = [&head](QueryList tail) {
    QueryList all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Page numbers are sent as given: `offlineFromTo(51, 50)` becomes "fromIDX" 51 and "toIDX" 50.
  // The same `withState` is used by three services, which take different parts of it: the list
  // page sends everything, related records only the device type, and the aggregate summary only
  // the sort.
  const std::vector<Expected> cases = {
      {"a list page", "POST", routes::viewRecords, list1,
       with({{"hideColumns", "A"}, {"showColumns", "B"}, {"fromIDX", "1"}, {"toIDX", "50"}}),
       [&] { return runs(ReportAPIService(list, ListReportAPIConfiguration(Mode::online(1, 50), withColumns))); }},
      {"a further page with the base report", "POST", routes::viewRecords, list1,
       {{"deviceType", "2"}, {"omversion", "2.4"}, {"hideColumns", "A"}, {"showColumns", "B"}, {"fromIDX", "51"},
        {"toIDX", "50"}},
       [&] { return runs(ReportAPIService(list, ListReportAPIConfiguration(Mode::offlineFromTo(51, 50), prefetched))); }},
      {"a cursor page", "POST", routes::viewRecords, list1, with({{"is_cursor_fetch", "true"}, {"record_cursor", "c9"}}),
       [&] {
         // A cursor page is asked for by flag and cursor, with no "fromIDX" or "toIDX".
         return runs(ReportAPIService(
             list, ListReportAPIConfiguration(Mode::offlineRecordCursor(std::string("c9")), phoneConfiguration())));
       }},
      {"the first cursor page", "POST", routes::viewRecords, list1, with({{"is_cursor_fetch", "true"}}),
       [&] {
         // No cursor exists before the first page, so only the flag is sent and "record_cursor" is
         // left out.
         return runs(ReportAPIService(
             list, ListReportAPIConfiguration(Mode::offlineRecordCursor(std::nullopt), phoneConfiguration())));
       }},
      {"query state, record and query text", "POST", routes::viewRecords, list1,
       {{"deviceType", "3"}, {"viewmeta", "true"}, {"omversion", "2.4"}, {"setCriteria", "true"}, {"recordId", "r5"},
        {"sortBy", "Name:false;"}, {"a", "1&b"}, {"c", "2"}, {"fromIDX", "1"}, {"toIDX", "10"}},
       [&] { return runs(ReportAPIService(list, ListReportAPIConfiguration(Mode::online(1, 10), withState))); }},
      {"the criteria flag set by hand", "POST", routes::viewRecords, list1,
       with({{"setCriteria", "true"}, {"fromIDX", "1"}, {"toIDX", "50"}}),
       [&] { return runs(ReportAPIService(list, ListReportAPIConfiguration(Mode::online(1, 50), criteriaOnly))); }},
      {"a calendar month", "POST", routes::viewRecords, std::string(testing::kCalendarReportReply),
       with({{"month", "5"}, {"year", "2024"}, {"newCalendarFormatting", "true"}}),
       [&] {
         return runs(ReportAPIService(wireReportOfType(ComponentType::calendar),
                                      CalendarReportAPIConfiguration(5, 2024, phoneConfiguration())));
       }},
      {"a map with its pairs", "POST", routes::viewRecords, std::string(testing::kMapReportReply),
       with({{"om-distance", "10"}, {"om-units", "km"}, {"om-latitude", "12.5"}, {"om-longitude", "77.25"}}),
       [&] {
         // The constructor takes the coordinates first, but the query has distance and units in
         // front of them.
         return runs(ReportAPIService(wireReportOfType(ComponentType::map),
                                      MapReportAPIConfiguration(std::string("12.5"), std::string("77.25"),
                                                                std::string("10"), std::string("km"),
                                                                phoneConfiguration())));
       }},
      {"a map with half pairs", "POST", routes::viewRecords, std::string(testing::kMapReportReply), head,
       [&] {
         // Distance goes with units and latitude with longitude. Each pair has only one value
         // here, so neither is sent and the query is just the head.
         return runs(ReportAPIService(wireReportOfType(ComponentType::map),
                                      MapReportAPIConfiguration(std::string("12.5"), std::nullopt, std::string("10"),
                                                                std::nullopt, phoneConfiguration())));
       }},
      {"a kanban page with a category", "POST", routes::viewRecords, std::string(testing::kKanbanReportReply),
       with({{"categoriesArray", R"([{title:"T1",key:"K1",valType:3}])"}, {"fromIDX", "21"}, {"toIDX", "20"}}),
       [&] {
         // The category text is not strict JSON, as its member names have no quotes.
         // `KanbanCategory` takes the key before the title, while the text puts the title first.
         return runs(ReportAPIService(wireReportOfType(ComponentType::kanban),
                                      KanbanReportAPIConfiguration(std::vector<KanbanCategory>{KanbanCategory("K1", "T1", 3)},
                                                                   21, 20, phoneConfiguration())));
       }},
      {"a kanban page with no categories", "POST", routes::viewRecords, std::string(testing::kKanbanReportReply),
       with({{"categoriesArray", "[]"}, {"fromIDX", "1"}, {"toIDX", "20"}}),
       [&] {
         // An empty list is sent as "[]", unlike the absent list in the next case, which sends no
         // item.
         return runs(ReportAPIService(wireReportOfType(ComponentType::kanban),
                                      KanbanReportAPIConfiguration(std::vector<KanbanCategory>{}, 1, 20,
                                                                   phoneConfiguration())));
       }},
      {"a kanban page without categories", "POST", routes::viewRecords, std::string(testing::kKanbanReportReply),
       with({{"fromIDX", "1"}, {"toIDX", "20"}}),
       [&] {
         return runs(ReportAPIService(wireReportOfType(ComponentType::kanban),
                                      KanbanReportAPIConfiguration(std::nullopt, 1, 20, phoneConfiguration())));
       }},
      {"the view", "POST", routes::viewRecords, list1, {{"deviceType", "2"}, {"viewmeta", "true"}},
       [] { return runs(ViewAPIService(*testing::reportRoutesInfo())); }},
      {"related records", "POST", routes::relatedRecords, list1,
       {{"deviceType", "3"}, {"viewmeta", "true"}, {"recLinkID", "r1"}, {"blockIdentifier", "b1"},
        {"relatedViewId", "v1"}, {"fromIDX", "51"}},
       [&] {
         // The block's identifier is sent as "blockIdentifier" and its view as "relatedViewId". Of
         // the page `online(51, 50)` only "fromIDX" is expected.
         DataBlock block;
         block.identifier = "b1";
         block.viewID = "v1";
         return runs(RelatedRecordsAPI(list, "r1", block, ListReportAPIConfiguration(Mode::online(51, 50), withState)));
       }},
      {"the aggregate summary", "GET", routes::aggregateSummary, routes::aggregateSummaryReply,
       {{"sortBy", "Name:false;"}},
       [&] { return runs(AggregateSummaryAPIService(*testing::reportRoutesInfo(), withState)); }},
  };
  // `ViewAPIService` is given no configuration and still has to send device type 2. The services
  // are created inside the `send` functions, so setting the device here is early enough.
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  for (const auto& e : cases) expectOnTheWire(e);
  // Reads the flag from a request that is built but not sent.
  EXPECT_TRUE(ReportAPIService(list, ListReportAPIConfiguration(Mode::online(1, 50), phoneConfiguration()))
                  .customUrlRequest.retryForNetworkConnectionLost);
}

// A configuration may name its own server address. It is accepted only if it is the configured
// platform itself, with the same host and port and no path, and only over HTTPS.
TEST_P(ReportRequestsOnTheWire, AServerAddressOfTheConfiguredPlatformIsUsedAndAnyOtherRefused) {
  // A second server on the same host (127.0.0.1, the configured platform host) but another port.
  testing::FakePlatformServer::Options options;
  // The same scheme as the main server, which leaves the port as the difference under test.
  options.scheme = GetParam();
  testing::FakePlatformServer other(options);
  // The second server could answer as well, so a request that went there by mistake would succeed
  // and be noticed.
  other.on("POST", routes::viewRecords, Reply::json(200, std::string(testing::kListReportReply)));
  server->on("POST", routes::viewRecords, Reply::json(200, std::string(testing::kListReportReply)));
  const auto list = wireReportOfType(ComponentType::report);
  // Builds a new configuration per call, so no address carries over to the next run.
  auto run = [&](std::string serverUrl) {
    auto info = phoneConfiguration();
    info.serverUrl = std::move(serverUrl);
    return testing::deliver<Report>([&](auto completion) {
      loadAPI(ReportAPIService(list, ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50),
                                                                info)),
              completion);
    });
  };
  const bool https = GetParam() == testing::FakePlatformServer::Scheme::https;
  // The configured server's own address, with or without its root: used over HTTPS, on its port.
  for (const std::string& address : {server->baseURL(), server->baseURL() + "/"}) {
    SCOPED_TRACE(address);
    const auto before = server->requestCount();
    auto delivery = run(address);
    if (https) {
      ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
      // An ASSERT, because `back()` on the next line needs this request to be there.
      ASSERT_EQ(server->requestCount(), before + 1);
      EXPECT_EQ(server->requests().back().header("Authorization"), "Orvo-oauthtoken test-token");
    } else {
      // Plain HTTP never carries the token, whatever the host.
      EXPECT_EQ(delivery.result.error(), std::optional<Error>(RequestError::invalidURL));
      EXPECT_EQ(server->requestCount(), before);
    }
  }
  // Another port of the same host, another host, or a path: never.
  for (const std::string& address : {other.baseURL(), other.localhostURL(""), server->baseURL() + "/mobileapi"}) {
    SCOPED_TRACE(address);
    auto refused = run(address);
    EXPECT_EQ(refused.result.error(), std::optional<Error>(RequestError::invalidURL));
  }
  // Over HTTPS the two accepted addresses sent one request each; over HTTP none did. The three
  // refused ones add nothing in either case.
  EXPECT_EQ(server->requestCount(), https ? 2u : 0u);
  EXPECT_EQ(other.requestCount(), 0u);
}

// Covers the services with short queries of their own, again comparing the items in full and in
// order.
TEST_P(ReportRequestsOnTheWire, CountPivotAndAutofilters) {
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  auto withState = phoneConfiguration();
  ReportQueryItems items;
  items.sortedColumns = {{SortableColumn("Name", "Name", ColumnType::singleline, {}, ColumnProperty::none(),
                                         SortOrderType::ascending)}};
  // Set as plain members after construction. The record count sends the sort and the query text
  // after the device type, and no "setCriteria" is expected.
  withState.queryItems = items;
  withState.queryString = "Stage=Won";
  // The pivot request has its own "omversion", 2.2, and puts it before "viewmeta". Autofilters
  // without a field go to a separate path and start from 201 when no start is given. A digest
  // replaces the start, so 401 is not sent beside "d2", and asking for all options drops the start
  // of 1 and leaves the query empty.
  const std::vector<Expected> cases = {
      {"record count", "GET", routes::recordCount, routes::recordCountReply, {{"deviceType", "2"}},
       [] { return runs(RecordCountAPIService(*testing::reportRoutesInfo(), phoneConfiguration())); }},
      {"record count with query state", "GET", routes::recordCount, routes::recordCountReply,
       {{"deviceType", "2"}, {"sortBy", "Name:true;"}, {"Stage", "Won"}},
       [&] { return runs(RecordCountAPIService(*testing::reportRoutesInfo(), withState)); }},
      {"pivot", "GET", routes::viewRecords, routes::pivotReply,
       {{"deviceType", "2"}, {"omversion", "2.2"}, {"viewmeta", "true"}},
       [] { return runs(PivotComponentAPIService(*testing::reportRoutesInfo())); }},
      {"autofilters from 201 by default", "GET", routes::emptyFieldAutofilters, routes::autofilterReply,
       {{"from", "201"}}, [] { return autofilters(std::nullopt, std::nullopt, std::nullopt, false); }},
      {"autofilters by the digest alone", "GET", routes::fieldAutofilters, routes::autofilterReply,
       {{"options_digest", "d2"}}, [] { return autofilters(std::string("Stage"), 401, std::string("d2"), false); }},
      {"all autofilter options", "GET", routes::allAutofilters, routes::autofilterReply, {},
       [] { return autofilters(std::string("Stage"), 1, std::nullopt, true); }},
  };
  for (const auto& e : cases) expectOnTheWire(e);
}

// Both services face a server that drops the first connection. The count must fail after one call,
// while the pivot must succeed with its second.
TEST_P(ReportRequestsOnTheWire, OnlyThePivotRequestIsRetriedAfterALostConnection) {
  // Makes a handler that drops the first request and answers those after it. `fetch_add` returns
  // the value before adding: 0 for the first call, which is dropped, and 1 for the second, which
  // gets the reply.
  auto dropFirst = [](std::shared_ptr<std::atomic<int>> calls, std::string body) {
    // Captured by value, because the handler is called long after `dropFirst` has returned. The
    // shared counter can still be read by the test.
    return [calls, body](const testing::RecordedRequest&) {
      return calls->fetch_add(1) == 0 ? Reply::drop() : Reply::json(200, body);
    };
  };
  // The count first: a connection the client reused may be retried by the transport below us.
  auto countCalls = std::make_shared<std::atomic<int>>(0);
  server->on("GET", routes::recordCount, dropFirst(countCalls, routes::recordCountReply));
  auto count = testing::deliver<std::int64_t>([&](auto completion) {
    loadAPI(RecordCountAPIService(*testing::reportRoutesInfo(), phoneConfiguration()), completion);
  });
  EXPECT_FALSE(count.result.isSuccess());
  // A retry would have been answered, so one call shows that none was made and not merely that it
  // failed as well.
  EXPECT_EQ(countCalls->load(), 1);

  auto pivotCalls = std::make_shared<std::atomic<int>>(0);
  // A counter of its own, so the pivot's first request is dropped too, whatever the count request
  // did.
  server->on("GET", routes::viewRecords, dropFirst(pivotCalls, routes::pivotReply));
  auto pivot = testing::deliver<std::string>(
      [&](auto completion) { loadAPI(PivotComponentAPIService(*testing::reportRoutesInfo()), completion); });
  ASSERT_TRUE(pivot.result.isSuccess()) << testing::describe(pivot.result.error());
  EXPECT_EQ(pivot.result.value(), "https://reports.mintara.example/pivot/p1?embed=true");
  // The dropped request and one retry; a third call would also be wrong.
  EXPECT_EQ(pivotCalls->load(), 2);
}

}  // namespace
}  // namespace omcore
