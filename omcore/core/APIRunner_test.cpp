/*
 * Checks that loadAPI hands a service's outcome to its completion once, later, on the default
 * queue, and with the error untouched. Small services stand for the ways execute() can end:
 * settled by hand, settled beforehand, throwing, or failing in a continuation. The fixture
 * installs a serial queue as the default, Deliveries records the calls made to its completion, and
 * a test typically waits for the first one, then drains the queue to let a second show up before
 * it counts. The end-to-end part runs a request service against a loopback HTTPS server, with a
 * fixture built on the first.
 */
#include "omcore/core/APIRunner.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/Reachability.h"
#include "omcore/platform/URLSession.h"
#include "testing/DiagnosticsCapture.h"
#include "testing/FakePlatformServer.h"
#include "testing/Latch.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::Latch;

/// An error handed over by the host: the runner must pass it on with its type and payload.
struct HostError {
  int code = 0;
  friend bool operator==(const HostError&, const HostError&) = default;
};

/// A service whose promise the test settles by hand.
template <class T>
struct ManualService {
  using ResultType = T;
  // loadAPI takes the service by value, but the copy refers to the same promise, so the resolver
  // kept by the test settles what the runner waits on.
  typename Promise<T>::Pending pending = Promise<T>::pending();
  Promise<T> execute() { return pending.promise; }
};

/// A service whose promise has settled before the runner attaches its handlers.
template <class T>
struct SettledService {
  using ResultType = T;
  Promise<T> settled;
  Promise<T> execute() { return settled; }
};

struct ThrowingService {
  using ResultType = int;
  std::function<void()> raise;
  Promise<int> execute() {
    raise();
    return Promise<int>::fulfilled(0);
  }
};

static_assert(APIServiceProtocol<ManualService<int>>);
static_assert(APIServiceProtocol<ThrowingService>);
static_assert(!APIServiceProtocol<int>);
struct NoResultType {
  Promise<int> execute();
};
static_assert(!APIServiceProtocol<NoResultType>);
// Has both parts the concept asks for, but the promise carries a string where ResultType is int,
// and same_as accepts no mismatch.
struct WrongPromise {
  using ResultType = int;
  Promise<std::string> execute();
};
static_assert(!APIServiceProtocol<WrongPromise>);

/// What the completion saw, each call recorded.
template <class T>
struct Deliveries {
  std::mutex mutex;
  std::vector<Result<T>> results;
  std::vector<bool> onExpectedQueue;
  std::vector<std::thread::id> threads;
  Latch first{1};

  ResultCompletion<T> completion(DispatchQueue expected) {
    // The closure holds a bare pointer to this object, so a test has to keep its Deliveries alive
    // until no more deliveries can come.
    return [this, expected](Result<T> result) {
      {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
        onExpectedQueue.push_back(expected.isCurrent());
        threads.push_back(std::this_thread::get_id());
      }
      // Counted down after the entry is stored, so a test that wakes finds results[0] in place;
      // outside the lock, so it does not wake to a held mutex.
      first.countDown();
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return results.size();
  }
};

/// Returns once every block queued on the serial `queue` so far, and every block those queue
/// directly, has run: a second delivery would already have been recorded by then.
void drain(const DispatchQueue& queue) {
  // Relies on the queue being serial: the outer block waits behind the work already queued, and
  // the inner one behind whatever that work added. On a concurrent queue the latch could open
  // while a delivery was still running.
  Latch done;
  queue.async([&] { queue.async([&] { done.countDown(); }); });
  ASSERT_TRUE(done.waitFor(10s));
}

class LoadAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the replacement, or TearDown would restore the test's own queue. A derived
    // fixture must call this SetUp, because TearDown dereferences previous_.
    previous_ = Promises::defaultQueue();
    Promises::setDefaultQueue(queue_);
  }
  void TearDown() override { Promises::setDefaultQueue(*previous_); }

  DispatchQueue queue_ = DispatchQueue::serial("test.default");
  std::optional<DispatchQueue> previous_;
};

