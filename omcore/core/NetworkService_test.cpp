/*
 * Puts one table of transport operations through the same situations and checks which steps each
 * performs: reachability, token, timeout, in-flight count, status mapping, reply code and kept
 * task. The mapping functions are called directly first; then the operations run against a
 * loopback server over HTTP and HTTPS, and last against sessions defined here that answer with
 * scripted replies. Both fixtures change process-wide state (the shared SDKManager, the
 * reachability override) in SetUp and undo it in TearDown, so these tests cannot share a process
 * with others running at the same time.
 */
#include "omcore/core/NetworkService.h"

#include "testing/Await.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/Result.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLError.h"
#include "testing/FakePlatformServer.h"
#include "testing/ProgressChecks.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatformServer;
using testing::RecordedRequest;
using testing::Reply;

// An upper bound for waits that should end quickly. A passing test does not use it up, so a
// generous value costs nothing.
constexpr auto kTimeout = 10s;

using testing::settle;

// Sets the code alone and leaves the other fields at their defaults.
URLError urlError(long code) {
  URLError error;
  error.code = code;
  return error;
}

// Takes the optional as `Result::error()` gives it, so it can be streamed into a failure message
// even when the result was a success.
std::string describe(const std::optional<Error>& error) { return error ? error->description() : "no error"; }

/// A host that hands out a new token each time it is asked: "token-1", "token-2", ...
class TokenHost final : public OMCoreFrameworkDelegate {
 public:
  // Calls the completion before returning, on the caller's thread. The number rises on a failing
  // answer too, so `tokenRequests()` counts how often a token was asked for, not how many were
  // handed out.
  void fetchAccessToken(AccessTokenCompletion completion) override {
    // Keeps the value this increment produced; reading the counter again could pick up an
    // increment made by another request.
    int number = ++tokenRequests_;
    if (failWith_) {
      completion(std::nullopt, *failWith_);
      return;
    }
    completion("token-" + std::to_string(number), std::nullopt);
  }
  // Reads `serverURL` anew at each call, so a test may change the address after the library has
  // been configured.
  MintaraConfiguration configuration() override { return MintaraConfiguration{serverURL, std::nullopt, std::nullopt}; }

  int tokenRequests() const { return tokenRequests_.load(); }
  // Not synchronised with the token step, so it has to be called before a request starts.
  void failWith(Error error) { failWith_ = std::move(error); }

  std::string serverURL = "https://platform.test";

 private:
  std::atomic<int> tokenRequests_{0};
  std::optional<Error> failWith_;
};

/// The options most tests send with: the test server, the test host, no language items.
Request::WithServerURL requestTo(const std::string& serverURL, const std::string& path,
                                 std::shared_ptr<OMCoreFrameworkDelegate> host) {
  // A null host is allowed and gives a request without a source of tokens. Language items are
  // switched off so that the target holds just the path given here.
  Request::WithServerURL options;
  options.serverURL = serverURL;
  options.path = path;
  options.authService = std::move(host);
  options.isLanguageRequired = false;
  return options;
}

/// An error of the host's own, handed back from its token step.
struct TokenStepError {
  std::string reason;
  friend bool operator==(const TokenStepError&, const TokenStepError&) = default;
};

