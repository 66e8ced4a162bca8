/*
 * Checks how a request made from loose text parts is built, sent and answered, by comparing what a
 * loopback server recorded with what the caller gave. The path splitter is tested first by direct
 * calls. The fixture tests then set up `host` and `server`, run `execute()` through `settle` and
 * read the recorded requests, so replies and host settings must be in place before a wrapper is
 * constructed. The last two tests stand outside the fixture and set `SDKManager::shared()`
 * themselves.
 */
#include "omcore/core/NetworkServiceWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLError.h"
#include "testing/ServiceTest.h"

namespace omcore {
namespace {

using testing::FakePlatformServer;
using testing::ServiceTest;
using testing::RecordedRequest;
using testing::Reply;
using testing::settle;

using Items = std::vector<URLQueryItem>;

// ---------------------------------------------------------------------------------------------
// Splitting the path text

struct PathCase {
  const char* text;
  std::string path;
  // Compared as an optional, so an absent list and a present but empty list count as different
  // results.
  std::optional<Items> items;
};

TEST(NetworkServiceWrapperPath, SplitsAQueryOfTwoCharactersOrMore) {
  // In the rows with items, "%41" is decoded to "A" while "+" stays a plus. A name without "=" has
  // an absent value, and "e=" has an empty one.
  const std::vector<PathCase> cases = {
      {"data/list", "data/list", std::nullopt},
      {"data/list?a=1&b=2", "data/list", Items{{"a", "1"}, {"b", "2"}}},
      {"x?a=1&a=2", "x", Items{{"a", "1"}, {"a", "2"}}},
      // A one-character query stays in the path, "?" included.
      {"x?a", "x?a", std::nullopt},
      {"x?", "x?", std::nullopt},
      {"x??ab", "x??ab", std::nullopt},
      // One character written with two bytes is still one character.
      {"x?\xC3\xA9", "x?\xC3\xA9", std::nullopt},
      // Pieces after the second "?" are dropped.
      {"x?a=1?b=2", "x", Items{{"a", "1"}}},
      {"?ab", "", Items{{"ab", std::nullopt}}},
      {"x?a=%41+b&flag&e=", "x", Items{{"a", "A+b"}, {"flag", std::nullopt}, {"e", ""}}},
      // A query the URL parser rejects gives the path and no items.
      {"x?a b=1", "x", std::nullopt},
      {"x?a=%G1", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(detail::queryItemsFromPath(c.text), (detail::PathAndQueryItems{c.path, c.items}));
  }
}

// ---------------------------------------------------------------------------------------------
// Against the loopback server

std::vector<std::string> headerNames(const RecordedRequest& request) {
  // Keeps repeats and the recorded order, which is what the position checks compare.
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) names.push_back(name);
  return names;
}

// Gives the index of the first match, or -1 when the name is absent. Since -1 is below every real
// index, callers must rule it out before comparing two positions.
std::ptrdiff_t positionOf(const std::vector<std::string>& names, const std::string& name) {
  auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : found - names.begin();
}

class NetworkServiceWrapperTest : public testing::ServiceTest {};


// Follows one request with every part filled in, from the constructor's arguments to the recorded
// bytes, and the reply back to the caller.
TEST_F(NetworkServiceWrapperTest, SendsThePathQueryMethodHeadersAndBodyAsGiven) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  host->setEnvironment(Environment::stage, "7");
  // Registered with a leading "/", which the path text below lacks, so the reply is found only if
  // the wrapper adds it.
  server->on("PUT", "/data/list", Reply::text(201, "made", {{"X-Reply", "yes"}}));

  // The braces name "X-Custom" first, but a std::map sorts by key, so "Content-Type" is the first
  // of the two to be sent.
  NetworkServiceWrapper service("data/list?a=1&b=x+y&a=3", R"({"k":1})",
                                {{"X-Custom", "v"}, {"Content-Type", "application/json"}}, "PUT", true, true);
  auto result = settle(service.execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  const auto& reply = result.value();
  EXPECT_EQ(reply.response.statusCode, 201);
  EXPECT_EQ(reply.data, dataFromString("made"));
  EXPECT_EQ(reply.response.value("X-Reply"), "yes");

  const auto request = onlyRequest();
  EXPECT_EQ(request.method, "PUT");
  // Repeated names are sent twice; "+" is data; the language items follow the host's.
  EXPECT_EQ(request.target, "/data/list?a=1&b=x%2By&a=3&om_language=fr&om_locale=de");
  EXPECT_EQ(request.bodyString(), R"({"k":1})");
  // A count of one shows that the caller's content type is not joined by a second header of the
  // same name.
  EXPECT_EQ(request.headerCount("Content-Type"), 1u);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("X-Custom"), "v");
  EXPECT_EQ(request.header("environment"), "stage");
  EXPECT_EQ(request.header("demo_user_id"), "7");
  EXPECT_EQ(request.header("Authorization"), "Orvo-oauthtoken test-token");
  EXPECT_EQ(request.header("AGENT-TYPE"), "iOS SDK");
  EXPECT_EQ(request.header("User-Agent"), "iOSAPISDK");

