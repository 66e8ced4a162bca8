/*
 * Checks what the export and audit services send and how they read the answer, against a canned
 * server. A test registers a reply for a path, builds a service and hands it to `run`, which sends
 * it through `loadAPI` and returns the delivered result. The recorded request is then compared
 * item by item, in order, once the language items are taken out. Cases of one test share one
 * server, so the running request count tells which request belongs to which case.
 */
#include "omcore/report/services/ReportExportAPI.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/OLog.h"
#include "omcore/platform/URLError.h"
#include "omcore/report/services/AuditAPIService.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;

class ReportExportTest : public testing::ServiceTest {
 protected:
  // The names from `ordersReport` make up the middle of both paths: "acme", "orders" and
  // "All_Orders". A change to one has to be made in the other two places as well.
  static constexpr const char* kExportPath = "/api/v2/acme/orders/report/All_Orders/export";
  static constexpr const char* kAuditPath = "/mobileapi/v2/acme/orders/report/All_Orders/audit";
  static std::shared_ptr<const ReportInfo> ordersReport() {
    return std::make_shared<const ReportInfo>(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report,
                                              std::nullopt, std::nullopt, false, std::nullopt);
  }
  static ReportAPIConfiguration plainConfig() { return ReportAPIConfiguration::defaultConfiguration(); }
  /// Sorted by Name, with an open-URL query text.
  static ReportAPIConfiguration shownConfig() {
    // Expected in a query as "sortBy" with "Name:true;", where true stands for ascending, followed
    // by "zone" with "north".
    ReportQueryItems items;
    items.sortedColumns = std::vector<SortableColumn>{
        SortableColumn("Name", "Name", ColumnType::singleline, {}, ColumnProperty::none(), SortOrderType::ascending)};
    auto config = plainConfig();
    config.queryItems = items;
    config.queryString = "zone=north";
    return config;
  }
  // Language items are left out so that the expected lists hold only what the service adds itself.
  // The remaining items keep their order and any duplicates, so comparing two lists checks the
  // order too.
  static QueryList withoutLanguage(const testing::RecordedRequest& request) {
    QueryList items;
    for (auto& item : testing::queryItems(request)) {
      if (item.first != "om_language" && item.first != "om_locale") items.push_back(item);
    }
    return items;
  }
  // The result type is taken from the service, so the same helper delivers file data for an export
  // and a bool for an audit entry.
  template <class Service>
  testing::Delivery<typename Service::ResultType> run(const Service& service) {
    return testing::deliver<typename Service::ResultType>([&](auto completion) { loadAPI(service, completion); });
  }
};

TEST_F(ReportExportTest, ParametersInOrder) {
  server->on("GET", kExportPath, Reply::text(200, "a,b\n1,2\n"));
  const auto csv = ExportConfiguration::config(ExportFileType::csv, "orders");
  const auto pdf = ExportConfiguration::config(ExportFileType::pdf, "orders");
  const auto xls = ExportConfiguration::config(ExportFileType::xls, "orders");
  struct Case {
    const char* name;
    ReportExportAPI api;
    QueryList query;
  };
  // Selected ids stand between the file type and the sort, joined by commas: "a", "b" and "c"
  // become "a,b,c". An empty selection still sends "om_SelectedRecId", with an empty value, while
  // `allRecords` sends no such item. "export_config" is last, after the query text. The case built
  // from three names must reach the same path as those built from a `ReportInfo`.
  const std::vector<Case> cases = {
      {"all as CSV", ReportExportAPI(ordersReport(), ReportExportAPI::ActionType::allRecords(), plainConfig(), csv),
       {{"filetype", "csv"}, {"export_config", csv.configJSON()}}},
      {"selected as PDF, shown as sorted",
       ReportExportAPI(ordersReport(), ReportExportAPI::ActionType::selectedRecords({"a", "b", "c"}), shownConfig(), pdf),
       {{"filetype", "pdf"}, {"om_SelectedRecId", "a,b,c"}, {"sortBy", "Name:true;"}, {"zone", "north"},
        {"export_config", pdf.configJSON()}}},
      {"no selected ids", ReportExportAPI(ordersReport(), ReportExportAPI::ActionType::selectedRecords({}), plainConfig(), xls),
       {{"filetype", "xls"}, {"om_SelectedRecId", ""}, {"export_config", xls.configJSON()}}},
      {"by names", ReportExportAPI("acme", "orders", "All_Orders", ReportExportAPI::ActionType::allRecords(), plainConfig(), xls),
       {{"filetype", "xls"}, {"export_config", xls.configJSON()}}},
  };
  // The server keeps the requests of earlier cases, so the total must grow by exactly one per
  // case. Only then is `back()` the request of the current case.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto delivery = run(c.api);
    // An ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_EQ(*delivery.result.resolve(), testing::dataOf("a,b\n1,2\n"));
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kExportPath);
    EXPECT_EQ(withoutLanguage(request), c.query);
    EXPECT_TRUE(request.body.empty());
  }
}