// The transport may report progress on another thread than the one that reads it, so both sides
// take the lock and the reader gets a copy.
class RecordingDelegate final : public NetworkServiceDelegate {
 public:
  void uploadProgress(float fraction) override {
    std::lock_guard lock(mutex_);
    fractions_.push_back(fraction);
  }
  std::vector<float> fractions() const {
    std::lock_guard lock(mutex_);
    return fractions_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> fractions_;
};

// ---------------------------------------------------------------------------------------------
// The mapping of HTTP statuses and reply codes

std::optional<Data> bytes(const char* text) { return dataFromString(text); }

// A 400 gives the same error whatever its body says. A 401 depends on its body: a JSON object
// whose "code" is the number 1030 means an invalid token, and anything else, an absent body
// included, means invalid JSON. The last five rows show that other statuses pass, even with 1030
// in the body.
TEST(NetworkServiceMapping, StatusTable) {
  struct Case {
    long status;
    std::optional<Data> body;
    std::optional<CommonError> expected;
  };
  const std::optional<CommonError> none;
  const auto invalidJSON = CommonError::responseError(ResponseError::invalidJSON);
  // 1030.0 counts as 1030 because numbers are compared by value, while the text "1030" does not.
  // An array that holds the right object fails as well, since the code is looked for at the top
  // level.
  const std::vector<Case> cases = {
      {0, std::nullopt, CommonError::networkError(NetworkError::noNetwork)},
      {400, std::nullopt, CommonError::networkError(NetworkError::emptyResponse)},
      {400, bytes(R"({"code":3000,"message":"fine"})"), CommonError::networkError(NetworkError::emptyResponse)},
      {401, bytes(R"({"code":1030})"), CommonError::authError(AuthError::invalidToken)},
      {401, bytes(R"({"message":"expired","code":1030.0})"), CommonError::authError(AuthError::invalidToken)},
      {401, bytes(R"({"code":"1030"})"), invalidJSON},
      {401, bytes(R"({"code":1031})"), invalidJSON},
      {401, bytes(R"([{"code":1030}])"), invalidJSON},
      {401, bytes("1030"), invalidJSON},
      {401, bytes("<html>denied</html>"), invalidJSON},
      {401, std::nullopt, invalidJSON},
      {302, std::nullopt, CommonError::responseError(ResponseError::httpRedirect)},
      {200, bytes(R"({"code":1030})"), none},
      {301, std::nullopt, none},
      {403, bytes(R"({"code":1030})"), none},
      {404, bytes("missing"), none},
      {500, bytes("{}"), none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + (c.body ? stringFromData(*c.body) : "(no body)"));
    HTTPURLResponse response;
    response.statusCode = c.status;
    // Both sides are optionals, so the rows without an error check that none is reported.
    EXPECT_EQ(detail::errorFromHTTPResponse(response, c.body), c.expected);
  }
}

// The code counts only as a number under the exact key "code" of a top-level object. Text that is
// not JSON, empty bytes and an absent body are no error at this step.
TEST(NetworkServiceMapping, ReplyCode4590MeansPublishMode) {
  struct Case {
    std::optional<Data> body;
    bool inPublishMode;
  };
  const std::vector<Case> cases = {
      {bytes(R"({"code":4590,"message":"publishing"})"), true},
      {bytes(R"({"code":4590.0})"), true},
      {bytes(R"({"code":"4590"})"), false},
      {bytes(R"({"code":3000})"), false},
      {bytes(R"({"Code":4590})"), false},
      {bytes(R"([{"code":4590}])"), false},
      {bytes("4590"), false},
      {bytes("not json"), false},
      {bytes(""), false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body ? stringFromData(*c.body) : "(no body)");
    auto error = detail::errorFromAPIResponse(c.body);
    EXPECT_EQ(error.has_value(), c.inPublishMode);
    if (error) {
      EXPECT_EQ(*error, EnvironmentError::inPublishMode);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The operations and what each one checks

/// One row of the table of variants.
struct Operation {
  // Used for traces, and also by the test on missing bytes to choose its expectation, so renaming
  // a row changes what that test demands.
  const char* name;
  /// Runs the operation; answers the reply bytes (empty when the operation fulfils without any).
  std::function<Promise<Data>(NetworkService&, const Request&)> run;
  // When offline, rejects with noNetwork before a token is asked for.
  bool reachability;
  // Asks the request's delegate for a token at each attempt and sends it as the Authorization
  // header.
  bool token;
  // Carries the request's own timeout over to the task; the other operations keep 60 seconds.
  bool timeoutApplied;
  // Raises `networkRequestSent()` of the shared manager while the request is out.
  bool counted;
  // Turns a status of 400, 401 or 302 into an error as the status table above lays down.
  bool statusMapping;
  // Turns a reply with code 4590 into inPublishMode.
  bool replyCode;
  // Keeps the task as `lastRequestDataTask()`, which is the one `cancelAllRequest()` reaches.
  bool storedAsLast;
  /// URL-loading codes turned into the library's errors.
  std::set<long> mappedCodes;
};

// Turns absent bytes into empty ones, so the raw operations fit the common signature of `run`.
Data rawBytes(const HTTPRawDataResponse& reply) { return reply.data.value_or(Data{}); }

// Built once and kept for the whole process, so pointers to its rows stay valid. The test on
// leftovers picks row 1 by index and expects fetchData there, so new rows belong after it.
const std::vector<Operation>& operations() {
  // The flags stand in the order of the struct's fields. For fetchRawData, "false, true, true,
  // true, false, false, true" reads: no reachability check, a token, the request's timeout,
  // counted, no status mapping, no reply code, kept as the last task.
  static const std::vector<Operation> table = {
      {"fetchDataWithHTTPResponse",
       [](NetworkService& s, const Request& r) {
         return s.fetchDataWithHTTPResponse(r, false).map([](const HTTPDataResponse& reply) { return reply.data; });
       },
       true, true, true, true, true, true, true, {URLError::timedOut, URLError::notConnectedToInternet}},
      {"fetchData", [](NetworkService& s, const Request& r) { return s.fetchData(r); },  //
       true, true, true, true, true, true, true, {URLError::timedOut, URLError::notConnectedToInternet}},
      {"fetchRawData", [](NetworkService& s, const Request& r) { return s.fetchRawData(r).map(rawBytes); },  //
       false, true, true, true, false, false, true, {}},
      {"portalDataFetchService", [](NetworkService& s, const Request& r) { return s.portalDataFetchService(r); },
       true, true, false, false, true, false, true, {URLError::timedOut, URLError::notConnectedToInternet}},
      {"fetchData(for:)", [](NetworkService& s, const Request& r) { return s.fetchData(r.urlRequestWithoutAuth()); },
       false, false, false, false, true, true, true, {URLError::notConnectedToInternet}},
      {"uploadData",
       [](NetworkService& s, const Request& r) { return s.uploadData(r, dataFromString("payload"), "text/plain"); },
       false, true, false, false, true, true, false, {}},
      {"uploadDataWithRawResponse",
       [](NetworkService& s, const Request& r) {
         return s.uploadDataWithRawResponse(r, dataFromString("payload"), "text/plain").map(rawBytes);
       },
       false, true, false, false, false, false, false, {}},
  };
  return table;
}

/// A transport test against the loopback server, over HTTP or HTTPS.
class NetworkServiceTest : public ::testing::TestWithParam<FakePlatformServer::Scheme> {
 protected:
  // The server comes first because the certificate path and the base URL are taken from it. The
  // host gets its address before the library is configured with it.
  void SetUp() override {
    FakePlatformServer::Options options;
    options.scheme = GetParam();
    server_ = std::make_unique<FakePlatformServer>(options);
    if (GetParam() == FakePlatformServer::Scheme::https) {
      // Lets the session accept the test server's certificate; without it the HTTPS runs would
      // fail in the handshake.
      URLSession::setAdditionalTrustedCAFile(server_->caCertificatePath());
    }
    // Makes the outcome independent of the network of the machine that runs the tests.
    Reachability::setOverride(true);
    host_ = std::make_shared<TokenHost>();
    host_->serverURL = server_->baseURL();
    SDKManager::configure(host_);
    // Holds on to the instance configured here, so `count()` goes on reading it after a test
    // replaces or clears the shared one.
    manager_ = SDKManager::shared();
  }

  // Lets go of requests the server still holds, destroys it, and then clears the process-wide
  // settings so that the next test starts without them.
  void TearDown() override {
    server_->releaseIdle();
    server_.reset();
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
    Reachability::setOverride(std::nullopt);
    SDKManager::setShared(nullptr);
  }

  // Sends a POST, so replies for these requests have to be registered under "POST".
  Request request(const std::string& path = "/api/v2/probe") const {
    auto options = requestTo(server_->baseURL(), path, host_);
    options.httpMethod = HTTPMethod::post;
    return Request(options);
  }

  // Gives a new transport at each call. Many tests use it as a temporary that is gone when the
  // statement ends, so their promises must settle without the caller holding the transport.
  std::shared_ptr<NetworkService> transport() const { return std::make_shared<NetworkService>(nullptr, false); }

  int count() const { return manager_->networkRequestSent(); }

  std::unique_ptr<FakePlatformServer> server_;
  std::shared_ptr<TokenHost> host_;
  std::shared_ptr<SDKManager> manager_;
};

// Runs every test of the suite twice, and the lambda names the runs by scheme in the test output.
INSTANTIATE_TEST_SUITE_P(Schemes, NetworkServiceTest,
                         ::testing::Values(FakePlatformServer::Scheme::http, FakePlatformServer::Scheme::https),
                         [](const auto& info) {
                           return info.param == FakePlatformServer::Scheme::http ? "http" : "https";
                         });

// Each row must either reject with inPublishMode or hand the bytes on untouched, and must ask for
// exactly as many tokens as its flags say.
TEST_P(NetworkServiceTest, VariantsOnAReplyWithCode4590) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::json(200, R"({"code":4590})"); });
  std::size_t sent = 0;
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    // The host is shared by all rows, so each row looks at the difference.
    const int tokensBefore = host_->tokenRequests();
    // Kept in a variable, unlike in the tests below, because its last task is examined after the
    // request has ended.
    auto service = transport();
    auto result = settle(op.run(*service, request()));
    ++sent;

    if (op.replyCode) {
      EXPECT_EQ(result.error(), std::optional<Error>(EnvironmentError::inPublishMode)) << describe(result.error());
    } else {
      ASSERT_TRUE(result.isSuccess()) << describe(result.error());
      EXPECT_EQ(stringFromData(result.value()), R"({"code":4590})");
    }
    EXPECT_EQ(host_->tokenRequests() - tokensBefore, op.token ? 1 : 0);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), sent);
    EXPECT_EQ(requests.back().header("Authorization").has_value(), op.token);
    if (op.token) {
      // The numbers run on across the rows. The first four send token-1 to token-4, the fifth asks
      // for none, and so the sixth, uploadData, sends token-5.
      EXPECT_EQ(requests.back().header("Authorization"), "Orvo-oauthtoken token-" + std::to_string(tokensBefore + 1));
    }
    EXPECT_EQ(service->lastRequestDataTask() != nullptr, op.storedAsLast);
    EXPECT_EQ(count(), 0);
  }
}

