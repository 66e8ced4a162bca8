// The report services' requests as the fake platform server receives them, over HTTP and HTTPS:
// path, method, query items in order followed by the language items, no body, and whether a lost
// connection is retried.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/report/services/AutofilterAPIService.h"
#include "omcore/report/services/PivotComponentAPIService.h"
#include "omcore/report/services/RecordCountAPIService.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;
namespace routes = testing::reportRoutes;

class ReportRequestsOnTheWire : public testing::ReportEndToEndTest {
 protected:
  void TearDown() override {
    DeviceInfo::resetToDefaults();
    ReportEndToEndTest::TearDown();
  }

  struct Expected {
    const char* name;
    std::string method;
    std::string path;
    std::string reply;
    QueryList query;
    /// Sends the request and tells whether the call succeeded.
    std::function<bool()> send;
  };

  void expectOnTheWire(const Expected& e) {
    SCOPED_TRACE(e.name);
    server->on(e.method, e.path, Reply::json(200, e.reply));
    const auto before = server->requestCount();
    ASSERT_TRUE(e.send());
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& request = requests.back();
    EXPECT_EQ(request.method, e.method);
    EXPECT_EQ(request.path, e.path);
    QueryList query = e.query;
    query.emplace_back("om_language", "fr");
    query.emplace_back("om_locale", "de");
    EXPECT_EQ(testing::queryItems(request), query);
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  }

  template <class Service>
  static bool runs(const Service& service) {
    return testing::deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); })
        .result.isSuccess();
  }
  static bool autofilters(std::optional<std::string> field, std::optional<int> from, std::optional<std::string> digest,
                          bool all) {
    return testing::settle(
               AutofilterAPIService(testing::reportRoutesInfo()).getSpecificFieldFilters(field, from, digest, all))
        .isSuccess();
  }
  static ReportAPIConfiguration phoneConfiguration() {
    return ReportAPIConfiguration(std::nullopt, std::nullopt, ReportAPIConfiguration::DeviceType::iPhone, {},
                                  std::nullopt, std::nullopt, nullptr);
  }
};

OMCORE_END_TO_END_SCHEMES(ReportRequestsOnTheWire);

TEST_P(ReportRequestsOnTheWire, CountPivotAndAutofilters) {
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::phone);
  auto withState = phoneConfiguration();
  ReportQueryItems items;
  items.sortedColumns = {{SortableColumn("Name", "Name", ColumnType::singleline, {}, ColumnProperty::none(),
                                         SortOrderType::ascending)}};
  withState.queryItems = items;
  withState.queryString = "Stage=Won";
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

TEST_P(ReportRequestsOnTheWire, OnlyThePivotRequestIsRetriedAfterALostConnection) {
  auto dropFirst = [](std::shared_ptr<std::atomic<int>> calls, std::string body) {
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
  EXPECT_EQ(countCalls->load(), 1);

  auto pivotCalls = std::make_shared<std::atomic<int>>(0);
  server->on("GET", routes::viewRecords, dropFirst(pivotCalls, routes::pivotReply));
  auto pivot = testing::deliver<std::string>(
      [&](auto completion) { loadAPI(PivotComponentAPIService(*testing::reportRoutesInfo()), completion); });
  ASSERT_TRUE(pivot.result.isSuccess()) << testing::describe(pivot.result.error());
  EXPECT_EQ(pivot.result.value(), "https://reports.mintara.example/pivot/p1?embed=true");
  EXPECT_EQ(pivotCalls->load(), 2);
}

}  // namespace
}  // namespace omcore
