/*
 * Runs the pivot service against a canned server and checks both directions: how a reply becomes a
 * URL or an error, and what the query carries. Each fetch() builds a new service, loads it and
 * returns the delivery. The device idiom is shared state, so a test may change it and TearDown
 * puts it back.
 */
#include "omcore/report/services/PivotComponentAPIService.h"

#include <gtest/gtest.h>

#include "omcore/core/APIRunner.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/DeviceInfo.h"
#include "testing/ReportRequestRoutes.h"

namespace omcore {
namespace {

namespace routes = testing::reportRoutes;

class PivotComponentAPIServiceTest : public testing::ReportServiceTest {
 protected:
  void TearDown() override {
    // The idiom is set through static calls and would otherwise carry over into the tests that run
    // next.
    DeviceInfo::resetToDefaults();
    ReportServiceTest::TearDown();
  }
  testing::Delivery<std::string> fetch() {
    return testing::deliver<std::string>(
        [&](auto completion) { loadAPI(PivotComponentAPIService(*testing::reportRoutesInfo()), completion); });
  }
};

TEST_F(PivotComponentAPIServiceTest, RepliesAsATable) {
  struct Case {
    std::string body;
    std::optional<std::string> url;
    std::optional<Error> error;
  };
  // A relative reference passes, as the URL check asks for no scheme or host. The number 5 and
  // null are not text and count as a missing key, whereas "" is text and fails one step later, as
  // an invalid URL. The list ["url"] is valid JSON but no object, so it fails before any key is
  // looked up.
  const std::vector<Case> cases = {
      {routes::pivotReply, "https://reports.mintara.example/pivot/p1?embed=true", std::nullopt},
      {R"({"url":"/pivot/relative"})", "/pivot/relative", std::nullopt},
      {R"({"url":5})", std::nullopt, ParserGeneralError::keyNotFound()},
      {R"({"url":null})", std::nullopt, ParserGeneralError::keyNotFound()},
      {R"({"code":2930,"description":"gone"})", std::nullopt, ParserGeneralError::keyNotFound()},
      {R"({"url":""})", std::nullopt, Error(ResponseError::invalidURL)},
      {R"({"url":"http://[broken"})", std::nullopt, Error(ResponseError::invalidURL)},
      {R"(["url"])", std::nullopt, Error(ResponseError::invalidJSON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    reply("GET", routes::viewRecords, c.body);
    auto delivery = fetch();
    EXPECT_TRUE(delivery.onDefaultQueue);
    if (c.url) {
      ASSERT_TRUE(delivery.result.isSuccess()) << testing::describe(delivery.result.error());
      EXPECT_EQ(delivery.result.value(), *c.url);
    } else {
      EXPECT_EQ(delivery.result.error(), c.error) << testing::describe(delivery.result.error());
    }
  }
}

TEST_F(PivotComponentAPIServiceTest, DeviceTypeFollowsTheIdiomAndTheVersionIsFixed) {
  reply("GET", routes::viewRecords, routes::pivotReply);
  for (const auto& [idiom, deviceType] : std::vector<std::pair<UserInterfaceIdiom, std::string>>{
           {UserInterfaceIdiom::phone, "2"}, {UserInterfaceIdiom::pad, "3"}, {UserInterfaceIdiom::desktop, "3"}}) {
    // This has to come before fetch(), since the service reads the device type in its constructor.
    DeviceInfo::setUserInterfaceIdiom(idiom);
    ASSERT_TRUE(fetch().result.isSuccess());
    // The server keeps the requests of earlier rounds, so this round's request is the last one.
    const auto request = server->requests().back();
    EXPECT_EQ(testing::queryItems(request), (testing::QueryList{{"deviceType", deviceType},
                                                                {"omversion", "2.2"},
                                                                {"viewmeta", "true"},
                                                                {"om_language", "fr"},
                                                                {"om_locale", "de"}}))
        << rawValue(idiom);
  }
  EXPECT_TRUE(PivotComponentAPIService(*testing::reportRoutesInfo()).customUrlRequest.retryForNetworkConnectionLost);
}

}  // namespace
}  // namespace omcore