// "denied" cannot be parsed, so the rows with status mapping report invalid JSON and not an
// invalid token. The two raw operations deliver the text as if the status had been 200.
TEST_P(NetworkServiceTest, VariantsOnA401ThatIsNotJSON) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::text(401, "denied"); });
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    auto result = settle(op.run(*transport(), request()));
    if (op.statusMapping) {
      EXPECT_EQ(result.error(), std::optional<Error>(CommonError::responseError(ResponseError::invalidJSON)))
          << describe(result.error());
    } else {
      ASSERT_TRUE(result.isSuccess()) << describe(result.error());
      EXPECT_EQ(stringFromData(result.value()), "denied");
    }
  }
}

// Three rows refuse to start and the other four reach the server, so `sent` ends at 4.
TEST_P(NetworkServiceTest, VariantsWithoutConnectivity) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::text(200, "sent"); });
  Reachability::setOverride(false);
  std::size_t sent = 0;
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    const int tokensBefore = host_->tokenRequests();
    auto result = settle(op.run(*transport(), request()));
    if (op.reachability) {
      EXPECT_EQ(result.error(), std::optional<Error>(CommonError::networkError(NetworkError::noNetwork)))
          << describe(result.error());
      // Shows the order of the steps: the reachability check comes before the token step, so a
      // refused request does not trouble the host.
      EXPECT_EQ(host_->tokenRequests(), tokensBefore) << "no token is asked for";
    } else {
      ++sent;
      ASSERT_TRUE(result.isSuccess()) << describe(result.error());
      EXPECT_EQ(stringFromData(result.value()), "sent");
    }
    // The total would run ahead of `sent` if a refused operation had gone out after all.
    EXPECT_EQ(server_->requests().size(), sent);
    EXPECT_EQ(count(), 0);
  }
}

// Holds every request open, so the count can be read while the transfer is certainly under way.
TEST_P(NetworkServiceTest, VariantsThatCountRequestsInFlight) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::idle(); });
  std::size_t sent = 0;
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    auto pending = op.run(*transport(), request());
    // Waits for the running total, as the server also remembers the requests of earlier rows.
    ASSERT_TRUE(server_->waitForRequests(++sent, kTimeout));
    // Raised before the task started, so it shows while the server holds the request.
    EXPECT_EQ(count(), op.counted ? 1 : 0);
    // Ends the held request without a reply, which makes the transfer fail. Which error follows
    // differs between the rows, so just the failure is checked.
    server_->releaseIdle();
    auto result = settle(pending);
    EXPECT_TRUE(result.isFailure());
    EXPECT_EQ(count(), 0) << "lowered when the completion arrived";
  }
}

// The manager is swapped while a request is out. If the completion looked up the shared instance
// again, the old count would stay at 1 and the new one would drop to -1.
TEST_P(NetworkServiceTest, ACountedRequestLowersTheInstanceItRaised) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::idle(); });
  auto pending = transport()->fetchData(request());
  ASSERT_TRUE(server_->waitForRequests(1, kTimeout));
  EXPECT_EQ(manager_->networkRequestSent(), 1);

  // The host configures anew while the request is out.
  SDKManager::configure(host_);
  auto replacement = SDKManager::shared();
  server_->releaseIdle();
  EXPECT_TRUE(settle(pending).isFailure());
  EXPECT_EQ(manager_->networkRequestSent(), 0);
  EXPECT_EQ(replacement->networkRequestSent(), 0);
}

// A 400 ends on the error path and a 200 on the data path; a path that forgot to lower the count
// would leave it above `start`.
TEST_P(NetworkServiceTest, TheCountReturnsToItsStartAfterAnErrorAndAData) {
  server_->on("POST", "/api/v2/bad", Reply::text(400, "bad"));
  server_->on("POST", "/api/v2/good", Reply::json(200, R"({"code":3000})"));
  const int start = count();
  auto service = transport();
  auto failed = settle(service->fetchData(request("/api/v2/bad")));
  auto fetched = settle(service->fetchData(request("/api/v2/good")));
  EXPECT_EQ(failed.error(), std::optional<Error>(CommonError::networkError(NetworkError::emptyResponse)));
  EXPECT_TRUE(fetched.isSuccess());
  EXPECT_EQ(count(), start);
}