TEST_F(LoadAPI, SuccessArrivesOnceOnTheDefaultQueue) {
  Deliveries<std::vector<std::string>> seen;
  ManualService<std::vector<std::string>> service;
  auto resolver = service.pending.resolver;
  loadAPI(service, seen.completion(queue_));
  resolver.fulfill({"a", "b"});

  ASSERT_TRUE(seen.first.waitFor(10s));
  drain(queue_);
  ASSERT_EQ(seen.count(), 1u);
  EXPECT_TRUE(seen.onExpectedQueue[0]);
  EXPECT_EQ(seen.results[0], (Result<std::vector<std::string>>::success({"a", "b"})));
}

TEST_F(LoadAPI, FailureArrivesOnceWithTheErrorUnchanged) {
  Deliveries<int> seen;
  ManualService<int> service;
  auto resolver = service.pending.resolver;
  loadAPI(service, seen.completion(queue_));
  resolver.reject(HostError{42});

  ASSERT_TRUE(seen.first.waitFor(10s));
  drain(queue_);
  ASSERT_EQ(seen.count(), 1u);
  EXPECT_TRUE(seen.onExpectedQueue[0]);
  ASSERT_TRUE(seen.results[0].isFailure());
  EXPECT_EQ(*seen.results[0].error(), HostError{42});
}

TEST_F(LoadAPI, AnAlreadySettledPromiseStillAnswersLaterOnTheDefaultQueue) {
  // Both handlers in deliverOutcome need this check: a fulfilled promise goes through map, a
  // rejected one passes it and reaches catchError.
  for (bool fulfilled : {true, false}) {
    SCOPED_TRACE(fulfilled ? "fulfilled" : "rejected");
    Deliveries<int> seen;
    SettledService<int> service{fulfilled ? Promise<int>::fulfilled(5)
                                          : Promise<int>::rejected(CommonError::networkError(NetworkError::timeout))};
    std::atomic<bool> insideCall{false};
    std::atomic<bool> ranInsideCall{false};
    auto completion = seen.completion(queue_);
    // Called from a block of the default queue itself: an inline delivery would run in the call,
    // a proper one only after the block has ended.
    queue_.async([&] {
      // The flag is true just while loadAPI runs. The queue is serial and busy with this block, so
      // a deferred completion starts after the flag is false again and records false.
      insideCall = true;
      loadAPI(service, [&, completion](Result<int> result) {
        ranInsideCall = insideCall.load();
        completion(std::move(result));
      });
      insideCall = false;
    });
    ASSERT_TRUE(seen.first.waitFor(10s));
    drain(queue_);
    EXPECT_FALSE(ranInsideCall);
    ASSERT_EQ(seen.count(), 1u);
    EXPECT_TRUE(seen.onExpectedQueue[0]);
    if (fulfilled) {
      EXPECT_EQ(seen.results[0], Result<int>::success(5));
    } else {
      EXPECT_EQ(seen.results[0], Result<int>::failure(CommonError::networkError(NetworkError::timeout)));
    }
  }
}

TEST_F(LoadAPI, NeverRunsTheCompletionOnTheCallingThread) {
  Deliveries<int> seen;
  loadAPI(SettledService<int>{Promise<int>::fulfilled(1)}, seen.completion(queue_));
  ASSERT_TRUE(seen.first.waitFor(10s));
  EXPECT_NE(seen.threads[0], std::this_thread::get_id());
}

TEST_F(LoadAPI, TheDefaultQueueIsReadWhenTheCallIsMade) {
  Deliveries<int> seen;
  ManualService<int> service;
  auto resolver = service.pending.resolver;
  loadAPI(service, seen.completion(queue_));
  // A change after the call does not move a delivery already arranged.
  auto other = DispatchQueue::serial("test.other");
  // Both handlers took queue_ when they were attached. Were the default looked up on settling, the
  // completion would run on test.other and onExpectedQueue would hold false.
  Promises::setDefaultQueue(other);
  resolver.fulfill(9);
  ASSERT_TRUE(seen.first.waitFor(10s));
  EXPECT_TRUE(seen.onExpectedQueue[0]);
}

