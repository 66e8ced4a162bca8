/*
 * Checks the record summary download against a scripted test server, from the query it sends to
 * the way its replies are sorted into documents and errors. The fixture supplies a fixed report, a
 * helper that runs the service through loadAPI and a filter for the language items. One test walks
 * through the optional parameters, the next through reply bodies and statuses, and the last covers
 * the texts of the action type that ends up in the query.
 */
#include "omcore/report/services/CustomRecordSummaryExportAPI.h"

#include <gtest/gtest.h>

#include "omcore/app/ReportInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::Reply;

class RecordSummaryExportTest : public testing::ServiceTest {
 protected:
  // Must stay in step with ordersReport() and the record id "42" used by the tests: workspace,
  // app, report and record each fill one segment.
  static constexpr const char* kPath = "/mobileapi/v2/acme/orders/view/All_Orders/42/getrecordsummary";
  static ReportInfo ordersReport() {
    return ReportInfo(std::nullopt, "acme", "orders", "All_Orders", ComponentType::report, std::nullopt, std::nullopt,
                      false, std::nullopt);
  }
  // Drops the two language items, which are not set by the service's own parameter code, and keeps
  // the order of the rest so that the comparison also checks order.
  static QueryList withoutLanguage(const testing::RecordedRequest& request) {
    QueryList items;
    for (auto& item : testing::queryItems(request)) {
      if (item.first != "om_language" && item.first != "om_locale") items.push_back(item);
    }
    return items;
  }
  testing::Delivery<Data> run(const CustomRecordSummaryExportAPI& service) {
    return testing::deliver<Data>([&](auto completion) { loadAPI(service, completion); });
  }
};

TEST_F(RecordSummaryExportTest, ParametersInOrder) {
  server->on("GET", kPath, Reply::text(200, "%PDF-1.4"));
  struct Case {
    std::optional<bool> printTemplate;
    std::optional<AuditActionType> action;
    QueryList query;
  };
  // The third case holds a false print template, which must send the same as an absent one: no
  // "isPrintTemplate" item.
  const std::vector<Case> cases = {
      {true, AuditActionType::export_, {{"isPrintTemplate", "true"}, {"actiontype", "export"}, {"isPDFDownload", "true"}}},
      {std::nullopt, std::nullopt, {{"isPDFDownload", "true"}}},
      {false, AuditActionType::print, {{"actiontype", "print"}, {"isPDFDownload", "true"}}},
  };
  // Counts the requests expected so far, so each case must send exactly one: after the second case
  // the server has to have seen two.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    auto delivery = run(CustomRecordSummaryExportAPI(ordersReport(), "42", c.printTemplate, c.action));
    ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
    EXPECT_EQ(*delivery.result.resolve(), testing::dataOf("%PDF-1.4"));
    ASSERT_EQ(server->requests().size(), ++sent);
    auto request = server->requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(withoutLanguage(request), c.query);
    EXPECT_TRUE(request.header("Authorization"));
  }
}

TEST_F(RecordSummaryExportTest, OnlyADocumentIsAnAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<Error> error;  // nothing: the body is the answer
  };
  // A 200 reply counts as an error only when it carries the error object: a code without a
  // description, or an HTML text, is still delivered as the document. The case with leading white
  // space shows that the object is recognised even when "{" is not the first byte.
  const std::vector<Case> cases = {
      {"a document", 200, "%PDF-1.7 ...", std::nullopt},
      {"an HTML text at 200", 200, "<html>Something went wrong</html>", std::nullopt},
      {"JSON without description", 200, R"({"code":3000})", std::nullopt},
      {"the server's error object", 200, R"({"code":2930,"description":"No permission"})",
       Error(ReportError::serverError(2930, "No permission"))},
      {"the error object with white space first", 200, "\n {\"code\":7110,\"description\":\"x\"}",
       Error(ReportError::serverError(7110, "x"))},
      {"an error page", 500, "<html>oops</html>", Error(HTTPStatusError{500})},
      {"not found", 404, "gone", Error(HTTPStatusError{404})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is the same in each round, so this reply has to take the place of the one set in
    // the round before.
    server->on("GET", kPath, Reply::text(c.status, c.body));
    auto delivery = run(CustomRecordSummaryExportAPI(ordersReport(), "42", std::nullopt, std::nullopt));
    if (c.error) {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
    } else {
      ASSERT_TRUE(delivery.result.resolve()) << testing::describe(delivery.result.error());
      EXPECT_EQ(*delivery.result.resolve(), testing::dataOf(c.body));
    }
  }
}

TEST(AuditActionTypeRawValues, ExactMatchOnly) {
  EXPECT_EQ(rawValue(AuditActionType::print), "print");
  EXPECT_EQ(rawValue(AuditActionType::export_), "export");
  EXPECT_EQ(auditActionTypeFromRawValue("print"), AuditActionType::print);
  EXPECT_EQ(auditActionTypeFromRawValue("export"), AuditActionType::export_);
  // Different case, an empty text and a trailing space must each be refused, as the reading
  // neither folds case nor trims.
  for (const char* text : {"Print", "EXPORT", "", "export "}) {
    EXPECT_EQ(auditActionTypeFromRawValue(text), std::nullopt) << text;
  }
  EXPECT_STREQ(caseName(AuditActionType::export_), "export");
}

}  // namespace
}  // namespace omcore