TEST_P(NetworkServiceTest, ACountedRequestBeforeConfigurationCountsNothingAndGoesOut) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::text(200, "ok"); });
  // Cleared before `request()` is called below, so this also shows that a request with its own
  // server URL and delegate can be built without a shared manager.
  SDKManager::setShared(nullptr);
  // The request's own delegate supplies the token; the library has no shared state yet.
  auto result = settle(transport()->fetchData(request()));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  EXPECT_EQ(stringFromData(result.value()), "ok");
}

// Covers two ways to have no token: the host answers with an error, which comes back as it was, or
// the request has no host at all, which gives invalidAuthorization. Neither sends or leaves the
// count raised.
TEST_P(NetworkServiceTest, AFailedTokenStepRejectsUnchangedWithoutSending) {
  host_->failWith(TokenStepError{"signed out"});
  auto result = settle(transport()->fetchData(request()));
  EXPECT_EQ(result.error(), std::optional<Error>(TokenStepError{"signed out"}));

  Request anonymousHost(requestTo(server_->baseURL(), "/api/v2/probe", nullptr));
  result = settle(transport()->fetchData(anonymousHost));
  EXPECT_EQ(result.error(), std::optional<Error>(CommonError::authError(AuthError::invalidAuthorization)));
  EXPECT_EQ(server_->requests().size(), 0u);
  EXPECT_EQ(count(), 0);
}

// Repeats the main rows of the mapping table over a real transfer, to show that status and body
// both reach the mapping.
TEST_P(NetworkServiceTest, FailureStatusesAndBodies) {
  server_->on("POST", "/400", Reply::json(400, R"({"code":3001,"message":"bad input"})"));
  server_->on("POST", "/401-1030", Reply::json(401, R"({"code":1030,"message":"expired"})"));
  server_->on("POST", "/401-text", Reply::json(401, R"({"code":"1030"})"));
  server_->on("POST", "/401-other", Reply::json(401, R"({"code":1031})"));
  server_->on("POST", "/401-html", Reply::text(401, "<html/>", {{"Content-Type", "text/html"}}));
  // Has no Location, so the platform cannot follow it and the status itself arrives.
  server_->on("POST", "/302", Reply::text(302, ""));
  server_->on("POST", "/404", Reply::text(404, "no such thing"));
  server_->on("POST", "/500", Reply::json(500, R"({"code":5000})"));

  struct Case {
    const char* path;
    std::optional<CommonError> error;
    std::string body;
  };
  // A 404 and a 500 count as successful fetches here, with their bodies; the caller has to look
  // into the body to notice.
  const std::vector<Case> cases = {
      {"/400", CommonError::networkError(NetworkError::emptyResponse), ""},
      {"/401-1030", CommonError::authError(AuthError::invalidToken), ""},
      {"/401-text", CommonError::responseError(ResponseError::invalidJSON), ""},
      {"/401-other", CommonError::responseError(ResponseError::invalidJSON), ""},
      {"/401-html", CommonError::responseError(ResponseError::invalidJSON), ""},
      {"/302", CommonError::responseError(ResponseError::httpRedirect), ""},
      {"/404", std::nullopt, "no such thing"},
      {"/500", std::nullopt, R"({"code":5000})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = settle(transport()->fetchData(request(c.path)));
    if (c.error) {
      EXPECT_EQ(result.error(), std::optional<Error>(*c.error)) << describe(result.error());
    } else {
      ASSERT_TRUE(result.isSuccess()) << describe(result.error());
      EXPECT_EQ(stringFromData(result.value()), c.body);
    }
  }
}

TEST_P(NetworkServiceTest, ARedirectWithALocationIsFollowed) {
  server_->on("POST", "/moved", Reply::redirect(302, server_->url("/target")));
  // Registered for GET as well as POST, because an HTTP client may turn a redirected POST into a
  // GET after a 302.
  server_->on("GET", "/target", Reply::json(200, R"({"code":3000})"));
  server_->on("POST", "/target", Reply::json(200, R"({"code":3000})"));
  auto result = settle(transport()->fetchDataWithHTTPResponse(request("/moved"), false));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  EXPECT_EQ(result.value().response.statusCode, 200);
  EXPECT_EQ(stringFromData(result.value().data), R"({"code":3000})");
  // The first request and the followed one; the caller sees just the second reply.
  EXPECT_EQ(server_->requests().size(), 2u);
}

TEST_P(NetworkServiceTest, ConnectionLostIsRetriedOnceWithAFreshToken) {
  struct Case {
    const char* name;
    bool retry;
    // How many requests, counted from the first, the server drops without an answer.
    int drops;
    std::size_t attempts;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"retry, second attempt answers", true, 1, 2, true},
      {"retry, second attempt lost too", true, 2, 2, false},
      {"no retry", false, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A server for each row, so that its recorded requests start from zero. The requests below
    // therefore use its address and not the fixture's.
    FakePlatformServer::Options options;
    options.scheme = GetParam();
    FakePlatformServer server(options);
    if (GetParam() == FakePlatformServer::Scheme::https) {
      // Takes the place of the fixture server's certificate; TearDown clears it.
      URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
    }
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The handler shares ownership of the counter. With one drop, the first call gives 1, which is
    // not above 1, and is dropped; the second gives 2 and is answered. With two drops both
    // attempts are lost, and no third follows.
    server.onAnyRequest([calls, drops = c.drops](const RecordedRequest&) {
      return ++*calls <= drops ? Reply::drop() : Reply::json(200, R"({"code":3000})");
    });
    const int tokensBefore = host_->tokenRequests();
    auto options2 = requestTo(server.baseURL(), "/api/v2/probe", host_);
    options2.retryForNetworkConnectionLost = c.retry;
    auto service = transport();
    auto result = settle(service->fetchData(Request(options2)));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.attempts);
    // A retry goes through the token step again and does not reuse the first token.
    EXPECT_EQ(host_->tokenRequests() - tokensBefore, static_cast<int>(c.attempts));
    if (c.attempts == 2) {
      EXPECT_NE(requests[0].header("Authorization"), requests[1].header("Authorization"));
      EXPECT_EQ(requests[1].header("Authorization"), "Orvo-oauthtoken token-" + std::to_string(tokensBefore + 2));
    }
    if (c.succeeds) {
      EXPECT_TRUE(result.isSuccess()) << describe(result.error());
    } else {
      ASSERT_TRUE(result.isFailure());
      // Even after a lost retry the platform's own error comes out, not one of the library's
      // network errors.
      EXPECT_EQ(*result.error(), urlError(URLError::networkConnectionLost)) << describe(result.error());
    }
    EXPECT_EQ(count(), 0);
    // Each try is a task of its own; the last one is the one kept.
    EXPECT_NE(service->lastRequestDataTask(), nullptr);
  }
}