  // The host's headers in the map's order, then the environment, the fixed ones and the token.
  const auto names = headerNames(request);
  const std::vector<std::string> order = {"Content-Type", "X-Custom",  "environment",  "demo_user_id",
                                          "isIndividualApp", "AGENT-TYPE", "OMMobVersion", "Authorization"};
  // Compares neighbours only: eight names give seven comparisons, and together these fix the whole
  // order. Headers that the platform puts between them do not matter.
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    ASSERT_GE(positionOf(names, order[i]), 0);
    if (i > 0) {
      EXPECT_LT(positionOf(names, order[i - 1]), positionOf(names, order[i]));
    }
  }
}

TEST_F(NetworkServiceWrapperTest, OnlyTheSixExactMethodTextsAreKept) {
  // Answers whatever the method is, so a wrongly chosen method shows up in the comparison below
  // and not as an unanswered route.
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200, "ok"); });
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET", "GET"},    {"POST", "POST"}, {"PATCH", "PATCH"}, {"PUT", "PUT"}, {"DELETE", "DELETE"},
      {"OPTIONS", "OPTIONS"}, {"post", "GET"}, {"Delete", "GET"}, {"HEAD", "GET"}, {"FETCH", "GET"}, {"", "GET"},
  };
  for (const auto& [given, sent] : cases) {
    SCOPED_TRACE(given);
    // The server keeps its records from earlier rounds, so each round measures its own growth.
    const auto before = server->requestCount();
    NetworkServiceWrapper service("m", "", {}, given, false, false);
    auto result = settle(service.execute());
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    // Must stop the test on failure: without a record, `back()` on an empty vector would be
    // undefined.
    ASSERT_EQ(server->requestCount(), before + 1);
    EXPECT_EQ(server->requests().back().method, sent);
  }
}

TEST_F(NetworkServiceWrapperTest, EveryReplyStatusFulfilsWithItsBody) {
  struct Case {
    int status;
    std::string body;
  };
  // The bodies with 1030 and 4590 are ones that the mapped fetches of NetworkService turn into
  // errors; here they must come through as data. The 302 has no Location, so there is nothing to
  // follow and it is delivered itself.
  const std::vector<Case> cases = {
      {401, R"({"code":1030})"}, {401, "denied"}, {400, "bad"},      {302, ""},
      {404, "missing"},          {500, "boom"},   {200, R"({"code":4590})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    // Each round uses the same method and path, so it relies on this registration taking the place
    // of the one before.
    server->on("POST", "/status", Reply::text(c.status, c.body));
    NetworkServiceWrapper service("/status", "", {}, "POST", false, false);
    auto result = settle(service.execute());
    ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
    EXPECT_EQ(result.value().response.statusCode, c.status);
    // An absent body and an empty one both read as "" here, which the 302 row needs.
    EXPECT_EQ(stringFromData(result.value().data.value_or(Data{})), c.body);
  }
}

TEST_F(NetworkServiceWrapperTest, TheTwoFlagsDecideTheLanguageItems) {
  host->setLanguage(LanguageCode::userChoiceLanguage("fr"));
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200); });
  struct Case {
    bool allowOmLocale;
    bool allowDeviceLanguage;
    std::optional<std::string> query;
  };
  // The third row is the telling one: permission for the locale alone adds nothing, because the
  // locale item also needs the device language flag.
  const std::vector<Case> cases = {
      {true, true, "q=1&om_language=fr&om_locale=de"},
      {false, true, "q=1&om_language=fr"},
      {true, false, "q=1"},
      {false, false, "q=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allowOmLocale) + std::to_string(c.allowDeviceLanguage));
    const auto before = server->requestCount();
    // The temporary wrapper lives to the end of the full expression, and `settle` waits inside it,
    // so the wrapper outlasts its request.
    EXPECT_TRUE(settle(NetworkServiceWrapper("p?q=1", "", {}, "GET", c.allowOmLocale, c.allowDeviceLanguage).execute())
                    .isSuccess());
    ASSERT_EQ(server->requestCount(), before + 1);
    EXPECT_EQ(server->requests().back().rawQuery, c.query);
  }
}

// The text after "?" is the single character "x", so it is no query. The "?" is then a path
// character and is sent as "%3F", while the "/" between the segments is kept as it is.
TEST_F(NetworkServiceWrapperTest, ThePathIsPercentEncodedAndAOneCharacterQueryStaysInIt) {
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(200); });
  EXPECT_TRUE(settle(NetworkServiceWrapper("files/a b#c;d?x", "", {}, "GET", false, false).execute()).isSuccess());
  EXPECT_EQ(onlyRequest().target, "/files/a%20b%23c%3Bd%3Fx");
}

TEST_F(NetworkServiceWrapperTest, AnEmptyBodyAddsNoContentType) {
  server->onAnyRequest([](const RecordedRequest&) { return Reply::text(204); });
  auto result = settle(NetworkServiceWrapper("/empty", "", {}, "POST", false, false).execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().response.statusCode, 204);
  EXPECT_TRUE(result.value().data.value_or(Data{}).empty());
  const auto request = onlyRequest();
  EXPECT_TRUE(request.body.empty());
  EXPECT_EQ(request.headerCount("Content-Type"), 0u);
}

