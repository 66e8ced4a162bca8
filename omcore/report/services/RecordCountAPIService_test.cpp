/*
 * Checks the record count service against a canned server: which reply bodies give a number, 0 or
 * an error, what the query contains, and that an unusable report name stops the call before
 * anything is sent. count() builds the service from the shared report info and a configuration,
 * loads it and returns the delivery. The tests start from plainConfiguration() and change only
 * what they examine.
 */
#include "omcore/report/services/RecordCountAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "testing/ReportRequestRoutes.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::Reply;
namespace routes = testing::reportRoutes;

class RecordCountAPIServiceTest : public testing::ReportServiceTest {
 protected:
  testing::Delivery<std::int64_t> count(const ReportAPIConfiguration& configuration) {
    return testing::deliver<std::int64_t>([&](auto completion) {
      loadAPI(RecordCountAPIService(*testing::reportRoutesInfo(), configuration), completion);
    });
  }
  // The device type is the only parameter the service takes from this configuration; iPad is sent
  // as "3".
  static ReportAPIConfiguration plainConfiguration() {
    return ReportAPIConfiguration(std::nullopt, std::nullopt, ReportAPIConfiguration::DeviceType::iPad, {},
                                  std::nullopt, std::nullopt, nullptr);
  }
};

TEST_F(RecordCountAPIServiceTest, CountsAsATable) {
  struct Case {
    std::string body;
    std::optional<std::int64_t> count;
    std::optional<Error> error;
  };
  // 99999999999999999999 lies above the 64-bit limit of 9223372036854775807, and 4.5 stops the
  // parse at the point, so both count as 0. The value true is neither text nor number and is
  // treated as a missing key. The object with code 2930 has no "result" and is reported by that
  // key, not by its message.
  const std::vector<Case> cases = {
      {R"({"result":{"records_count":42}})", 42, std::nullopt},
      {R"({"result":{"records_count":"42"}})", 42, std::nullopt},
      {R"({"result":{"records_count":"-3"}})", -3, std::nullopt},
      {R"({"result":{"records_count":""}})", 0, std::nullopt},
      {R"({"result":{"records_count":"12a"}})", 0, std::nullopt},
      {R"({"result":{"records_count":" 42"}})", 0, std::nullopt},
      {R"({"result":{"records_count":"99999999999999999999"}})", 0, std::nullopt},
      {R"({"result":{"records_count":4.5}})", 0, std::nullopt},
      {R"({"result":{"records_count":true}})", std::nullopt, ParsingError::valueNotFound("records_count")},
      {R"({"result":{}})", std::nullopt, ParsingError::valueNotFound("records_count")},
      {R"({"result":"42"})", std::nullopt, ParsingError::valueNotFound("result")},
      {R"({"code":2930,"message":"No such report"})", std::nullopt, ParsingError::valueNotFound("result")},
      {"[1]", std::nullopt, Error(ResponseError::invalidJSON)},
      {"records", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reply("GET", routes::recordCount, c.body);
    auto delivery = count(plainConfiguration());
    EXPECT_TRUE(delivery.onDefaultQueue);
    if (c.count) {
      ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
      EXPECT_EQ(delivery.result.value(), *c.count);
    } else {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
    }
  }
}

TEST_F(RecordCountAPIServiceTest, SendsOnlyTheStateItReads) {
  reply("GET", routes::recordCount, routes::recordCountReply);
  auto configuration = plainConfiguration();
  // None of the settings changed here may show up in the request: the service does not read them,
  // and the host asserted below is not the one in serverUrl.
  configuration.recordID = "r9";
  configuration.setCriteria = true;
  configuration.serverUrl = "https://elsewhere.mintara.example";
  Column shown("Name", "Name", ColumnType::singleline, ColumnProperty::none(), true, true, ColumnAccessType::report);
  configuration.columns = {shown};
  ASSERT_TRUE(count(configuration).result.isSuccess());
  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.host, "platform.test");
  EXPECT_EQ(testing::queryItems(request),
            (testing::QueryList{{"deviceType", "3"}, {"om_language", "fr"}, {"om_locale", "de"}}));
  EXPECT_TRUE(request.body.empty());
}

TEST_F(RecordCountAPIServiceTest, AReportNameThatIsADotSegmentSendsNothing) {
  // A path segment ".." would climb out of the report's part of the path, so it is refused. The
  // constructor does not throw; the error arrives through the promise, and the request count of 0
  // shows that nothing went out.
  const ReportInfo report(std::nullopt, "acme", "sales", "..", ComponentType::report, std::nullopt, std::nullopt, false,
                          std::nullopt);
  auto delivery = testing::deliver<std::int64_t>(
      [&](auto completion) { loadAPI(RecordCountAPIService(report, plainConfiguration()), completion); });
  EXPECT_EQ(delivery.result.error(), std::optional<Error>(RequestError::invalidURL));
  EXPECT_EQ(server->requestCount(), 0u);
}

}  // namespace
}  // namespace omcore