TEST_P(NetworkServiceTest, AnIdleServerTimesOutWithTheRequestsTimeout) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::idle(); });
  auto options = requestTo(server_->baseURL(), "/api/v2/slow", host_);
  // In seconds. Both fetches below wait it out, so the test takes at least 0.6 seconds.
  options.timeout = 0.3;
  Request slow(options);

  auto mapped = settle(transport()->fetchData(slow));
  EXPECT_EQ(mapped.error(), std::optional<Error>(CommonError::networkError(NetworkError::timeout)))
      << describe(mapped.error());
  // The unmapped fetch applies the same timeout and passes the platform error on.
  auto raw = settle(transport()->fetchRawData(slow));
  EXPECT_EQ(raw.error(), std::optional<Error>(urlError(URLError::timedOut))) << describe(raw.error());
}

TEST_P(NetworkServiceTest, UploadSendsTheBodyAndReportsProgressUpToOne) {
  server_->on("POST", "/upload", Reply::json(200, R"({"code":3000})"));
  // Three mebibytes, 3145728 bytes, give the progress reports something to be spread over.
  Data file(3 * 1024 * 1024);
  // The product is cut to its low eight bits: index 9 gives 279, stored as 23. As 31 is odd, the
  // pattern runs through all 256 byte values before it repeats, so most misplaced pieces would
  // show in the comparison.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 31);
  auto options = requestTo(server_->baseURL(), "/upload", host_);
  options.httpMethod = HTTPMethod::post;
  // Set beforehand, so that the content type passed to the upload meets an existing value.
  options.httpHeaders = {HTTPHeader{"Content-Type", "multipart/form-data"}};

  auto service = transport();
  // Has to stay alive in this scope, because the service does not keep its delegate alive, as the
  // next test shows.
  auto progress = std::make_shared<RecordingDelegate>();
  service->setDelegate(progress);
  auto result = settle(service->uploadData(Request(options), file, "image/png"));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  EXPECT_EQ(stringFromData(result.value()), R"({"code":3000})");

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, file);
  // The request must carry the length once; two Content-Length headers would make the message
  // ambiguous.
  EXPECT_EQ(requests[0].headerCount("Content-Length"), 1u);
  EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(file.size()));
  // Added to the value the request already had, not replacing it.
  EXPECT_EQ(requests[0].header("Content-Type"), "multipart/form-data,image/png");

  testing::expectRisingProgressToOne(progress->fractions());
  // Upload tasks are not kept as the last data task.
  EXPECT_EQ(service->lastRequestDataTask(), nullptr);
}

// The delegate dies before the upload starts, so each progress report finds no receiver and the
// transfer must go on regardless.
TEST_P(NetworkServiceTest, UploadWithoutADelegateOrAfterItIsGone) {
  server_->on("POST", "/upload", Reply::json(200, R"({"code":3000})"));
  auto options = requestTo(server_->baseURL(), "/upload", host_);
  options.httpMethod = HTTPMethod::post;
  auto service = transport();
  {
    auto gone = std::make_shared<RecordingDelegate>();
    service->setDelegate(gone);
  }
  // Null here shows that the service holds the delegate weakly.
  EXPECT_EQ(service->delegate(), nullptr);
  auto result = settle(service->uploadDataWithRawResponse(Request(options), Data(256 * 1024, 7), "application/zip"));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  EXPECT_EQ(result.value().response.statusCode, 200);
}

TEST_P(NetworkServiceTest, CancelAllRequestCancelsTheLastDataTask) {
  server_->onAnyRequest([](const RecordedRequest&) { return Reply::idle(); });
  auto service = transport();
  auto pending = service->fetchData(request());
  // Makes sure the task has been created and sent; a cancel before that would find nothing to
  // cancel.
  ASSERT_TRUE(server_->waitForRequests(1, kTimeout));
  service->cancelAllRequest();
  auto result = settle(pending);
  // A cancellation is not among the mapped codes, so the platform error reaches the caller
  // unchanged.
  EXPECT_EQ(result.error(), std::optional<Error>(urlError(URLError::cancelled))) << describe(result.error());
  EXPECT_EQ(count(), 0);
}

// Uploads are not kept as the last task, so a cancel passes them by. The running upload has to
// survive it.
TEST_P(NetworkServiceTest, CancelAllRequestWithNothingStartedOrAfterAnUploadDoesNothing) {
  auto idle = transport();
  // No task is stored yet, and the call must cope with that.
  EXPECT_NO_THROW(idle->cancelAllRequest());
  EXPECT_EQ(idle->lastRequestDataTask(), nullptr);

  server_->onAnyRequest([](const RecordedRequest&) { return Reply::idle(); });
  auto service = transport();
  auto upload = service->uploadData(request(), dataFromString("file"), "text/plain");
  ASSERT_TRUE(server_->waitForRequests(1, kTimeout));
  service->cancelAllRequest();
  server_->releaseIdle();
  auto result = settle(upload);
  // The upload ends because the server let go of it, not because it was cancelled.
  ASSERT_TRUE(result.isFailure());
  EXPECT_NE(*result.error(), urlError(URLError::cancelled)) << describe(result.error());
}