TEST_F(NetworkServiceWrapperTest, SendsWithoutAReachabilityCheck) {
  // Makes the library believe it is offline. A fetch with a reachability check would reject here
  // before sending.
  Reachability::setOverride(false);
  server->on("GET", "/r", Reply::text(200, "sent anyway"));
  auto result = settle(NetworkServiceWrapper("r", "", {}, "GET", false, false).execute());
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().data, dataFromString("sent anyway"));
}

TEST_F(NetworkServiceWrapperTest, RunsThroughTheRequestRunnerWithTheRequestTheHostSet) {
  server->on("DELETE", "/replaced", Reply::text(202, "gone"));
  // The map type is written out because `make_shared` cannot deduce an argument from empty braces.
  auto service = std::make_shared<NetworkServiceWrapper>("original", "", std::map<std::string, std::string>{}, "GET",
                                                         false, false);
  // This is a copy, so the changes below reach the service only through `setCustomUrlRequest`.
  Request replaced = service->customUrlRequest();
  replaced.urlComponents.setPath("/replaced");
  replaced.httpMethod = HTTPMethod::delete_;
  service->setCustomUrlRequest(replaced);

  // Can be fulfilled once only; a second delivery would throw from `set_value`, so the test also
  // notices a callback that runs twice.
  std::promise<Result<HTTPRawDataResponse>> delivered;
  loadAPI(service, [&delivered](Result<HTTPRawDataResponse> result) {
    delivered.set_value(std::move(result));
  });
  auto future = delivered.get_future();
  // Bounds the wait, since `get()` alone would block for good if the callback never ran.
  ASSERT_EQ(future.wait_for(testing::kSettleTimeout), std::future_status::ready);
  auto result = future.get();
  ASSERT_TRUE(result.isSuccess()) << testing::describe(result.error());
  EXPECT_EQ(result.value().response.statusCode, 202);
  EXPECT_EQ(onlyRequest().method, "DELETE");
}

TEST_F(NetworkServiceWrapperTest, TheHostsTokenErrorRejectsUnchangedAndNothingIsSent) {
  host->setTokenAnswer({std::nullopt, Error(GenericError{"signed out"})});
  auto result = settle(NetworkServiceWrapper("p", "", {}, "GET", false, false).execute());
  // Compares the whole optional, so an unexpected success fails the comparison without an absent
  // error being read.
  EXPECT_EQ(result.error(), std::optional<Error>(GenericError{"signed out"})) << testing::describe(result.error());
  EXPECT_EQ(server->requestCount(), 0u);
}

// The platform session itself refuses a header that would end its line: over the wire.
class NetworkServiceWrapperOverTheWire : public testing::EndToEndTest {};
OMCORE_END_TO_END_SCHEMES(NetworkServiceWrapperOverTheWire);

// CR LF ends a header line in HTTP/1.1, so the text after it would be read as an Authorization
// header of its own. The refusal comes as a URLError before anything is sent.
TEST_P(NetworkServiceWrapperOverTheWire, AHeaderThatWouldEndItsLineIsRefusedAndNothingIsSent) {
  auto result = settle(
      NetworkServiceWrapper("p", "", {{"X-Evil", "a\r\nAuthorization: stolen"}}, "GET", false, false).execute());
  ASSERT_TRUE(result.isFailure());
  EXPECT_TRUE(result.error()->is<URLError>()) << testing::describe(result.error());
  EXPECT_EQ(server->requestCount(), 0u);
}

TEST(NetworkServiceWrapper, BeforeConfigurationItRejects) {
  // Clears whatever instance an earlier test in the same process may have left.
  SDKManager::setShared(nullptr);
  NetworkServiceWrapper service("p", "", {}, "GET", true, true);
  auto result = settle(service.execute());
  EXPECT_EQ(result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)))
      << testing::describe(result.error());
}

TEST(NetworkServiceWrapper, APlatformErrorRejectsUnchanged) {
  auto host = std::make_shared<testing::TestFrameworkDelegate>();
  // Nothing listens on this port, so the connection is refused without waiting for a timeout.
  host->setConfiguration({"http://127.0.0.1:" + std::to_string(FakePlatformServer::closedPort()), {}, {}});
  SDKManager::setShared(std::make_shared<SDKManager>(host));
  auto result = settle(NetworkServiceWrapper("p", "", {}, "GET", false, false).execute());
  // Reset before the assertions, because a failing ASSERT returns at once and would leave this
  // instance to later tests.
  SDKManager::setShared(nullptr);
  ASSERT_TRUE(result.isFailure());
  const auto* error = result.error()->getIf<URLError>();
  ASSERT_NE(error, nullptr) << testing::describe(result.error());
  EXPECT_EQ(error->code, URLError::cannotConnectToHost);
}

}  // namespace
}  // namespace omcore
