/*
 * Runs the VR sign-out against a canned server and checks both the request that goes out and the
 * outcome that comes back. The fixture's helper turns the completion-based call into a value
 * holding the result and whether it arrived on the default queue. The tests then vary the reply,
 * the network and the library's configuration. The last one checks the status error type by
 * itself.
 */
#include "omcore/core/VRMintaraAPIService.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::RecordedRequest;
using testing::Reply;

/// The sign-out always goes over HTTPS to the accounts domain the host gives.
class VRMintaraAPIServiceTest : public testing::ServiceTest {
 protected:
  /// "platform.test": the canned session's server, given as the accounts domain.
  std::string domain() const { return server->baseURL().substr(std::string("https://").size()); }

  // Hands the service a completion made by the test support and returns what that completion
  // received, so the tests can read the outcome in a straight line.
  testing::Delivery<bool> logout(const std::string& accountsDomain, const std::string& token) {
    return testing::deliver<bool>([&](ResultCompletion<bool> completion) {
      VRMintaraAPIService::logoutVRMintaraAuthtoken(accountsDomain, token, std::move(completion));
    });
  }
};

// A language and an environment are set on the host first, so the missing language items are a
// decision of the request and not just an unset value, while the environment headers must still
// appear.
TEST_F(VRMintaraAPIServiceTest, SendsTheTokenInTheQueryWithoutAuthorization) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  host->setEnvironment(Environment::development, "9");
  server->on("GET", "/apiauthtoken/delete", Reply::json(200, R"({"result":"success"})"));

  // The token mixes characters that would break a query if sent raw: "+" becomes %2B, "&" %26, "="
  // %3D, the space %20, and the two bytes of the accented letter %C3%A9.
  auto outcome = logout(domain(), "a+b&c=d \xC3\xA9");
  EXPECT_EQ(outcome.result, Result<bool>::success(true)) << testing::describe(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "GET");
  // Always HTTPS, to the domain as given.
  EXPECT_EQ(request.scheme, "https");
  EXPECT_EQ(request.host, domain());
  // Percent-encoded as every query is; no language items even though the host chose one.
  EXPECT_EQ(request.target, "/apiauthtoken/delete?authtoken=a%2Bb%26c=d%20%C3%A9");
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
  // The host must not even be asked for a token, which is a stronger check than the missing
  // header.
  EXPECT_EQ(host->tokenRequests(), 0);
  EXPECT_EQ(request.header("User-Agent"), "iOSAPISDK");
  EXPECT_EQ(request.header("OMMobVersion"), "1");
  EXPECT_EQ(request.header("environment"), "development");
  EXPECT_EQ(request.header("demo_user_id"), "9");
  EXPECT_TRUE(request.body.empty());
}

// Walks through statuses and bodies to fix which check wins when several could apply.
TEST_F(VRMintaraAPIServiceTest, OnlyA2xxReplyIsASignOut) {
  struct Case {
    int status;
    std::string body;
    std::optional<Error> error;  // nullopt: success(true)
  };
  // An error code inside a 200 still counts as success, except 4590, which the transport turns
  // into inPublishMode. The 500 with a body that is not UTF-8 yields HTTPStatusError{500}, so the
  // status is checked before the text. The same kind of broken body under a 200 gives
  // invalidString. The explicit lengths keep the byte counts plain.
  const std::vector<Case> cases = {
      {200, R"({"code":9999,"message":"token not found"})", std::nullopt},
      {200, "", std::nullopt},
      {204, "", std::nullopt},
      {299, "ok", std::nullopt},
      {500, "boom", Error(HTTPStatusError{500})},
      {404, "", Error(HTTPStatusError{404})},
      {403, "{}", Error(HTTPStatusError{403})},
      {500, std::string("\xff\xfe", 2), Error(HTTPStatusError{500})},
      // The transport's own mapping comes first.
      {401, R"({"code":1030})", Error(CommonError::authError(AuthError::invalidToken))},
      {401, "no", Error(CommonError::responseError(ResponseError::invalidJSON))},
      {400, "bad", Error(CommonError::networkError(NetworkError::emptyResponse))},
      {302, "", Error(CommonError::responseError(ResponseError::httpRedirect))},
      {200, R"({"code":4590})", Error(EnvironmentError::inPublishMode)},
      {200, std::string("ok\xff", 3), Error(ResponseError::invalidString)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // The reply is registered again for each row, just before the call that uses it.
    server->on("GET", "/apiauthtoken/delete", Reply::text(c.status, c.body));
    auto outcome = logout(domain(), "t");
    EXPECT_TRUE(outcome.onDefaultQueue);
    if (c.error) {
      EXPECT_EQ(outcome.result.error(), c.error) << testing::describe(outcome.result.error());
    } else {
      EXPECT_EQ(outcome.result, Result<bool>::success(true)) << testing::describe(outcome.result.error());
    }
  }
  // One request per row shows that a failed sign-out is not repeated, not even after a 401.
  EXPECT_EQ(server->requestCount(), cases.size());
}

TEST_F(VRMintaraAPIServiceTest, WithoutANetworkNothingIsSent) {
  // Makes the library see no network, whatever the state of the machine running the test.
  Reachability::setOverride(false);
  auto outcome = logout(domain(), "t");
  EXPECT_EQ(outcome.result.error(), std::optional<Error>(CommonError::networkError(NetworkError::noNetwork)))
      << testing::describe(outcome.result.error());
  EXPECT_TRUE(outcome.onDefaultQueue);
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(VRMintaraAPIServiceTest, WorksBeforeTheLibraryIsConfigured) {
  // With no shared manager the service passes a null authService, so there is no delegate to
  // supply environment headers. The request must go out all the same.
  SDKManager::setShared(nullptr);
  server->on("GET", "/apiauthtoken/delete", Reply::text(200));
  auto outcome = logout(domain(), "t");
  EXPECT_EQ(outcome.result, Result<bool>::success(true)) << testing::describe(outcome.result.error());
  const auto request = onlyRequest();
  EXPECT_EQ(request.headerCount("environment"), 0u);
  EXPECT_EQ(request.headerCount("Authorization"), 0u);
}

// A transfer failure must keep its own type, so the host can still read the URLError code instead
// of a general network error.
TEST_F(VRMintaraAPIServiceTest, APlatformErrorArrivesUnchanged) {
  server->onServer("accounts.unreachable.test", "GET", "/apiauthtoken/delete",
                   testing::CannedReply::failure(URLError::cannotConnectToHost));
  auto outcome = logout("accounts.unreachable.test", "t");
  // Both ASSERTs guard the pointer: the first makes sure there is an error to look into, the
  // second that it holds a URLError.
  ASSERT_TRUE(outcome.result.isFailure());
  const auto* error = outcome.result.error()->getIf<URLError>();
  ASSERT_NE(error, nullptr) << testing::describe(outcome.result.error());
  EXPECT_EQ(error->code, URLError::cannotConnectToHost);
}

// Two status errors are equal only if their statuses match, which the table of replies above
// relies on to tell a 500 from a 404.
TEST(HTTPStatusError, DescribesItsStatus) {
  EXPECT_EQ(Error(HTTPStatusError{503}).description(), "HTTPStatusError(503)");
  EXPECT_NE(Error(HTTPStatusError{503}), Error(HTTPStatusError{500}));
}

}  // namespace
}  // namespace omcore