// Each decoding fetch gets one good reply and several that arrive intact but have the wrong form.
// Those reject with a plain ResponseError, not one wrapped in CommonError as the status mapping
// gives.
TEST_P(NetworkServiceTest, DecodingFetches) {
  server_->on("POST", "/object", Reply::json(200, R"({"name":"Ann","code":3000})"));
  server_->on("POST", "/array", Reply::json(200, R"([{"a":1},{"b":2}])"));
  server_->on("POST", "/empty-array", Reply::json(200, "[]"));
  server_->on("POST", "/numbers", Reply::json(200, "[1,2]"));
  server_->on("POST", "/true", Reply::json(200, "true"));
  server_->on("POST", "/broken", Reply::json(200, R"({"name":)"));
  server_->on("POST", "/text", Reply::text(200, "h\xC3\xA9llo"));
  // The single byte E9 is an accented letter in Latin-1 but is not valid UTF-8 before "llo", so
  // the text cannot be decoded. The reply above spells the same letter as the two bytes C3 A9.
  server_->on("POST", "/latin1", Reply::text(200, "h\xE9llo"));
  server_->on("POST", "/xml", Reply::text(200, R"(<page id="p1"><panel/></page>)"));
  server_->on("POST", "/bad-xml", Reply::text(200, "<page><panel></page>"));

  auto service = transport();
  auto object = settle(service->fetchJSONDict(request("/object")));
  ASSERT_TRUE(object.isSuccess()) << describe(object.error());
  EXPECT_EQ(object.value().at("name"), "Ann");
  // The first two replies are valid JSON without being an object; the third is cut off in the
  // middle.
  for (const char* path : {"/array", "/true", "/broken"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(settle(service->fetchJSONDict(request(path))).error(), std::optional<Error>(ResponseError::invalidJSON));
  }

  auto array = settle(service->fetchJsonDictArray(request("/array")));
  ASSERT_TRUE(array.isSuccess()) << describe(array.error());
  ASSERT_EQ(array.value().size(), 2u);
  EXPECT_EQ(array.value()[1].at("b"), 2);
  // An empty array is a valid answer, not a failure to find objects.
  auto empty = settle(service->fetchJsonDictArray(request("/empty-array")));
  ASSERT_TRUE(empty.isSuccess()) << describe(empty.error());
  EXPECT_TRUE(empty.value().empty());
  // "/numbers" is an array, but its elements are not objects, so the whole reply is refused.
  for (const char* path : {"/object", "/numbers", "/broken"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(settle(service->fetchJsonDictArray(request(path))).error(),
              std::optional<Error>(ResponseError::invalidJSON));
  }

  EXPECT_EQ(settle(service->fetchString(request("/text"))).resolve(), std::optional<std::string>("h\xC3\xA9llo"));
  EXPECT_EQ(settle(service->fetchString(request("/latin1"))).error(), std::optional<Error>(ResponseError::invalidString));

  auto xml = settle(service->fetchXML(request("/xml")));
  ASSERT_TRUE(xml.isSuccess()) << describe(xml.error());
  EXPECT_EQ(xml.value().name(), "page");
  EXPECT_EQ(xml.value().attribute("id"), "p1");
  EXPECT_EQ(settle(service->fetchXML(request("/bad-xml"))).error(), std::optional<Error>(ResponseError::invalidXML));
}

TEST_P(NetworkServiceTest, AFetchBuiltOnFetchDataSendsTheTokenAndTheFixedHeaders) {
  server_->on("POST", "/api/v2/probe", Reply::json(200, R"({"code":3000})"));
  auto result = settle(transport()->fetchJSONDict(request()));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  // `at` throws when nothing was recorded, which fails the test instead of reading past the end.
  auto sent = server_->requests().at(0);
  EXPECT_EQ(sent.header("AGENT-TYPE"), "iOS SDK");
  EXPECT_EQ(sent.header("User-Agent"), "iOSAPISDK");
  // The first token of this test, because SetUp makes a new host each time.
  EXPECT_EQ(sent.header("Authorization"), "Orvo-oauthtoken token-1");
}

// The platform's address as hosts often write it, with a "/" after the port: requests reach that
// port (and are not sent to the scheme's default one).
TEST_P(NetworkServiceTest, AConfiguredAddressWithATrailingSlashKeepsItsPort) {
  server_->on("GET", "/api/v2/apps", Reply::json(200, R"({"code":3000})"));
  // Changed after SetUp has configured the library; it still counts because the host answers
  // `configuration()` from this field.
  host_->serverURL = server_->baseURL() + "/";
  // Gives just a path, so the address comes from the shared configuration. No method is set, and
  // the route above expects the GET this leads to.
  auto result = settle(transport()->fetchData(Request(Request::WithPath{.path = "/api/v2/apps"})));
  ASSERT_TRUE(result.isSuccess()) << describe(result.error());
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].path, "/api/v2/apps");
}

// ---------------------------------------------------------------------------------------------
// With a session of the test's: what the platform cannot be made to do on the wire

struct ScriptedReply {
  // All three parts may be absent at once, or the bytes alone may be missing, which a loopback
  // server cannot be told to produce.
  std::optional<Data> data;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> error;
};

HTTPURLResponse status(long code) {
  HTTPURLResponse response;
  response.url = "https://platform.test/api";
  response.statusCode = code;
  return response;
}

// Calls its start function at most once and merely counts cancels: a cancelled task still delivers
// its scripted reply.
class ScriptedTask final : public URLSessionDataTaskProtocol {
 public:
  explicit ScriptedTask(std::function<void()> start) : start_(std::move(start)) {}
  void resume() override {
    // The exchange lets the first call through and turns later ones away, so a completion cannot
    // run twice.
    if (resumed_.exchange(true)) return;
    // Let go of the completion once it is on its way, as the platform's tasks do.
    auto start = std::move(start_);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly. The
    // closure, and the completion in it, then go when the local variable does.
    start_ = nullptr;
    start();
  }
  void cancel() override { ++cancels; }
  std::atomic<int> cancels{0};

 private:
  std::function<void()> start_;
  std::atomic<bool> resumed_{false};
};

