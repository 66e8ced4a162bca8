/*
 * Tests the canned session by sending real `URLRequest`s through it and checking both what the
 * completion receives and what the session recorded. Most tests register routes or a catch-all,
 * send a request with `start()`, and block in `waitFor()` until the completion has filled a
 * promise, since replies arrive on another thread. The tests for cancelling and manual delivery
 * hold the task or the executor themselves, because there the moment of each step matters. Each
 * test makes its own session, so routes and recorded requests are not shared; only `install()`
 * reaches beyond the session, and the test using it takes it back.
 */
#include "testing/CannedSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "omcore/core/NetworkService.h"
#include "omcore/platform/URLError.h"
#include "testing/Await.h"
#include "testing/ManualExecutor.h"

namespace omcore::testing {
namespace {

using namespace std::chrono_literals;

/// What a task's completion received, and on which thread.
struct Completion {
  std::optional<Data> data;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> error;
  std::thread::id thread;
};

/// Starts a data task and hands back the future of its one completion.
std::future<Completion> start(CannedSession& session, URLRequest request) {
  // A promise can only be moved, so the completion holds it through a shared pointer, which keeps
  // the lambda copyable and the promise alive after this function returns.
  auto delivered = std::make_shared<std::promise<Completion>>();
  auto future = delivered->get_future();
  session
      .dataTask(std::move(request),
                [delivered](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                  // A second completion would make `set_value` throw `std::future_error`, so a
                  // task that completes twice cannot go unnoticed.
                  delivered->set_value({std::move(data), std::move(response), std::move(error), std::this_thread::get_id()});
                })
      ->resume();
  return future;
}

// Fails the test without ending it on a timeout and returns an empty `Completion`, because `get()`
// on an unfinished future would block for good. `get()` also uses the future up, so call this once
// per future.
Completion waitFor(std::future<Completion>& future) {
  if (future.wait_for(kSettleTimeout) != std::future_status::ready) {
    ADD_FAILURE() << "no completion";
    return {};
  }
  return future.get();
}

// Gives nothing both for a success and for an error that is not a `URLError`; callers that expect
// no code must check the data as well.
std::optional<long> urlErrorCode(const Completion& completion) {
  if (!completion.error || !completion.error->is<URLError>()) return std::nullopt;
  return completion.error->as<URLError>().code;
}

TEST(CannedSession, AnswersByMethodHostAndPath) {
  auto session = CannedSession::make("https://platform.test");
  session->on("GET", "/a", Reply::json(200, R"({"a":1})"));
  // The two names differ only in case, so they count as one field; the end of this test expects
  // them joined as "1, 2".
  session->on("POST", "/a", Reply::text(201, "made", {{"X-Id", "1"}, {"x-id", "2"}}));
  session->onServer("https://other.test:8443", "GET", "/a", Reply::text(200, "other"));
  session->onServer(CannedSession::anyServer, "GET", "/b", Reply::text(200, "any b"));

  struct Case {
    std::string method;
    std::string url;
    long status;
    std::string body;
  };
  // The misses each differ from a route in one part of the key: "other.test" lacks the port 8443,
  // PUT has no route for "/a", and "/a/" is not "/a". The "/b" requests succeed on two hosts
  // because no host has a "/b" route of its own, which leaves them to the `anyServer` one.
  const std::vector<Case> cases = {
      {"GET", "https://platform.test/a?x=1", 200, R"({"a":1})"},
      {"POST", "https://platform.test/a", 201, "made"},
      // The scheme is no part of the key; host and port are.
      {"GET", "http://other.test:8443/a", 200, "other"},
      {"GET", "https://other.test/a", 404, ""},
      {"GET", "https://PLATFORM.test/b", 200, "any b"},
      {"GET", "https://third.test/b", 200, "any b"},
      {"PUT", "https://platform.test/a", 404, ""},
      {"GET", "https://platform.test/a/", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.url);
    URLRequest request(c.url);
    request.httpMethod = c.method;
    auto future = start(*session, request);
    auto completion = waitFor(future);
    // Fatal checks here and below, since the lines after them dereference the response and the
    // data.
    ASSERT_FALSE(completion.error) << describe(completion.error);
    ASSERT_TRUE(completion.response);
    EXPECT_EQ(completion.response->statusCode, c.status);
    EXPECT_EQ(completion.response->url, c.url);
    ASSERT_TRUE(completion.data);
    EXPECT_EQ(stringFromData(*completion.data), c.body);
  }
  // Repeated reply fields are combined, as the platform session does.
  URLRequest post("https://platform.test/a");
  post.httpMethod = "POST";
  auto future = start(*session, post);
  EXPECT_EQ(waitFor(future).response->value("X-Id"), "1, 2");
}

TEST(CannedSession, RecordsEachRequestAsItWouldTravel) {
  auto session = CannedSession::make();
  session->onAnyRequest([](const CannedRequest& request) { return Reply::text(200, request.method); });
  URLRequest request("https://user@platform.test:444/p%20q/r?a=1&b=%2F#fragment");
  request.httpMethod = "PATCH";
  request.setValue("v1", "X-First");
  request.setValue("v2", "X-Second");
  request.httpBody = dataFromString("body bytes");
  auto first = start(*session, request);
  // Echoing the method back shows that the handler was given the request as recorded. Waiting here
  // also finishes the first exchange before the upload starts.
  EXPECT_EQ(stringFromData(*waitFor(first).data), "PATCH");

  auto upload = std::make_shared<std::promise<void>>();
  session->uploadTask(URLRequest("http://h.test"), dataFromString("uploaded"), [upload](auto, auto, auto) { upload->set_value(); })
      ->resume();
  ASSERT_EQ(upload->get_future().wait_for(kSettleTimeout), std::future_status::ready);

  const auto requests = session->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(session->requestCount(), 2u);
  const auto& recorded = requests[0];
  EXPECT_EQ(recorded.method, "PATCH");
  // The fragment is gone but the user name stays in the URL, while `host` below keeps only
  // "platform.test:444". The escapes %20 and %2F stay undecoded in the target, path and query.
  EXPECT_EQ(recorded.url, "https://user@platform.test:444/p%20q/r?a=1&b=%2F");
  EXPECT_EQ(recorded.scheme, "https");
  EXPECT_EQ(recorded.host, "platform.test:444");
  EXPECT_EQ(recorded.target, "/p%20q/r?a=1&b=%2F");
  EXPECT_EQ(recorded.path, "/p%20q/r");
  EXPECT_EQ(recorded.rawQuery, "a=1&b=%2F");
  EXPECT_EQ(recorded.headers, (HeaderList{{"X-First", "v1"}, {"X-Second", "v2"}}));
  // The lookup ignores case, though the recorded list above keeps the names as they were set.
  EXPECT_EQ(recorded.header("x-second"), "v2");
  EXPECT_EQ(recorded.bodyString(), "body bytes");

  // An upload's body is the data given; a URL without a path asks for "/".
  EXPECT_EQ(requests[1].bodyString(), "uploaded");
  EXPECT_EQ(requests[1].target, "/");
  // A URL without "?" has no query at all, which is recorded differently from an empty one.
  EXPECT_EQ(requests[1].rawQuery, std::nullopt);
}

TEST(CannedSession, FailuresAreThoseOfThePlatformSession) {
  auto session = CannedSession::make();
  session->on("GET", "/refused", CannedReply::failure(URLError::cannotConnectToHost));
  session->on("GET", "/drop", Reply::drop());
  session->on("GET", "/truncated", Reply::truncated("par", 10));
  // An hour between the pieces is longer than any test could wait, so a session that honoured the
  // pauses would show up as a missing completion.
  session->on("GET", "/slow", Reply::slow({"a", "b", "c"}, 1h));
  struct Case {
    const char* path;
    std::optional<long> code;
  };
  const std::vector<Case> cases = {
      {"/refused", URLError::cannotConnectToHost},
      {"/drop", URLError::networkConnectionLost},
      {"/truncated", URLError::networkConnectionLost},
      // A slow reply arrives whole, without the pauses.
      {"/slow", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto future = start(*session, URLRequest(session->url(c.path)));
    auto completion = waitFor(future);
    EXPECT_EQ(urlErrorCode(completion), c.code) << describe(completion.error);
    // A failure brings neither response nor data, and its error names the URL that was asked for.
    if (c.code) {
      EXPECT_FALSE(completion.response);
      EXPECT_FALSE(completion.data);
      EXPECT_EQ(completion.error->as<URLError>().failingURL, session->url(c.path));
    } else {
      EXPECT_EQ(stringFromData(completion.data.value_or(Data{})), "abc");
    }
  }
}

TEST(CannedSession, AnIdleReplyEndsByCancellingReleasingOrTimingOut) {
  auto session = CannedSession::make();
  session->onAnyRequest([](const CannedRequest&) { return Reply::idle(); });

  auto cancelled = std::make_shared<std::promise<std::optional<Error>>>();
  auto task = session->dataTask(URLRequest(session->url("/c")),
                                [cancelled](auto, auto, std::optional<Error> error) { cancelled->set_value(error); });
  task->resume();
  // The task must have been started before it is cancelled, or this would exercise the path of a
  // task that is never sent instead of an idle reply.
  ASSERT_TRUE(session->waitForRequests(1));
  task->cancel();
  task->cancel();  // at most one completion
  // Taking the future after the completion may already have run is fine: the promise keeps the
  // value until it is fetched.
  auto cancelledFuture = cancelled->get_future();
  ASSERT_EQ(cancelledFuture.wait_for(kSettleTimeout), std::future_status::ready);
  EXPECT_EQ(cancelledFuture.get(), Error(URLError{URLError::cancelled}));

  // Released as soon as it was received: its reply need not have been worked out yet.
  auto released = start(*session, URLRequest(session->url("/r")));
  // No wait comes before this call, so it relies on `resume()` having recorded the request by the
  // time it returns; only requests already received are released.
  session->releaseIdle();
  EXPECT_EQ(urlErrorCode(waitFor(released)), URLError::networkConnectionLost);

  // The second argument is the request's own time-out, kept short because nothing else ends this
  // reply.
  auto timedOut = start(*session, URLRequest(session->url("/t"), 0.05));
  EXPECT_EQ(urlErrorCode(waitFor(timedOut)), URLError::timedOut);
}

TEST(CannedSession, NeverCompletesInsideTheCall) {
  auto session = CannedSession::make();
  session->on("GET", "/a", Reply::text(200, "a"));
  auto future = start(*session, URLRequest(session->url("/a")));
  // A completion run inline would carry this thread's id.
  EXPECT_NE(waitFor(future).thread, std::this_thread::get_id());

  // Neither does a task cancelled before it starts: its completion runs on the session's queue.
  auto ranOn = std::make_shared<std::promise<std::thread::id>>();
  auto task = session->dataTask(URLRequest(session->url("/a")),
                                [ranOn](auto, auto, auto) { ranOn->set_value(std::this_thread::get_id()); });
  // The task was never resumed, yet its completion must still run, and not inside `cancel()`. The
  // count of 1 below is the earlier request alone.
  task->cancel();
  auto cancelledOn = ranOn->get_future();
  ASSERT_EQ(cancelledOn.wait_for(kSettleTimeout), std::future_status::ready);
  EXPECT_NE(cancelledOn.get(), std::this_thread::get_id());
  EXPECT_EQ(session->requestCount(), 1u) << "a cancelled task is never sent";
}

TEST(CannedSession, AManualExecutorDecidesTheOrderOfReplies) {
  auto session = CannedSession::make();
  session->on("GET", "/first", Reply::text(200, "first"));
  session->on("GET", "/second", Reply::text(200, "second"));
  ManualExecutor executor;
  session->setDeliveryExecutor(executor.executor());

  std::vector<std::string> order;  // only touched on this thread, where the executor runs
  auto record = [&order](std::optional<Data> data, auto, auto) { order.push_back(stringFromData(data.value_or(Data{}))); };
  session->dataTask(URLRequest(session->url("/first")), record)->resume();
  // Replies are worked out on a global queue, so two requests started together could be queued in
  // either order. Waiting for the first to be pending before starting the second fixes "first" at
  // the front and "second" at the back.
  ASSERT_TRUE(executor.waitForPending(1));
  session->dataTask(URLRequest(session->url("/second")), record)->resume();
  ASSERT_TRUE(executor.waitForPending(2));
  EXPECT_TRUE(order.empty()) << "nothing is delivered until the test runs it";

  // The later reply first, then the earlier one.
  auto pending = executor.takeAll();
  ASSERT_EQ(pending.size(), 2u);
  pending.back()();
  EXPECT_EQ(order, (std::vector<std::string>{"second"}));
  pending.front()();
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  // `takeAll()` emptied the executor, and running the two deliveries queued nothing further.
  EXPECT_EQ(executor.pending(), 0u);
}

TEST(CannedSession, OnceInstalledEveryTransportSendsThroughIt) {
  auto session = CannedSession::make();
  // A host other than the base URL's, to show that the installed session also serves requests
  // addressed to other servers.
  session->onServer("maps.example", "GET", "/tile", Reply::text(200, "tile"));
  session->install();
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  // Not a fatal check: returning from the test here would skip `uninstall()` and leave this
  // session in place for later tests.
  EXPECT_EQ(transport->urlSession(), session);
  auto result = settle(transport->fetchData(URLRequest("https://maps.example/tile")));
  // The result has settled by now, so the exchange no longer needs the installed session, and the
  // checks below work on what was kept.
  CannedSession::uninstall();
  EXPECT_EQ(result.resolve(), dataFromString("tile")) << describe(result.error());
  EXPECT_EQ(session->requests().at(0).host, "maps.example");

  // Uninstalled, a new transport has its own session again.
  EXPECT_NE(std::make_shared<NetworkService>(nullptr, false)->urlSession(), session);
}

}  // namespace
}  // namespace omcore::testing