// Ids are joined by commas, so an id that holds one would change the selection: "ok" and "a,b"
// would arrive as "ok,a,b", three ids instead of two. The valid "ok" in front shows that one bad
// id refuses the whole selection rather than being dropped from it.
TEST_F(ReportExportTest, SelectedIDsThatWouldChangeTheListSendNothing) {
  const auto csv = ExportConfiguration::config(ExportFileType::csv, "orders");
  for (std::string id : {"a,b", "1 || 1", "", "x&y=z"}) {
    SCOPED_TRACE(id);
    auto delivery = run(ReportExportAPI(ordersReport(), ReportExportAPI::ActionType::selectedRecords({"ok", id}),
                                        plainConfig(), csv));
    // The refusal arrives through the completion like any other failure; building the service does
    // not throw.
    EXPECT_EQ(delivery.result.error(), std::optional<Error>(CommonError::requestError(RequestError::invalidRequest)))
        << testing::describe(delivery.result.error());
  }
  EXPECT_TRUE(server->requests().empty());
}

// A reply with status 200 counts as the file even if it is HTML, but a JSON object with "code" and
// "description" is read as a server error. With status 500 the body does not matter and the error
// carries the status.
TEST_F(ReportExportTest, OnlyTheFileIsAnAnswer) {
  const auto csv = ExportConfiguration::config(ExportFileType::csv, "orders");
  const ReportExportAPI api(ordersReport(), ReportExportAPI::ActionType::allRecords(), plainConfig(), csv);
  struct Case {
    int status;
    std::string body;
    // Empty when the body itself is expected back, byte for byte.
    std::optional<Error> error;
  };
  const std::vector<Case> cases = {
      {200, "<html>Error</html>", std::nullopt},
      {200, R"({"code":2945,"description":"Export is disabled"})", Error(ReportError::serverError(2945, "Export is disabled"))},
      {500, "oops", Error(HTTPStatusError{500})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    server->on("GET", kExportPath, Reply::text(c.status, c.body));
    auto delivery = run(api);
    if (c.error) {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
    } else {
      ASSERT_TRUE(delivery.result.resolve());
      EXPECT_EQ(*delivery.result.resolve(), testing::dataOf(c.body));
    }
  }
}

TEST_F(ReportExportTest, ThePasswordTravelsOnlyInTheRequest) {
  // Capturing starts before the first export, so that messages from all five runs are searched at
  // the end.
  testing::DiagnosticsCapture diagnostics;
  // The log is shared by the whole process; entries left from before this test must not be
  // searched.
  OLog::shared()->clearLogs();
  const std::string secret = "Pa55-word-7f3a";
  ExportConfiguration config("orders", ExportConfiguration::ExportType::csv(), ExportConfiguration::FilterType::all(),
                             ExportConfiguration::Password::password(secret, secret));
  const ReportExportAPI api(ordersReport(), ReportExportAPI::ActionType::allRecords(), plainConfig(), config);
  std::vector<std::string> errorTexts;
  // One success followed by four different failures: an HTTP status, an error object in a 200
  // reply and two transport failures. Each takes its own way to an error text.
  for (auto reply : {testing::CannedReply(Reply::text(200, "x")), testing::CannedReply(Reply::text(404, "gone")),
                     testing::CannedReply(Reply::json(200, R"({"code":1,"description":"d"})")),
                     testing::CannedReply::failure(-1001), testing::CannedReply::failure(-1202)}) {
    server->on("GET", kExportPath, reply);
    auto delivery = run(api);
    if (delivery.result.error()) {
      errorTexts.push_back(delivery.result.error()->description());
      if (const auto* failure = delivery.result.error()->getIf<URLError>()) {
        // The failing URL ends at the path. Its query would hold "export_config", and with it the
        // password.
        EXPECT_EQ(failure->failingURL, "https://platform.test/api/v2/acme/orders/report/All_Orders/export");
      }
    }
  }
  // Five replies less the one that succeeds. Without this check the search through the error texts
  // could pass on an empty list.
  ASSERT_EQ(errorTexts.size(), 4u);
  // It did go to the server, inside "export_config".
  bool sentInConfig = false;
  for (const auto& request : server->requests()) {
    for (const auto& [name, value] : testing::queryItems(request)) {
      if (name == "export_config") sentInConfig = JSON::parse(value)["password"] == secret;
    }
  }
  // Gives the searches below their meaning: they would also pass if the password had never been
  // part of the request.
  EXPECT_TRUE(sentInConfig);
  for (const auto& text : errorTexts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  for (const auto& entry : OLog::shared()->logs()) EXPECT_EQ(entry.find(secret), std::string::npos) << entry;
  for (const auto& diagnostic : diagnostics.all()) {
    EXPECT_EQ(diagnostic.message.find(secret), std::string::npos) << diagnostic.message;
  }
}

// An audit entry is a POST whose values all travel in the query, the body staying empty. The count
// is sent as decimal text, 25 as "25", and the sort and query text of the configuration come after
// it.
TEST_F(ReportExportTest, AuditEntryParametersInOrder) {
  reply("POST", kAuditPath, R"({"code":3000,"success":true})");
  struct Case {
    AuditActionType action;
    std::int64_t count;
    ReportAPIConfiguration config;
    QueryList query;
  };
  const std::vector<Case> cases = {
      {AuditActionType::export_, 25, plainConfig(), {{"actiontype", "export"}, {"record_count", "25"}}},
      {AuditActionType::print, 3, shownConfig(),
       {{"actiontype", "print"}, {"record_count", "3"}, {"sortBy", "Name:true;"}, {"zone", "north"}}},
  };
  std::size_t sent = 0;
  for (const auto& c : cases) {
    // The pointer returned by `ordersReport` is a temporary that lives to the end of this
    // statement, so the report stays valid for the whole run.
    auto delivery = run(AuditAPIService(*ordersReport(), c.action, c.count, c.config));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    // The line above checks only that a result was delivered; this one checks that the bool in it
    // is true.
    EXPECT_TRUE(*delivery.result.resolve());
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kAuditPath);
    EXPECT_EQ(withoutLanguage(request), c.query);
    EXPECT_TRUE(request.body.empty());
  }
}

// An entry that the server did not accept is still a delivered result, namely false. Only a reply
// of the wrong shape is an error.
TEST_F(ReportExportTest, AuditRepliesAreTrueOnlyForCode3000AndSuccess) {
  struct Case {
    const char* reply;
    bool accepted;
  };
  // The code may be a number or a text that is a number as a whole, so "3000" passes and "3000x"
  // does not. Success may be true, "true", 1 or 1.0; the number 2 and the texts "1" and "True"
  // count as false. A missing member also gives false.
  const std::vector<Case> cases = {
      {R"({"code":3000,"success":true})", true},     {R"({"code":3000,"success":"true"})", true},
      {R"({"code":"3000","success":true})", true},   {R"({"code":3000})", false},
      {R"({"success":true})", false},                {R"({"code":3001,"success":true})", false},
      {R"({"code":3000,"success":false})", false},   {R"({"code":3000,"success":1})", true},
      {R"({"code":3000,"success":1.0})", true},      {R"({"code":3000,"success":0})", false},
      {R"({"code":3000,"success":2})", false},       {R"({"code":3000,"success":"1"})", false},
      {R"({"code":3000,"success":"True"})", false},  {R"({"code":"3000x","success":true})", false},
      {R"({"code":true,"success":true})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    reply("POST", kAuditPath, c.reply);
    auto delivery = run(AuditAPIService(*ordersReport(), AuditActionType::print, 1, plainConfig()));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_EQ(*delivery.result.resolve(), c.accepted);
  }
  // A list has no members to read, so it is an error and not a false.
  reply("POST", kAuditPath, "[]");
  auto list = run(AuditAPIService(*ordersReport(), AuditActionType::print, 1, plainConfig()));
  EXPECT_EQ(list.result.error(), std::optional<Error>(Error(ResponseError::invalidJSON)));
}

}  // namespace
}  // namespace omcore