/// Answers every task with `reply`, asynchronously on a serial queue of its own, and records what
/// it was asked to send.
class ScriptedSession final : public URLSessionProtocol {
 public:
  explicit ScriptedSession(ScriptedReply reply) : reply_(std::move(reply)) {}

  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request, DataTaskCompletion completion) override {
    return make(std::move(request), std::nullopt, std::move(completion));
  }
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                         DataTaskCompletion completion) override {
    return make(std::move(request), std::move(data), std::move(completion));
  }

  std::vector<URLRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Null when no task has been made. Tests compare this pointer with the task the service kept.
  std::shared_ptr<ScriptedTask> lastTask() const {
    std::lock_guard lock(mutex_);
    return tasks_.empty() ? nullptr : tasks_.back();
  }

 private:
  // Makes the task and records the request, but sends nothing: the reply is queued once the
  // service resumes the task.
  std::shared_ptr<URLSessionDataTaskProtocol> make(URLRequest request, std::optional<Data> upload,
                                                   DataTaskCompletion completion) {
    // Upload bytes are stored as the body, so both kinds of task are recorded in the same form.
    if (upload) request.httpBody = std::move(upload);
    // Captures copies of the queue, the reply and the completion and not the session, so a task
    // does not keep its session alive.
    auto task = std::make_shared<ScriptedTask>([queue = queue_, reply = reply_, completion] {
      // Queued and not called directly, so the completion does not run inside the service's own
      // call to `resume()`.
      queue.async([reply, completion] { completion(reply.data, reply.response, reply.error); });
    });
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    tasks_.push_back(task);
    return task;
  }

  ScriptedReply reply_;
  DispatchQueue queue_ = DispatchQueue::serial("test.scripted-session");
  mutable std::mutex mutex_;
  std::vector<URLRequest> requests_;
  std::vector<std::shared_ptr<ScriptedTask>> tasks_;
};

// Needs no server: the sessions answer by themselves, so the address in the requests is not
// contacted.
class NetworkServiceScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    Reachability::setOverride(true);
    host_ = std::make_shared<TokenHost>();
    SDKManager::configure(host_);
  }
  void TearDown() override {
    Reachability::setOverride(std::nullopt);
    SDKManager::setShared(nullptr);
  }

  // Without an argument the request carries no timeout of its own.
  Request request(std::optional<double> timeout = std::nullopt) const {
    auto options = requestTo("https://platform.test", "/api/v2/probe", host_);
    options.timeout = timeout;
    return Request(options);
  }

  std::shared_ptr<TokenHost> host_;
};

// Seven operations with five codes give 35 runs. Each code either becomes an error of the library
// or comes out as it went in, as the row's `mappedCodes` says. A lost connection is in none of
// these sets.
TEST_F(NetworkServiceScripted, URLErrorCodesAreMappedAsEachOperationSays) {
  const std::vector<long> codes = {URLError::cancelled, URLError::timedOut, URLError::notConnectedToInternet,
                                   URLError::networkConnectionLost, URLError::secureConnectionFailed};
  for (const auto& op : operations()) {
    for (long code : codes) {
      SCOPED_TRACE(std::string(op.name) + " " + std::to_string(code));
      auto session = std::make_shared<ScriptedSession>(ScriptedReply{std::nullopt, std::nullopt, urlError(code)});
      auto service = NetworkService::withSession(session);
      auto result = settle(op.run(*service, request()));
      ASSERT_TRUE(result.isFailure());

      Error expected = urlError(code);
      if (op.mappedCodes.contains(code)) {
        // The table maps two codes only, so one that is mapped and is not a timeout must be
        // notConnectedToInternet.
        expected = code == URLError::timedOut ? CommonError::networkError(NetworkError::timeout)
                                              : CommonError::networkError(NetworkError::noNetwork);
      }
      EXPECT_EQ(*result.error(), expected) << describe(result.error());
      // No retry was asked for: one attempt each.
      EXPECT_EQ(session->requests().size(), 1u);
    }
  }
}

// The request asks for 7.5 seconds. Rows that apply it must show that figure on the recorded
// request, and the others the 60 seconds they start with.
TEST_F(NetworkServiceScripted, TheTimeoutIsAppliedWhereTheTableSays) {
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    auto session = std::make_shared<ScriptedSession>(ScriptedReply{dataFromString("{}"), status(200), std::nullopt});
    auto service = NetworkService::withSession(session);
    auto result = settle(op.run(*service, request(7.5)));
    ASSERT_TRUE(result.isSuccess()) << describe(result.error());
    ASSERT_EQ(session->requests().size(), 1u);
    EXPECT_DOUBLE_EQ(session->requests()[0].timeoutInterval, op.timeoutApplied ? 7.5 : 60.0);
    // For an upload the service holds null while the session has made a task, so the comparison is
    // false, as the flag is.
    EXPECT_EQ(service->lastRequestDataTask() == session->lastTask(), op.storedAsLast);
  }
}

// A promise that stayed pending would be the worst outcome, so both an entirely empty completion
// and one with just a response have to settle.
TEST_F(NetworkServiceScripted, ACompletionWithoutBytesOrResponseStillSettles) {
  const std::set<std::string> raw = {"fetchRawData", "uploadDataWithRawResponse"};
  for (const auto& op : operations()) {
    SCOPED_TRACE(op.name);
    // With nothing delivered, these four operations miss the response and report invalidResponse;
    // the other three report emptyResponse. The name is compared in full, so "fetchData(for:)" is
    // not taken for "fetchData".
    const bool answersResponse = raw.contains(op.name) || std::string(op.name) == "fetchDataWithHTTPResponse" ||
                                 std::string(op.name) == "fetchData";

    auto nothing = std::make_shared<ScriptedSession>(ScriptedReply{});
    auto result = settle(op.run(*NetworkService::withSession(nothing), request()));
    EXPECT_EQ(result.error(), std::optional<Error>(CommonError::networkError(
                                  answersResponse ? NetworkError::invalidResponse : NetworkError::emptyResponse)))
        << describe(result.error());

    auto noBytes = std::make_shared<ScriptedSession>(ScriptedReply{std::nullopt, status(200), std::nullopt});
    result = settle(op.run(*NetworkService::withSession(noBytes), request()));
    if (raw.contains(op.name)) {
      // The unmapped fetches hand absent bytes on as they are.
      ASSERT_TRUE(result.isSuccess()) << describe(result.error());
      // The bytes were absent; `rawBytes` made them empty on the way out of the operation.
      EXPECT_TRUE(result.value().empty());
    } else {
      EXPECT_EQ(result.error(), std::optional<Error>(CommonError::networkError(NetworkError::emptyResponse)))
          << describe(result.error());
    }
  }
}

