/*
 * Drives ReportAPIService against a scripted server and checks what it sends, which component it
 * reads the reply with, how it fails and what it leaves in the metadata cache. The tests that
 * fetch go through the fixture's run(), which hands back the outcome and also checks the queue it
 * was delivered on. A test sets the server's reply first, then builds the service, sets its flags
 * and runs it, because the service's request is fixed at construction while the reply is looked up
 * when the request arrives. Most cases sit in tables whose rows share one server, so request
 * counts are compared with a count taken just before the fetch.
 */
#include "omcore/report/services/ReportAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/Application.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/storage/MintaraMetaTable.h"
#include "testing/ReportReplyFixtures.h"
#include "testing/ReportRequestRoutes.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

// The text goes through parse and dump, so the result equals the input as JSON, less the key, but
// not necessarily byte for byte. Use it where only the content of the reply matters.
std::string reportServiceReplyWithout(std::string_view reply, const char* key) {
  JSON json = JSON::parse(reply);
  json.erase(key);
  return json.dump();
}

// Returns a fresh value on each call, so a test can set reportHierarchy or serverUrl on its own
// copy without affecting other cases.
ReportAPIConfiguration reportServicePlainConfiguration() {
  return ReportAPIConfiguration(std::nullopt, std::nullopt, ReportAPIConfiguration::DeviceType::iPhone, {},
                                std::nullopt, std::nullopt, nullptr);
}

// Builds a road with a single level below the parent record, so that level is also the last one,
// which is where the service looks for a linked view. Passing nullopt gives a road whose last
// level names none.
ReportHierarchy reportServiceRoad(std::optional<std::string> linkedView, const char* otherApp = nullptr) {
  Record parent;
  parent.recordID = "p1";
  ReportHierarchy road(testing::reportRoutesInfo(), parent);
  Column column("Customer", "Customer Orders", ColumnType::multiselect, ColumnProperty::none(), true, true,
                ColumnAccessType::report);
  column.linkedView = std::move(linkedView);
  // Without otherApp the column has no application, and the service falls back to the owner and
  // app of its own component. With it, the column's application must win, which is why its owner
  // differs from the "acme" used elsewhere.
  if (otherApp) column.parentApplication = std::make_shared<const Application>("globex", otherApp);
  road.childReports.emplace_back("r7", column);
  return road;
}

class ReportAPIServiceTest : public testing::ReportServiceTest {
 protected:
  // The queue check is a non-fatal expectation, so a delivery on the wrong queue marks the test as
  // failed but still returns the result for the caller's own checks.
  Result<Report> run(const ReportAPIService& service) {
    auto delivery = testing::deliver<Report>([&](auto completion) { loadAPI(service, completion); });
    EXPECT_TRUE(delivery.onDefaultQueue);
    return delivery.result;
  }
  // Fetches by index with a page size well above the three records of the list fixture, so a test
  // that reads that reply gets a short page.
  ListReportAPIConfiguration firstPage(ReportAPIConfiguration info = reportServicePlainConfiguration()) {
    return ListReportAPIConfiguration(ListReportAPIConfiguration::FetchMode::online(1, 50), std::move(info));
  }
  std::shared_ptr<const ComponentProtocol> listComponent() {
    return std::make_shared<const Component>(testing::reportRoutesInfo()->component());
  }
};

