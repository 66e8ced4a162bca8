/*
 * Runs the font service against a scripted server and checks both sides: the request that goes out
 * and the value or error that comes back. Each test scripts the reply first, then starts a service
 * and waits for its promise to settle.
 */
#include "omcore/app/FontAPIService.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::QueryList;
using testing::queryItems;

class FontAPIServiceTest : public testing::ServiceTest {};

TEST_F(FontAPIServiceTest, SendsOnlyTheFontNameAndHandsTheResponseObjectOver) {
  // A chosen language does not reach this request.
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  // The code 9999 is not the success code, yet the call must still succeed.
  reply("GET", "/api/v2/fontdetails",
        R"({"code":9999,"response":{"font_url":"https://cdn.test/f.ttf","faces":[1,2],"name":"Noto Sans"}})");
  // The "&" in the name would start a second query item if it were sent unescaped.
  auto result = testing::settle(std::make_shared<FontAPIService>("Noto Sans&Co")->execute());
  ASSERT_TRUE(result.resolve()) << testing::describe(result.error());
  ASSERT_TRUE(result.value().has_value());
  // Handed over as it came, member order included; the code is not looked at.
  EXPECT_EQ(result.value()->dump(), R"({"font_url":"https://cdn.test/f.ttf","faces":[1,2],"name":"Noto Sans"})");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/api/v2/fontdetails");
  // Comparing the whole list also proves that no language item was added.
  EXPECT_EQ(queryItems(request), (QueryList{{"font_name", "Noto Sans&Co"}}));
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
}

TEST_F(FontAPIServiceTest, AResponseThatIsNoObjectIsAnAbsentResult) {
  const char* bodies[] = {R"({"response":[1]})", R"({"response":"font"})", R"({"code":3000})", R"({"response":null})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    reply("GET", "/api/v2/fontdetails", std::string(body));
    // A service runs once, so each body gets a new one.
    auto result = testing::settle(std::make_shared<FontAPIService>("f")->execute());
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_FALSE(result.value().has_value());
  }
}

TEST_F(FontAPIServiceTest, ABodyThatIsNoJSONObjectFails) {
  // The empty array is valid JSON and still fails, because the reader accepts only an object at
  // the top level.
  for (const char* body : {"font", "[]", ""}) {
    SCOPED_TRACE(body);
    server->on("GET", "/api/v2/fontdetails", testing::Reply::text(200, body));
    auto result = testing::settle(std::make_shared<FontAPIService>("f")->execute());
    EXPECT_EQ(result.error(), Error(ResponseError::invalidJSON)) << testing::describe(result.error());
  }
}

}  // namespace
}  // namespace omcore
