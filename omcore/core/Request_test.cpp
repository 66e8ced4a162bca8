#include "omcore/core/Request.h"

#include <gtest/gtest.h>

#include <chrono>

#include "omcore/core/MintaraError.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;

TEST(Request, SmokeBuildsAnAnonymousRequest) {
  Parameters parameters;
  parameters.set("q", "a+b&c=d");
  Request request(Request::WithServerURL{.serverURL = "https://h.test:8443", .path = "api/v2/x",
                                         .parameters = parameters, .isAuthenticationRequired = false,
                                         .isLanguageRequired = false});
  auto built = request.urlRequest().wait(10s);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(built->url, "https://h.test:8443/api/v2/x?q=a%2Bb%26c=d");
}

}  // namespace
}  // namespace omcore