// An error body needs both an integer code and a text description. With both, it wins over the
// status and over other keys, so the row that also has "meta" still rejects with serverError.
// Lacking the text, the body goes on to the report parser, which stops at the absent "meta".
TEST_F(ReportAPIServiceTest, ServerErrorBodiesAndOtherRepliesAsATable) {
  struct Case {
    int status;
    std::string body;
    std::optional<Error> error;  // none: parses as the list report
  };
  const std::vector<Case> cases = {
      {200, R"({"code":7110,"description":"x"})", ReportError::serverError(7110, "x")},
      {200, R"({"code":7110,"description":"x","meta":{}})", ReportError::serverError(7110, "x")},
      {500, R"({"code":2930,"description":"Report missing"})", ReportError::serverError(2930, "Report missing")},
      // Without a text description it is read as a report, and fails there.
      {200, R"({"code":7110})", ParsingError::valueNotFound("meta")},
      {200, R"({"code":7110,"description":5})", ParsingError::valueNotFound("meta")},
      {200, "[]", Error(ResponseError::invalidJSON)},
      {200, std::string(testing::kListReportReply), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Set again for each row, before the fetch, so that the request is answered with this row's
    // status and body.
    server->on("POST", routes::viewRecords, testing::Reply::json(c.status, c.body));
    auto result = run(ReportAPIService(listComponent(), firstPage()));
    if (c.error) {
      // Both sides are optional errors, so a fetch that unexpectedly succeeds compares as empty
      // against the expected error and fails here.
      EXPECT_EQ(result.error(), c.error) << testing::describe(result.error());
    } else {
      ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
      // Must be a fatal check: getIf gives null for another kind, and the next line dereferences
      // it.
      ASSERT_EQ(result.value().kind(), Report::Case::list);
      EXPECT_EQ(result.value().getIf<Report::Case::list>()->records.size(), 3u);
    }
  }
}

// The two ways of paging decide differently. A cursor fetch looks only at whether the reply has
// "record_cursor", whatever the number of records. An index fetch ignores the cursor: the last
// row's reply carries one and still expects false, because 3 records do not fill a page of 50.
TEST_F(ReportAPIServiceTest, ACursorPagesLoadMoreExactlyWhenTheReplyCarriesACursor) {
  struct Case {
    std::string body;
    ListReportAPIConfiguration::FetchMode mode;
    bool shouldLoadMore;
  };
  const std::string withoutCursor = reportServiceReplyWithout(testing::kListReportReply, "record_cursor");
  const std::vector<Case> cases = {
      {std::string(testing::kListReportReply), ListReportAPIConfiguration::FetchMode::offlineRecordCursor(std::nullopt),
       true},
      {withoutCursor, ListReportAPIConfiguration::FetchMode::offlineRecordCursor(std::string("c1")), false},
      // By index the page size decides: 3 records of a page of 3 may have more, of 50 not.
      {withoutCursor, ListReportAPIConfiguration::FetchMode::online(1, 3), true},
      {std::string(testing::kListReportReply), ListReportAPIConfiguration::FetchMode::online(1, 50), false},
  };
  for (const auto& c : cases) {
    reply("POST", routes::viewRecords, c.body);
    ReportAPIService service(listComponent(), ListReportAPIConfiguration(c.mode, reportServicePlainConfiguration()));
    // The flag is derived from the fetch mode by the constructor, so it can be checked before
    // anything is sent.
    EXPECT_EQ(service.cursorTypeFetch, c.mode.kind() == ListReportAPIConfiguration::FetchMode::Case::offlineRecordCursor);
    auto result = run(service);
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value().baseReport().shouldLoadMore, c.shouldLoadMore) << c.body.size();
  }
}