// The constructor puts a platform session of its own in place of the one it is given. Code that
// needs a particular session has to use `withSession`.
TEST_F(NetworkServiceScripted, TheGivenSessionIsDroppedByTheInitialiser) {
  auto given = std::make_shared<ScriptedSession>(ScriptedReply{});
  NetworkService service(given, true);
  EXPECT_NE(service.urlSession(), nullptr);
  EXPECT_NE(service.urlSession(), given);
  EXPECT_NE(std::dynamic_pointer_cast<PlatformURLSession>(service.urlSession()), nullptr);
  EXPECT_EQ(NetworkService::withSession(given)->urlSession(), given);
}

TEST_F(NetworkServiceScripted, CancelAllRequestReachesTheLastDataTask) {
  auto session = std::make_shared<ScriptedSession>(ScriptedReply{dataFromString("{}"), status(200), std::nullopt});
  auto service = NetworkService::withSession(session);
  ASSERT_TRUE(settle(service->fetchData(request())).isSuccess());
  // The request has already finished, but the service still keeps its task, so the cancel reaches
  // it and is counted.
  service->cancelAllRequest();
  EXPECT_EQ(session->lastTask()->cancels.load(), 1);
}

// ---------------------------------------------------------------------------------------------
// A finished request leaves nothing behind

/// A session whose tasks keep their completion after calling it, as a host's own session may. It
/// answers with `replies` in turn (the last one again and again), on a serial queue of its own.
class CompletionKeepingSession final : public URLSessionProtocol {
 public:
  explicit CompletionKeepingSession(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {}

  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest, DataTaskCompletion completion) override {
    return make(std::move(completion));
  }
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest, Data, DataTaskCompletion completion) override {
    return make(std::move(completion));
  }

  /// Returns once every completion it started has returned.
  void drain() const {
    // The queue is serial, so this block runs after the completions queued before it, and waiting
    // for it waits for them.
    Promise<void>(queue_, [](Promise<void>::Resolve resolve, Promise<void>::Reject) { resolve(); }).wait(kTimeout);
  }

 private:
  struct Task final : URLSessionDataTaskProtocol {
    std::function<void()> start;  // kept: it holds the completion for as long as the task lives
    DispatchQueue queue;
    explicit Task(DispatchQueue on) : queue(std::move(on)) {}
    // Queues a copy, so `start` and the completion inside it stay with the task after they have
    // run.
    void resume() override { queue.async(start); }
    void cancel() override {}
  };

  // The reply is chosen when the task is made, so a retry, which makes a new task, gets the next
  // one.
  std::shared_ptr<URLSessionDataTaskProtocol> make(DataTaskCompletion completion) {
    ScriptedReply reply;
    {
      std::lock_guard lock(mutex_);
      // With two replies the index runs 0, 1, 1 and so on. The list must not be empty: the size
      // minus one would wrap around and `at` would throw.
      reply = replies_.at(std::min(answered_++, replies_.size() - 1));
    }
    auto task = std::make_shared<Task>(queue_);
    // Captures the reply and the completion but not the task, which would otherwise own itself and
    // never be freed.
    task->start = [reply, completion] { completion(reply.data, reply.response, reply.error); };
    return task;
  }

  std::vector<ScriptedReply> replies_;
  DispatchQueue queue_ = DispatchQueue::serial("test.completion-keeping-session");
  std::mutex mutex_;
  std::size_t answered_ = 0;
};

/// Returns once what the default queue was given so far has run.
void drainDefaultQueue() {
  // Goes round twice, so that a block queued by one that ran in the first round gets its turn too.
  for (int round = 0; round < 2; ++round) {
    Promise<void>(Promises::defaultQueue(), [](Promise<void>::Resolve resolve, Promise<void>::Reject) { resolve(); })
        .wait(kTimeout);
  }
}

// Once a request has settled and its caller has let go of the transport, nothing of it stays: not
// the transport, its task, the session it sent through, nor the request. (The transport keeps its
// last task; a completion that held the transport would close a cycle through that task.)
TEST_F(NetworkServiceScripted, AFinishedRequestLeavesNothingBehind) {
  // These two replies make up all the scripts below. "lost, ok" loses the first attempt and
  // answers the second, so it needs a request that allows a retry.
  const ScriptedReply ok{dataFromString("{}"), status(200), std::nullopt};
  const ScriptedReply lost{std::nullopt, std::nullopt, urlError(URLError::networkConnectionLost)};
  struct Case {
    std::string label;
    const Operation* operation;
    std::vector<ScriptedReply> replies;
    bool retry;
  };
  std::vector<Case> cases;
  // One plain success for each row of the table; the two cases added after it cover the retry and
  // the failure path of fetchData.
  for (const auto& op : operations()) cases.push_back({op.name, &op, {ok}, false});
  cases.push_back({"fetchData retried after a lost connection", &operations()[1], {lost, ok}, true});
  cases.push_back({"fetchData failing", &operations()[1], {lost}, false});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Watches the session without owning it. It expires once the transport that holds the session
    // has gone too, so one pointer answers for the whole chain.
    std::weak_ptr<CompletionKeepingSession> sessionLeft;
    {
      auto session = std::make_shared<CompletionKeepingSession>(c.replies);
      sessionLeft = session;
      auto options = requestTo("https://platform.test", "/api/v2/probe", host_);
      options.retryForNetworkConnectionLost = c.retry;
      // The transport is a temporary and is gone from the caller's side when this statement ends.
      auto result = settle(c.operation->run(*NetworkService::withSession(session), Request(options)));
      // The last reply decides: "lost, ok" succeeds after the retry, and a single "lost" fails.
      EXPECT_EQ(result.isSuccess(), c.replies.back().error == std::nullopt) << describe(result.error());
      // Waits until the completions have returned, so that none of them is still running with
      // references of its own when the block ends.
      session->drain();
    }
    // The last reference may go on another queue a moment after the caller's settles: drain until
    // it does, with a deadline that a leak never meets.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    // Drains at least once before it looks, and stops as soon as the session is gone, so a passing
    // case does not wait for the deadline.
    do {
      drainDefaultQueue();
    } while (!sessionLeft.expired() && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(sessionLeft.expired()) << "the finished request still holds its transport and session";
  }
}

}  // namespace
}  // namespace omcore
