#include "omcore/core/internal/RequestService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Reachability.h"
#include "testing/TestFrameworkDelegate.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;

/// A session that answers every task with one canned reply, off the caller's thread, and keeps
/// what it was asked to send. Its tasks keep their completion after calling it (as a host's own
/// session may), so these tests also show that a finished request leaves nothing behind.
class CannedSession final : public URLSessionProtocol {
 public:
  struct Sent {
    URLRequest request;
    std::optional<Data> uploadBody;
  };

  CannedSession(long status, std::string body, HTTPHeaderFields headers = {})
      : status_(status), body_(std::move(body)), headers_(std::move(headers)) {}

  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request, DataTaskCompletion completion) override {
    return task(Sent{std::move(request), std::nullopt}, std::move(completion));
  }
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                         DataTaskCompletion completion) override {
    return task(Sent{std::move(request), std::move(data)}, std::move(completion));
  }

  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  struct Task final : URLSessionDataTaskProtocol {
    std::function<void()> start;
    void resume() override { DispatchQueue::global().async(start); }
    void cancel() override {}
  };

  std::shared_ptr<URLSessionDataTaskProtocol> task(Sent sent, DataTaskCompletion completion) {
    const std::string url = sent.request.url;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(std::move(sent));
    }
    auto task = std::make_shared<Task>();
    task->start = [completion, url, status = status_, body = body_, headers = headers_] {
      completion(Data(body.begin(), body.end()), HTTPURLResponse{url, status, headers}, std::nullopt);
    };
    return task;
  }

  long status_;
  std::string body_;
  HTTPHeaderFields headers_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

/// A configured host (server "https://platform.test", token "test-token") and a network.
class RequestServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDKManager::configure(host);
    Reachability::setOverride(true);
  }
  void TearDown() override {
    SDKManager::setShared(nullptr);
    Reachability::setOverride(std::nullopt);
  }

  static Request userRequest() { return Request(Request::WithPathAndBody{.path = URLPathConstants::userInfo()}); }

  /// The error `promise` rejects with, or a note of what it did instead.
  template <class T>
  static Error failureOf(const Promise<T>& promise) {
    try {
      auto value = promise.wait(10s);
      return GenericError{value ? "fulfilled" : "timed out"};
    } catch (const Error& e) {
      return e;
    }
  }

  std::shared_ptr<testing::TestFrameworkDelegate> host = std::make_shared<testing::TestFrameworkDelegate>();
};

std::string textOf(const Data& data) { return std::string(data.begin(), data.end()); }