TEST_F(ReportAPIServiceTest, ALinkedViewAtTheEndOfTheRoadChoosesTheComponentToReadWith) {
  // One route serves all the rows: a linked view changes the component the reply is read with, not
  // the report path that is requested.
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  struct Case {
    const char* name;
    std::optional<ReportHierarchy> road;
    std::string workSpace, app, linkName, displayName;
  };
  const std::vector<Case> cases = {
      {"no road", std::nullopt, "acme", "sales", "orders", "Orders"},
      {"a last level without linked view", reportServiceRoad(std::nullopt), "acme", "sales", "orders", "Orders"},
      {"a linked view of the same app", reportServiceRoad("Customer_Orders"), "acme", "sales", "Customer_Orders",
       "Customer Orders"},
      {"a linked view of another app", reportServiceRoad("Customer_Orders", "crm"), "globex", "crm", "Customer_Orders",
       "Customer Orders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = reportServicePlainConfiguration();
    info.reportHierarchy = c.road;
    ReportAPIService service(listComponent(), firstPage(info));
    // Asked directly first, without a request; the fetch below then shows that the parsed report
    // carries the same component.
    const auto chosen = service.parsingComponent();
    EXPECT_EQ(chosen->workSpaceName(), c.workSpace);
    EXPECT_EQ(chosen->appLinkName(), c.app);
    EXPECT_EQ(chosen->linkName(), c.linkName);
    EXPECT_EQ(chosen->displayName(), c.displayName);
    EXPECT_EQ(chosen->type(), ComponentType::report);
    auto result = run(service);
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value().baseReport().component->linkName(), c.linkName);
    const auto query = testing::queryItems(server->requests().back());
    // The item depends on there being a road at all, not on a linked view: the row whose last
    // level names none still sends it.
    const bool sentRoad = std::any_of(query.begin(), query.end(), [](const auto& item) { return item.first == "linkedviewinfo"; });
    EXPECT_EQ(sentRoad, c.road.has_value());
  }
}

TEST_F(ReportAPIServiceTest, OnlyHTTPSAddressesOnThePlatformsHostsMayReplaceTheServer) {
  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  // These hosts would answer with a valid report, so a row that expects a refusal cannot pass
  // merely because nobody replied at one of them.
  for (const char* server_ : {"app.mintara.example", "platform.test:8443", "platform.test:443"}) {
    server->onServer(server_, "POST", routes::viewRecords,
                     testing::Reply::json(200, std::string(testing::kListReportReply)));
  }
  struct Case {
    std::string configured;
    std::string serverUrl;
    std::optional<std::string> sentTo;  // none: refused, nothing sent
  };
  // Scheme, host and port must be those of the configured platform (443 when none is written), or
  // a platform family host on 443; only the server's own root may follow.
  const std::vector<Case> cases = {
      {"https://platform.test", "https://platform.test", "platform.test"},
      {"https://platform.test", "https://PLATFORM.test/", "platform.test"},
      {"https://platform.test", "https://platform.test:443", "platform.test"},
      {"https://platform.test", "https://app.mintara.example", "app.mintara.example"},
      {"https://platform.test", "https://app.mintara.example:443/", "app.mintara.example"},
      {"https://platform.test:8443", "https://platform.test:8443", "platform.test:8443"},
      {"https://platform.test:8443", "https://platform.test:8443/", "platform.test:8443"},
      {"https://platform.test", "https://platform.test:8443", std::nullopt},
      {"https://platform.test:8443", "https://platform.test", std::nullopt},
      {"https://platform.test:8443", "https://platform.test:443", std::nullopt},
      {"https://platform.test", "https://app.mintara.example:8443", std::nullopt},
      {"http://platform.test", "https://platform.test", std::nullopt},
      {"https://platform.test:8443", "https://platform.test:8443/base", std::nullopt},
      {"https://platform.test", "https://platform.test/mobileapi", std::nullopt},
      {"https://platform.test", "https://platform.test?x=1", std::nullopt},
      {"https://platform.test", "https://platform.test#top", std::nullopt},
      {"https://platform.test", "https://user@platform.test", std::nullopt},
      {"https://platform.test", "https://platform.test:", "platform.test"},
      {"https://platform.test", "http://app.mintara.example", std::nullopt},
      {"https://platform.test", "https://reports.mintara.example", std::nullopt},
      {"https://platform.test", "https://mintara.evil.example", std::nullopt},
      {"https://platform.test", "https://app.mintara.example.evil.test", std::nullopt},
      {"https://platform.test", "ftp://platform.test", std::nullopt},
      {"https://platform.test", "https://", std::nullopt},
      {"https://platform.test", "not a url", std::nullopt},
      {"https://platform.test", "", std::nullopt},
  };
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured + " " + c.serverUrl);
    // Has to precede the construction of the service, since serverUrl is judged against the
    // configured platform and the constructor builds the request.
    host->setConfiguration(MintaraConfiguration{c.configured, std::nullopt, std::nullopt});
    auto info = reportServicePlainConfiguration();
    info.serverUrl = c.serverUrl;
    const auto before = server->requestCount();
    auto result = run(ReportAPIService(listComponent(), firstPage(info)));
    if (c.sentTo) {
      ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
      ASSERT_EQ(server->requestCount(), before + 1);
      const auto request = server->requests().back();
      EXPECT_EQ(request.scheme, "https");
      EXPECT_EQ(request.host, *c.sentTo);
      // The user's token travels with each accepted request, which is why the rows are so strict
      // about where one may go.
      EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
      ++sent;
    } else {
      EXPECT_EQ(result.error(), std::optional<Error>(RequestError::invalidURL)) << testing::describe(result.error());
      EXPECT_EQ(server->requestCount(), before);
    }
  }
  // The host is asked for a token once per request sent and not at all for a refused one. With
  // this table that makes 8.
  EXPECT_EQ(host->tokenRequests(), sent);
}