TEST_F(LoadAPI, AnExceptionFromExecuteBecomesAFailure) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    Error expected;
  };
  // The second case throws a ParsingError not wrapped in Error. It is not caught as a
  // std::exception either, so its text is lost and the expected failure is a GenericError saying
  // "unknown exception"; the first case, wrapped, keeps its type.
  const std::vector<Case> cases = {
      {"library error", [] { throw Error(ParsingError::valueNotFound("code")); }, ParsingError::valueNotFound("code")},
      {"error value thrown bare", [] { throw ParsingError::valueNotFound("code"); }, GenericError{"unknown exception"}},
      {"Error value", [] { throw Error(HostError{7}); }, HostError{7}},
      {"standard exception", [] { throw std::runtime_error("bad configuration"); },
       GenericError{"bad configuration"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Deliveries<int> seen;
    EXPECT_NO_THROW(loadAPI(ThrowingService{c.raise}, seen.completion(queue_)));
    ASSERT_TRUE(seen.first.waitFor(10s));
    drain(queue_);
    ASSERT_EQ(seen.count(), 1u);
    EXPECT_TRUE(seen.onExpectedQueue[0]);
    ASSERT_TRUE(seen.results[0].isFailure());
    EXPECT_EQ(*seen.results[0].error(), c.expected) << seen.results[0].error()->description();
  }
}

/// A service that parses its reply in a continuation, as most do; the parser throws an Error.
struct ParsingService {
  using ResultType = std::string;
  // execute() itself returns normally here; the throw happens in the map continuation, so the
  // promise has to turn it into a rejection, not the try block in executeService.
  Promise<std::string> execute() {
    return Promise<int>::fulfilled(1).map([](int) -> std::string { throw Error(ParsingError::valueNotFound("name")); });
  }
};

TEST_F(LoadAPI, AnErrorThrownInTheServiceChainKeepsItsType) {
  Deliveries<std::string> seen;
  loadAPI(ParsingService{}, seen.completion(queue_));
  ASSERT_TRUE(seen.first.waitFor(10s));
  ASSERT_TRUE(seen.results[0].isFailure());
  EXPECT_EQ(*seen.results[0].error(), ParsingError::valueNotFound("name")) << seen.results[0].error()->description();
}

TEST_F(LoadAPI, ACompletionThatThrowsOnSuccessIsNotCalledAgainWithAFailure) {
  testing::DiagnosticsCapture diagnostics;
  std::atomic<int> calls{0};
  Latch called;
  loadAPI(SettledService<int>{Promise<int>::fulfilled(1)}, [&](Result<int> result) {
    ++calls;
    // Must precede the throw, which would skip it and let the wait below time out.
    called.countDown();
    // Throws for a success only. If the exception escaped deliverResult, the map promise would
    // reject and catchError would call this handler again with a failure, making calls 2.
    if (result.isSuccess()) throw std::runtime_error("host handler failed");
  });
  ASSERT_TRUE(called.waitFor(10s));
  drain(queue_);
  EXPECT_EQ(calls.load(), 1);
  // Reported where the host's developers look, and nowhere else.
  EXPECT_TRUE(diagnostics.waitFor("completion", "a completion handler threw an exception that nobody caught: host handler failed",
                                  10s));
}

TEST_F(LoadAPI, APendingPromiseDeliversNothing) {
  Deliveries<int> seen;
  ManualService<int> service;
  loadAPI(service, seen.completion(queue_));
  // Lets a delivery wrongly queued by loadAPI run first; without it a count of 0 could just mean
  // too early.
  drain(queue_);
  EXPECT_EQ(seen.count(), 0u);
}

/// A reference-type service, as most are: the façade drops it right after the call.
class CountingService {
 public:
  using ResultType = std::optional<std::string>;
  explicit CountingService(Promise<std::optional<std::string>> reply) : reply_(std::move(reply)) {}
  Promise<std::optional<std::string>> execute() { return reply_; }

 private:
  Promise<std::optional<std::string>> reply_;
};

TEST_F(LoadAPI, ASharedServiceIsNotKeptByTheRunner) {
  auto pending = Promise<std::optional<std::string>>::pending();
  auto service = std::make_shared<CountingService>(pending.promise);
  std::weak_ptr<CountingService> watch = service;
  Deliveries<std::optional<std::string>> seen;
  // The pointer is moved in, leaving the runner's parameter as the sole owner; it is gone once the
  // call ends, so the watch expires although the promise is still pending.
  loadAPI(std::move(service), seen.completion(queue_));
  EXPECT_TRUE(watch.expired());

  pending.resolver.fulfill(std::nullopt);
  ASSERT_TRUE(seen.first.waitFor(10s));
  // A success without a value is still a success, distinct from a failure.
  auto resolved = seen.results[0].resolve();
  ASSERT_TRUE(resolved.has_value());
  // Two levels: the outer one says the call succeeded, the inner one that it brought no value.
  EXPECT_FALSE(resolved->has_value());
}

TEST_F(LoadAPI, ANullSharedServiceFailsInsteadOfCrashing) {
  Deliveries<int> seen;
  std::shared_ptr<ManualService<int>> none;
  // A shared_ptr has no ResultType, so the constraint rules out the by-value overload and the null
  // check of the other one runs. The error takes the usual route through the queue, hence the
  // wait.
  loadAPI(none, seen.completion(queue_));
  ASSERT_TRUE(seen.first.waitFor(10s));
  EXPECT_EQ(*seen.results[0].error(), CommonError::requestError(RequestError::invalidRequest));
}

// ---------------------------------------------------------------------------------------------
// End to end: a request service run through the runner against the loopback server

struct UserProfile {
  std::string name;
  std::int64_t age = 0;
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

/// A request service as the library's own are written: it builds its `Request` when created and,
/// in `execute()`, creates a transport, fetches and reads the reply.
class UserProfileAPIService {
 public:
  using ResultType = UserProfile;

  explicit UserProfileAPIService(std::string userID) : customUrlRequest(makeRequest(std::move(userID))) {}

  Promise<UserProfile> execute() {
    // Dropped when execute() returns: the task in flight keeps what it needs.
    auto transport = std::make_shared<NetworkService>(nullptr, false);
    return transport->fetchJSONDict(customUrlRequest).map([](const JSON& reply) {
      JSONDictionary json(reply);
      JSONDictionary user = json.jsonDictionary("user");
      // Braces evaluate in order, name before age. A missing member throws inside the continuation
      // and rejects the promise; age may come as text, so "37" reads as 37.
      return UserProfile{user.stringValue("name"), user.int64Value("age")};
    });
  }

  Request customUrlRequest;

 private:
  static Request makeRequest(std::string userID) {
    Request::WithPath options;
    options.path = "api/v2/users/" + userID;
    return Request(options);
  }
};

class Host final : public OMCoreFrameworkDelegate {
 public:
  explicit Host(std::string serverURL) : serverURL_(std::move(serverURL)) {}
  void fetchAccessToken(AccessTokenCompletion completion) override {
    // Numbered from 1, so the header a request carries shows which fetch its token came from.
    completion("token-" + std::to_string(++tokens_), std::nullopt);
  }
  MintaraConfiguration configuration() override { return MintaraConfiguration{serverURL_, std::nullopt, std::nullopt}; }

 private:
  std::string serverURL_;
  std::atomic<int> tokens_{0};
};

class LoadAPIEndToEnd : public LoadAPI {
 protected:
  void SetUp() override {
    LoadAPI::SetUp();
    testing::FakePlatformServer::Options options;
    options.scheme = testing::FakePlatformServer::Scheme::https;
    // The server comes first because its certificate path and base URL feed the lines below;
    // without its CA the HTTPS handshake would be refused.
    server_ = std::make_unique<testing::FakePlatformServer>(options);
    URLSession::setAdditionalTrustedCAFile(server_->caCertificatePath());
    Reachability::setOverride(true);
    SDKManager::configure(std::make_shared<Host>(server_->baseURL()));
  }
  void TearDown() override {
    server_.reset();
    SDKManager::setShared(nullptr);
    Reachability::setOverride(std::nullopt);
    URLSession::setAdditionalTrustedCAFile(std::nullopt);
    LoadAPI::TearDown();
  }

  Result<UserProfile> run(const std::string& userID) {
    Deliveries<UserProfile> seen;
    loadAPI(UserProfileAPIService(userID), seen.completion(queue_));
    if (!seen.first.waitFor(10s)) {
      // ASSERT macros return without a value, which a function with a result cannot do, so the
      // failure is added and returned by hand.
      ADD_FAILURE() << "no completion";
      return Result<UserProfile>::failure(GenericError{"no completion"});
    }
    drain(queue_);
    EXPECT_EQ(seen.count(), 1u);
    EXPECT_TRUE(seen.onExpectedQueue[0]);
    return seen.results[0];
  }

  std::unique_ptr<testing::FakePlatformServer> server_;
};

TEST_F(LoadAPIEndToEnd, AServiceFetchesAndReadsItsReplyOverHTTPS) {
  server_->on("GET", "/api/v2/users/42",
              testing::Reply::json(200, R"({"code":3000,"user":{"name":"Ann","age":"37"}})"));
  auto result = run("42");
  ASSERT_TRUE(result.isSuccess()) << result.error()->description();
  EXPECT_EQ(result.value(), (UserProfile{"Ann", 37}));

  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/v2/users/42");
  // The text token-1 shows the request used the first token the host handed out.
  EXPECT_EQ(requests[0].header("Authorization"), "Orvo-oauthtoken token-1");
  EXPECT_EQ(requests[0].header("AGENT-TYPE"), "iOS SDK");
  EXPECT_EQ(requests[0].header("OMMobVersion"), "1");
  EXPECT_EQ(SDKManager::shared()->networkRequestSent(), 0);
}

TEST_F(LoadAPIEndToEnd, TheServicesFailuresReachTheHostUnchanged) {
  server_->on("GET", "/api/v2/users/1", testing::Reply::json(200, R"({"code":3000,"user":{"name":"Bo"}})"));
  server_->on("GET", "/api/v2/users/2", testing::Reply::json(401, R"({"code":1030,"message":"expired"})"));
  // This reply has no user either, yet the test expects the code's error: 4590 must be judged
  // before the service's continuation looks for the member.
  server_->on("GET", "/api/v2/users/3", testing::Reply::json(200, R"({"code":4590})"));

  auto missingKey = run("1");
  ASSERT_TRUE(missingKey.isFailure());
  EXPECT_EQ(*missingKey.error(), ParsingError::valueNotFound("age")) << missingKey.error()->description();

  auto expired = run("2");
  ASSERT_TRUE(expired.isFailure());
  EXPECT_EQ(*expired.error(), CommonError::authError(AuthError::invalidToken)) << expired.error()->description();

  auto publishing = run("3");
  ASSERT_TRUE(publishing.isFailure());
  EXPECT_EQ(*publishing.error(), EnvironmentError::inPublishMode) << publishing.error()->description();
}

TEST_F(LoadAPIEndToEnd, ARequestBuiltBeforeConfigurationFailsWithoutCrashing) {
  // Undoes the fixture's configure, so the service below builds its Request with no manager in
  // place. The empty request list then shows that the failure came before anything reached the
  // server.
  SDKManager::setShared(nullptr);
  auto result = run("42");
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(*result.error(), CommonError::authError(AuthError::invalidAuthorization)) << result.error()->description();
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace omcore