// The reply is stored only once it has been read; a reply that does not read rejects and stores
// nothing.
TEST_F(RequestServiceTest, StoresTheReplyOnlyAfterItReads) {
  struct Case {
    std::string label;
    std::string body;
    std::optional<int> value;  // nullopt: rejects with `error`
    std::optional<Error> error;
  };
  const std::vector<Case> cases = {
      {"reads", R"({"n":7})", 7, std::nullopt},
      {"notJSON", "<html>", std::nullopt, Error(ResponseError::invalidJSON)},
      {"notAnObject", "[1]", std::nullopt, Error(ResponseError::invalidJSON)},
      {"readerRefuses", R"({"m":1})", std::nullopt, Error(ParsingError::valueNotFound("n"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto session = std::make_shared<CannedSession>(200, c.body);
    auto stored = std::make_shared<std::vector<std::string>>();
    auto storedMutex = std::make_shared<std::mutex>();
    auto promise = detail::RequestService<int>{
        .request = userRequest(),
        .reader = detail::ReplyReader<int>::jsonObject([](const JSON& reply) {
          if (!reply.contains("n")) throw Error(ParsingError::valueNotFound("n"));
          return reply["n"].get<int>();
        }),
        .cache = {[stored, storedMutex](const Data& body) {
          std::lock_guard lock(*storedMutex);
          stored->push_back(textOf(body));
        }},
        .transport = NetworkService::withSession(session),
    }.execute();
    if (c.value) {
      EXPECT_EQ(promise.wait(10s), c.value);
      std::lock_guard lock(*storedMutex);
      EXPECT_EQ(*stored, std::vector<std::string>{c.body});
    } else {
      EXPECT_EQ(failureOf(promise), *c.error);
      std::lock_guard lock(*storedMutex);
      EXPECT_TRUE(stored->empty());
    }
    ASSERT_EQ(session->sent().size(), 1u);
    const std::string url = session->sent()[0].request.url;
    EXPECT_EQ(url.rfind("https://platform.test/api/v2/user?", 0), 0u) << url;
  }
}

// A reader made `successful` reads only a reply of status 200-299: another status the transport lets
// through rejects with that status, its body (the server's error object) unread and not stored.
TEST_F(RequestServiceTest, ASuccessfulReaderRefusesAnErrorStatusUnread) {
  const std::string body = R"({"n":7,"code":2892})";
  for (const long status : {199L, 200L, 204L, 299L, 300L, 403L, 404L, 500L}) {
    SCOPED_TRACE(status);
    auto session = std::make_shared<CannedSession>(status, body);
    auto stored = std::make_shared<std::atomic<int>>(0);
    auto read = std::make_shared<std::atomic<int>>(0);
    auto promise = detail::RequestService<int>{
        .request = userRequest(),
        .reader = detail::ReplyReader<int>::successful(detail::ReplyReader<int>::jsonObject([read](const JSON& reply) {
          ++*read;
          return reply["n"].get<int>();
        })),
        .cache = {[stored](const Data&) { ++*stored; }},
        .transport = NetworkService::withSession(session),
    }.execute();
    const bool success = status >= 200 && status <= 299;
    if (success) {
      EXPECT_EQ(promise.wait(10s), std::optional<int>(7));
    } else {
      EXPECT_EQ(failureOf(promise), Error(HTTPStatusError{status}));
    }
    EXPECT_EQ(read->load(), success ? 1 : 0);
    EXPECT_EQ(stored->load(), success ? 1 : 0);
  }
}

// A request that cannot be built, or a null transport, fails before anything is sent and before
// the host is asked for a token.
TEST_F(RequestServiceTest, NothingIsSentForARequestThatCannotBeBuiltOrWithoutATransport) {
  auto session = std::make_shared<CannedSession>(200, R"({})");
  auto read = detail::ReplyReader<bool>::jsonObject([](const JSON&) { return true; });
  const Request refused(Request::WithPathAndBody{.path = URLPathConstants::makeDefaultWorkSpace("..")});
  EXPECT_EQ(failureOf(detail::RequestService<bool>{
                .request = refused, .reader = read, .transport = NetworkService::withSession(session)}
                          .execute()),
            RequestError::invalidURL);
  // A given transport that is null is refused; the build error still comes first.
  EXPECT_EQ(failureOf(detail::RequestService<bool>{
                .request = userRequest(), .reader = read, .transport = std::shared_ptr<NetworkServiceProtocol>()}
                          .execute()),
            CommonError::requestError(RequestError::invalidRequest));
  EXPECT_EQ(failureOf(detail::RequestService<bool>{
                .request = refused, .reader = read, .transport = std::shared_ptr<NetworkServiceProtocol>()}
                          .execute()),
            RequestError::invalidURL);
  SDKManager::setShared(nullptr);
  EXPECT_EQ(failureOf(detail::RequestService<bool>{
                .request = userRequest(), .reader = read, .transport = NetworkService::withSession(session)}
                          .execute()),
            CommonError::authError(AuthError::invalidAuthorization));
  EXPECT_TRUE(session->sent().empty());
  EXPECT_EQ(host->tokenRequests(), 0);
}

// The sending decides what a status means: the mapped fetch turns a 400 into an error, the
// unmapped ones hand it over with its body and headers; an upload carries its body and type.
TEST_F(RequestServiceTest, TheSendingDecidesWhatAReplyMeans) {
  const HTTPHeaderFields headers = {{"X-Reply", "r1"}};
  auto statusReader = detail::ReplyReader<long>::response([](const Data& body, const HTTPURLResponse& response) {
    EXPECT_EQ(textOf(body), "bad");
    return response.statusCode;
  });

  auto mapped = std::make_shared<CannedSession>(400, "bad", headers);
  EXPECT_EQ(failureOf(detail::RequestService<long>{.request = userRequest(), .reader = statusReader,
                                                   .transport = NetworkService::withSession(mapped)}
                          .execute()),
            CommonError::networkError(NetworkError::emptyResponse));
  auto unmapped = detail::RequestService<long>{
      .request = userRequest(),
      .reader = statusReader,
      .sending = detail::Sending::unmappedFetch,
      .transport = NetworkService::withSession(mapped),
  }.execute();
  EXPECT_EQ(unmapped.wait(10s), 400);

  auto raw = std::make_shared<CannedSession>(400, "bad", headers);
  auto reply = detail::RequestService<HTTPRawDataResponse>{
      .request = userRequest(),
      .reader = detail::ReplyReader<HTTPRawDataResponse>::raw(),
      .sending = detail::Sending::unmappedUpload,
      .upload = detail::UploadBody{HTTPBodySource(Data{'u', 'p'}), "application/x-test"},
      .transport = NetworkService::withSession(raw),
  }.execute().wait(10s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->response.statusCode, 400);
  EXPECT_EQ(reply->response.value("X-Reply"), "r1");
  EXPECT_EQ(reply->data, Data({'b', 'a', 'd'}));
  ASSERT_EQ(raw->sent().size(), 1u);
  EXPECT_EQ(raw->sent()[0].uploadBody, Data({'u', 'p'}));
  EXPECT_EQ(raw->sent()[0].request.value("Content-Type"), "application/x-test");
  EXPECT_EQ(raw->sent()[0].request.value("Content-Length"), "2");
}

}  // namespace
}  // namespace omcore