// The expected text is not JSON: its keys are unquoted and come in the order title, key, valType.
// The last row has a key containing quotes and braces; its quotes must come out as \" so that the
// list still holds one entry instead of two, and the title's backslash and newline are escaped as
// well.
TEST_F(ReportAPIServiceTest, KanbanCategoriesAreWrittenAsTheServersListWithEscapedTexts) {
  const std::vector<std::pair<std::vector<KanbanCategory>, std::string>> cases = {
      {{KanbanCategory("K1", "T1", 3)}, R"([{title:"T1",key:"K1",valType:3}])"},
      {{KanbanCategory("a", "A", 1), KanbanCategory("b", "B b", -2)},
       R"([{title:"A",key:"a",valType:1},{title:"B b",key:"b",valType:-2}])"},
      {{}, "[]"},
      {{KanbanCategory(R"(k"},{title:"x)", "T\\1\n", 0)}, R"([{title:"T\\1\n",key:"k\"},{title:\"x",valType:0}])"},
  };
  for (const auto& [categories, expected] : cases) {
    EXPECT_EQ(KanbanReportAPIConfiguration::categoriesArray(categories), expected);
  }
}

// The steps run from nothing stored to something stored. Nothing clears the key in between, so the
// caching fetch must stay last, or the checks for an absent entry would find its reply.
TEST_F(ReportAPIServiceTest, ARepliedPageIsCachedOnlyWhenAskedAndOnlyOnceRead) {
  const auto key = MetaTableKeys::report({"acme", "sales", "orders"});
  reply("POST", routes::viewRecords, "not json");
  ReportAPIService failing(listComponent(), firstPage());
  // Caching is asked for here, so the absent entry can only be due to the reply not being
  // readable.
  failing.shouldCacheResponse = true;
  EXPECT_FALSE(run(failing).isSuccess());
  EXPECT_FALSE(MintaraMetaTable().fetchMeta(key));

  reply("POST", routes::viewRecords, std::string(testing::kListReportReply));
  ASSERT_TRUE(run(ReportAPIService(listComponent(), firstPage())).isSuccess());
  EXPECT_FALSE(MintaraMetaTable().fetchMeta(key));

  ReportAPIService caching(listComponent(), firstPage());
  caching.shouldCacheResponse = true;
  ASSERT_TRUE(run(caching).isSuccess());
  // Compares with the reply's raw bytes: what is stored is the text as received, not a
  // re-serialised form.
  EXPECT_EQ(MintaraMetaTable().fetchMeta(key), testing::dataOf(std::string(testing::kListReportReply)));
}

// The error is thrown by the constructor itself rather than delivered through the promise, so
// building the service is enough and nothing is run.
TEST_F(ReportAPIServiceTest, ANullComponentIsAUsageError) {
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { ReportAPIService service(nullptr, firstPage()); }));
}

}  // namespace
}  // namespace omcore
