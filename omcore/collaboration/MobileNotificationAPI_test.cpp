/*
 * Feeds reply bodies straight to the static `parseResponse`, with no request sent, and checks that
 * a JSON object gives a yes or a no while anything else throws.
 */
#include "omcore/collaboration/MobileNotificationAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"
#include "testing/Await.h"
#include "testing/TestData.h"

namespace omcore {
namespace {

TEST(MobileNotificationAPI, TheSwitchHoldsOnlyForTheIntegerCode3000) {
  struct Case {
    const char* reply;
    std::optional<bool> switched;  // nothing: the reply fails with invalidJSON
  };
  const std::vector<Case> cases = {
      {R"({"code":3000})", true},
      {R"({"code":"3000"})", false},
      {R"({"code":2999,"message":"no"})", false},
      {R"({"code":3000.5})", false},
      {R"({"message":"ok"})", false},
      {"true", std::nullopt},
      {"[]", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto data = testing::dataOf(c.reply);
    // The test is for presence, not for the value: an expected `false`, as for code 2999, also
    // takes this branch and must come back as a result, not as a throw.
    if (c.switched) {
      EXPECT_EQ(MobileNotificationAPI::parseResponse(data), *c.switched);
    } else {
      EXPECT_EQ(testing::thrownError([&] { (void)MobileNotificationAPI::parseResponse(data); }),
                Error(ResponseError::invalidJSON));
    }
  }
}

}  // namespace
}  // namespace omcore
