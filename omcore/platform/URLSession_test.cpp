/*
 * Runs URL sessions against fake servers on the loopback and compares what the server recorded
 * with what the completion delivered. Many tests go through load(), which starts one data task and
 * blocks on a Completion until its outcome arrives; tests that need the task itself, an upload or
 * a handler of their own spell these steps out. drain() then sends one more task through the
 * session's serialised delivery, so counts read after it include a late stray call. The extra CA
 * and the limits are process-wide, so a test that changes them has to use the fixture whose
 * TearDown puts them back.
 */
#include "omcore/platform/URLSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "omcore/platform/URLError.h"
#include "testing/FakePlatformServer.h"
#include "testing/SanitizerSlowdown.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatformServer;
using testing::RecordedRequest;
using testing::Reply;
using ::testing::ElementsAreArray;
using ::testing::Pair;

// Long enough for a loaded machine under a sanitizer: a wait that ends here is a lost completion.
constexpr auto kWait = 10s * testing::kSanitizerSlowdown;

// The three completion arguments as one value, so that they can cross from the callback thread to
// the test's thread through a promise.
struct Outcome {
  std::optional<Data> data;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> error;

  // 0 stands for "no URLError", which lets the tables below use it for "a reply came". An empty
  // Outcome gives 0 as well, so a check against 0 alone does not prove that there was a reply.
  long errorCode() const { return error && error->is<URLError>() ? error->as<URLError>().code : 0; }
  std::string body() const { return data ? stringFromData(*data) : "<none>"; }
};

/// Collects one task's completion and counts how often it came.
class Completion {
 public:
  // The handler keeps a plain pointer to this object, so the Completion has to outlive every call
  // of it. Tests get this by waiting before the object leaves its scope.
  DataTaskCompletion handler() {
    return [this](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
      // fetch_add returns the count before this call: 0 for the first, which fulfils the promise,
      // 1 for a second, which is just counted. Setting the promise twice would throw on the
      // callback thread and hide what went wrong.
      if (calls_.fetch_add(1) == 0) promise_.set_value({std::move(data), std::move(response), std::move(error)});
    };
  }
  /// The outcome, or a failed test and an empty outcome after kWait.
  Outcome wait() {
    // The wait is bounded so that a lost completion fails this one test and does not hang the
    // whole run.
    if (future_.wait_for(kWait) != std::future_status::ready) {
      ADD_FAILURE() << "no completion within " << kWait.count() << " s";
      return {};
    }
    // get() moves the outcome out and leaves the future without a state, so wait() can hand over
    // an outcome only once per Completion.
    return future_.get();
  }
  // Means something once drain() has run; before that a second completion could still be on its
  // way.
  int calls() const { return calls_.load(); }

 private:
  std::promise<Outcome> promise_;
  // Has to stay below promise_: members are initialised in the order of declaration, and this one
  // takes its future from the promise.
  std::future<Outcome> future_ = promise_.get_future();
  // Atomic because the callback thread raises it while the test's thread reads it.
  std::atomic<int> calls_{0};
};

// Blocks until the completion has come, which also keeps the local Completion alive for its
// handler. The task's pointer is dropped right after resume(), so every test that uses this relies
// on a started task living on without its caller. As it blocks, it must never run on the network
// thread.
Outcome load(URLSession& session, URLRequest request) {
  Completion completion;
  session.dataTask(std::move(request), completion.handler())->resume();
  Outcome outcome = completion.wait();
  return outcome;
}

/// Waits until everything the session delivers before now has been delivered (completions are
/// serialised in order), so a stray second completion would already have shown.
void drain(URLSession& session) {
  Completion completion;
  // A closed port makes the task fail quickly and leaves the request and connection counts of the
  // test's own servers alone. The result does not matter, just that it is delivered after
  // everything queued before it.
  auto task = session.dataTask(URLRequest("http://127.0.0.1:" + std::to_string(FakePlatformServer::closedPort()) + "/"),
                               completion.handler());
  task->resume();
  completion.wait();
}

class URLSessionTest : public ::testing::Test {
 protected:
  // The extra CA outlives the session and the test. A path to a missing file left set here, for
  // example, would make HTTPS in a later test fail with secureConnectionFailed where it expects
  // serverCertificateUntrusted.
  void TearDown() override { URLSession::setAdditionalTrustedCAFile(std::nullopt); }
  std::shared_ptr<URLSession> session = URLSession::make();
};

// ---------------------------------------------------------------------------------------------
// Requests arrive as sent

struct SentCase {
  std::string name;
  std::string method;
  std::string pathAndQuery;
  // nullopt leaves httpBody unset, while "" sets it to empty Data. For a POST both must arrive
  // with Content-Length 0.
  std::optional<std::string> body;
  HTTPHeaderFields headers;
};

TEST_F(URLSessionTest, EveryMethodArrivesWithItsHeadersQueryAndBodyAsSent) {
  // The length is passed because the first byte is NUL, where the constructor for C strings would
  // stop. Six escaped bytes and the five of " tail" make 11.
  const std::string binary("\x00\x01\xff\r\n\x7f tail", 11);
  // The targets are compared byte for byte, so they hold what a normalising client would change:
  // `%2B` must not turn into `+`, `flag` must not gain a `=`, and `%7E` must not become `~`. The
  // last row sets Accept and Expect itself, which shows that these fields are sent when the caller
  // asks for them.
  const std::vector<SentCase> cases = {
      {"get", "GET", "/items?a=1%2B1&b=%20x&flag&empty=", std::nullopt,
       {{"Authorization", "Bearer t0ken"}, {"X-Second", "2"}, {"accept-language", "de-CH, en;q=0.5"}}},
      {"post json", "POST", "/items", R"({"name":"Ünïcode","n":[1,2]})", {{"Content-Type", "application/json"}}},
      {"post binary", "POST", "/blob", binary, {{"Content-Type", "application/octet-stream"}, {"X-A", "a"}}},
      {"post empty body", "POST", "/empty", "", {}},
      {"post without body", "POST", "/nobody", std::nullopt, {}},
      {"put", "PUT", "/items/7", "put-body", {{"Z-Last", "z"}, {"A-First", "a"}}},
      {"patch", "PATCH", "/items/7?x=%7E", "patch-body", {{"Content-Type", "text/plain"}}},
      {"delete", "DELETE", "/items/7", std::nullopt, {{"X-Why", "cleanup"}}},
      {"delete with body", "DELETE", "/items", R"(["1","2"])", {{"Content-Type", "application/json"}}},
      {"custom method", "PROPFIND", "/dav", "<propfind/>", {{"Depth", "1"}}},
      {"empty header value", "GET", "/e", std::nullopt, {{"X-Empty", ""}, {"X-Full", "v"}}},
      {"accept and expect when asked", "PUT", "/ask", "b", {{"Accept", "text/csv"}, {"Expect", "100-continue"}}},
  };
  FakePlatformServer server;
  server.onAnyRequest([](const RecordedRequest& request) { return Reply::text(200, "ok " + request.method); });

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SentCase& sent = cases[i];
    SCOPED_TRACE(sent.name);
    URLRequest request(server.url(sent.pathAndQuery));
    request.httpMethod = sent.method;
    request.headers = sent.headers;
    if (sent.body) request.httpBody = dataFromString(*sent.body);
    Outcome outcome = load(*session, request);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.body(), "ok " + sent.method);

    // One request per case, with no redirects, means that case i is entry i of the server's record
    // and exists once i + 1 requests have arrived.
    ASSERT_TRUE(server.waitForRequests(i + 1));
    RecordedRequest received = server.requests().at(i);
    EXPECT_EQ(received.method, sent.method);
    EXPECT_EQ(received.target, sent.pathAndQuery);
    // The caller's fields, in order and spelling; besides them only Host and the body's length:
    // no Accept, Expect, Content-Type or User-Agent of curl's own.
    testing::HeaderList callers;
    for (const auto& field : received.headers) {
      if (field.first != "Host" && field.first != "Content-Length") callers.push_back(field);
    }
    EXPECT_THAT(callers, ElementsAreArray(sent.headers));
    // HTTP leaves the port out of Host only when it is the scheme's default, so the fake server's
    // port has to appear.
    EXPECT_EQ(received.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    // A POST without a body still announces one of length 0: value_or("") has size 0, hence "0". A
    // GET or DELETE without a body must carry no Content-Length at all, which the else branch
    // checks.
    bool sendsBody = sent.body.has_value() || sent.method == "POST";
    if (sendsBody) {
      EXPECT_EQ(received.header("Content-Length"), std::to_string(sent.body.value_or("").size()));
      EXPECT_EQ(received.bodyString(), sent.body.value_or(""));
    } else {
      EXPECT_EQ(received.header("Content-Length"), std::nullopt);
      EXPECT_TRUE(received.body.empty());
    }
  }
}

// A reply to HEAD ends with its header, so the transfer must complete without waiting for a body,
// and the completion gets empty Data, not nullopt. The lookup of "x-size" also shows that reply
// fields are found whatever their case.
TEST_F(URLSessionTest, HeadGetsHeadersAndAnEmptyBody) {
  FakePlatformServer server;
  server.on("HEAD", "/h", Reply::text(200, "not sent", {{"X-Size", "8"}}));
  URLRequest request(server.url("/h"));
  request.httpMethod = "HEAD";
  Outcome outcome = load(*session, request);
  ASSERT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.data);
  EXPECT_TRUE(outcome.data->empty());
  EXPECT_EQ(outcome.response->value("x-size"), "8");
  EXPECT_EQ(server.requests().at(0).method, "HEAD");
}

// A line break in a method or a field would end the line early and turn the rest into fields, or a
// request, of its own; an empty name or one with a space is no valid field name. Such requests
// must fail before a connection is opened, not after something has gone out.
TEST_F(URLSessionTest, InvalidMethodOrHeaderFailsWithoutSendingAnything) {
  FakePlatformServer server;
  struct Case {
    std::string method;
    HTTPHeaderFields headers;
  };
  for (const Case& bad : std::vector<Case>{{"GET", {{"X-Injected", "a\r\nEvil: 1"}}},
                                           {"GET", {{"Bad Name", "v"}}},
                                           {"GET", {{"", "v"}}},
                                           {"GET /x HTTP/1.1\r\n", {}},
                                           {"GE T", {}}}) {
    URLRequest request(server.url("/never"));
    request.httpMethod = bad.method;
    request.headers = bad.headers;
    Outcome outcome = load(*session, request);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.errorCode(), URLError::unknown);
    // Header values can be credentials, so an error text, which may end up in a log, must not
    // quote them. The first row is the one with this value.
    EXPECT_EQ(outcome.error->as<URLError>().message.find("a\r\nEvil"), std::string::npos) << "no value in messages";
  }
  // drain() goes to a closed port and not to this server, so the zeros below speak for the bad
  // requests alone.
  drain(*session);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.acceptedConnections(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Replies

TEST_F(URLSessionTest, RepliesOfAnyStatusFulfilWithStatusHeadersAndBody) {
  FakePlatformServer server;
  // A 404 or a 500 is still a reply: `error` stays empty and the caller has to look at statusCode.
  server.on("GET", "/missing", Reply::text(404, R"({"error":"not here"})",
                                           {{"Content-Type", "application/json"}, {"X-Trace", "a"}, {"x-trace", "b"}}));
  server.on("GET", "/empty", Reply::text(200, ""));
  server.on("GET", "/nocontent", Reply::text(204));
  server.on("GET", "/fail", Reply::text(500, "boom"));

  Outcome missing = load(*session, URLRequest(server.url("/missing")));
  ASSERT_FALSE(missing.error);
  EXPECT_EQ(missing.response->statusCode, 404);
  EXPECT_EQ(missing.body(), R"({"error":"not here"})");
  EXPECT_EQ(missing.response->value("content-TYPE"), "application/json");
  // The server sends `X-Trace: a` and `x-trace: b`. Names compare without case, so the two become
  // one field with the values joined in the order they came.
  EXPECT_EQ(missing.response->value("X-Trace"), "a, b");
  EXPECT_EQ(missing.response->url, server.url("/missing"));

  // Two ways to have no body: a 200 whose body is empty, and a 204, which has none by definition.
  // The caller must not see a difference.
  for (const std::string path : {"/empty", "/nocontent"}) {
    Outcome empty = load(*session, URLRequest(server.url(path)));
    ASSERT_FALSE(empty.error);
    ASSERT_TRUE(empty.data) << path << ": an empty body is empty data, not none";
    EXPECT_TRUE(empty.data->empty());
  }
  Outcome failed = load(*session, URLRequest(server.url("/fail")));
  ASSERT_FALSE(failed.error);
  EXPECT_EQ(failed.response->statusCode, 500);
  EXPECT_EQ(failed.body(), "boom");
}

// Both requests use the same session, so even a cookie store that lived just as long as the
// session would show up in the second request.
TEST_F(URLSessionTest, KeepsNoCookies) {
  FakePlatformServer server;
  server.on("GET", "/login", Reply::text(200, "in", {{"Set-Cookie", "session=abc; Path=/"}}));
  server.on("GET", "/next", Reply::text(200, "next"));
  Outcome login = load(*session, URLRequest(server.url("/login")));
  ASSERT_FALSE(login.error);
  EXPECT_EQ(login.response->value("set-cookie"), "session=abc; Path=/") << "the reply shows it";
  ASSERT_FALSE(load(*session, URLRequest(server.url("/next"))).error);
  EXPECT_EQ(server.requests().at(1).header("Cookie"), std::nullopt);
}

// Four requests, three on one session and one on another, arrive over a single connection, so idle
// connections are shared between sessions. Each load() ends before the next begins; requests
// running side by side could need more connections.
TEST_F(URLSessionTest, ReusesConnections) {
  FakePlatformServer server;
  server.on("GET", "/r", Reply::text(200, "r"));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(load(*session, URLRequest(server.url("/r"))).error);
  auto other = URLSession::make();
  ASSERT_FALSE(load(*other, URLRequest(server.url("/r"))).error);
  EXPECT_EQ(server.acceptedConnections(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Upload progress

class ProgressRecorder : public URLSessionDelegate {
 public:
  struct Call {
    // The identifier is kept, not the task, so a record does not depend on the task living on.
    std::uint64_t task;
    std::int64_t sent, total, expected;
  };
  // Runs where the session's completions run, while the test's thread may be in snapshot(); the
  // mutex guards the vector between them.
  void didSendBodyData(URLSessionTask& task, std::int64_t sent, std::int64_t total, std::int64_t expected) override {
    std::lock_guard lock(mutex);
    calls.push_back({task.taskIdentifier(), sent, total, expected});
  }
  // Returns a copy, so a caller can walk through the calls without the lock while more of them
  // come in.
  std::vector<Call> snapshot() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::mutex mutex;
  std::vector<Call> calls;
};

TEST(URLSessionUpload, ProgressIsMonotonicAndReachesTheWhole) {
  FakePlatformServer server;
  server.on("PUT", "/file", Reply::text(201, "stored"));
  auto recorder = std::make_shared<ProgressRecorder>();
  auto session = URLSession::make({}, recorder);

  // 3 * 1024 * 1024 + 17 = 3145745 bytes: large enough to go out in several pieces, and the odd 17
  // bytes leave a partial last piece for buffers of a power-of-two size.
  Data body(3 * 1024 * 1024 + 17);
  // Cut to eight bits, i * 31 gives 0, 31, 62 and so on and passes through all 256 values before
  // it repeats, as 31 is odd. The body therefore contains every byte value.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 31);
  URLRequest request(server.url("/file"));
  request.httpMethod = "PUT";
  Completion completion;
  std::vector<ProgressRecorder::Call> seenAtCompletion;
  // The snapshot has to be taken inside the handler. Taken after wait(), it could not tell
  // progress that came before the completion from progress that came after it.
  auto task = session->uploadTask(request, body, [&](auto data, auto response, auto error) {
    seenAtCompletion = recorder->snapshot();  // all progress comes before the completion
    // Fulfilling the promise comes last: it is what makes the write to seenAtCompletion visible to
    // the test's thread once wait() returns.
    completion.handler()(std::move(data), std::move(response), std::move(error));
  });
  task->resume();
  Outcome outcome = completion.wait();
  ASSERT_FALSE(outcome.error);
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode, 201);
  EXPECT_EQ(server.requests().at(0).body, body);

  ASSERT_FALSE(seenAtCompletion.empty());
  std::int64_t previous = 0, sum = 0;
  for (const auto& call : seenAtCompletion) {
    EXPECT_EQ(call.task, task->taskIdentifier());
    EXPECT_EQ(call.expected, std::int64_t(body.size()));
    // Strictly greater, with `previous` starting at 0: a call that reports no new bytes fails
    // here, the first call included.
    EXPECT_GT(call.total, previous);
    EXPECT_EQ(call.sent, call.total - previous);
    previous = call.total;
    sum += call.sent;
  }
  EXPECT_EQ(seenAtCompletion.back().total, std::int64_t(body.size()));
  EXPECT_DOUBLE_EQ(double(seenAtCompletion.back().total) / double(seenAtCompletion.back().expected), 1.0);
  EXPECT_EQ(sum, std::int64_t(body.size()));
  drain(*session);
  EXPECT_EQ(recorder->snapshot().size(), seenAtCompletion.size()) << "no progress after the completion";
}

TEST(URLSessionUpload, ABodyFromAFileArrivesWholeAndIsSentAgainAfterA307) {
  // The file's bytes go from the file to the connection: what arrives is the file between the
  // bytes held in memory, on the first hop and on the hop a 307 sends the body to again.
  testing::TempDir dir;
  std::string file(5 * 1024 * 1024 + 3, '\0');
  // Keeps bits 3 to 10 of the product, so the pattern repeats only every 2048 bytes. A piece read
  // from an offset that is wrong by less than that would differ from the original.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>((i * 7919) >> 3);
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the upload opens it.
  std::ofstream(dir / "upload.bin", std::ios::binary) << file;
  FakePlatformServer server;
  // A 307 keeps method and body, so the source has to be read again from its first byte for /new.
  server.on("POST", "/old", Reply::redirect(307, "/new"));
  server.on("POST", "/new", Reply::text(201, "stored"));
  auto recorder = std::make_shared<ProgressRecorder>();
  auto session = URLSession::make({}, recorder);

  HTTPBodySource body;
  // The length announced is 6 + 5242883 + 6 = 5242895 bytes. The file's size is stated here,
  // before it is read, as Content-Length goes out ahead of the body.
  body.appendBytes(dataFromString("head\r\n")).appendFile(dir / "upload.bin", file.size()).appendBytes(dataFromString("\r\ntail"));
  URLRequest request(server.url("/old"));
  request.httpMethod = "POST";
  // Set to show that the source wins: were this text sent, neither the length nor the bytes below
  // would match.
  request.httpBody = dataFromString("replaced by the body");
  Completion completion;
  session->uploadTask(request, body, completion.handler())->resume();
  const Outcome outcome = completion.wait();
  ASSERT_FALSE(outcome.error) << outcome.error->what();
  EXPECT_EQ(outcome.response->statusCode, 201);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& received : requests) {
    EXPECT_EQ(received.header("Content-Length"), std::to_string(body.length())) << received.path;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of five megabytes
    // each.
    EXPECT_TRUE(stringFromData(received.body) == "head\r\n" + file + "\r\ntail") << received.path;
  }
  drain(*session);
  ASSERT_FALSE(recorder->snapshot().empty());
  // The body goes out twice, once per hop, yet the total ends at the length of one body.
  EXPECT_EQ(recorder->snapshot().back().total, static_cast<std::int64_t>(body.length()));
  EXPECT_EQ(recorder->snapshot().back().expected, static_cast<std::int64_t>(body.length()));
}

TEST(URLSessionUpload, ABodyWhoseFileIsGoneOrChangedFailsWithTheReadersError) {
  testing::TempDir dir;
  std::ofstream(dir / "f", std::ios::binary) << std::string(100000, 'f');
  FakePlatformServer server;
  server.on("POST", "/up", Reply::text(200, "stored"));
  auto session = URLSession::make();
  struct Case {
    std::string name;
    std::filesystem::path file;
    std::uint64_t length;
    long code;
  };
  // The file on disk has 100000 bytes, and `length` is what the body claims for it. "shorter"
  // claims 100001, so a byte is missing; "longer" claims 99999, so a byte is left over. Both must
  // fail, as Content-Length is fixed by the claim and a cut or padded file would arrive as a
  // damaged body.
  const std::vector<Case> cases = {
      {"gone", dir / "missing", 100000, URLError::fileDoesNotExist},
      {"shorter", dir / "f", 100001, URLError::cannotOpenFile},
      {"longer", dir / "f", 99999, URLError::cannotOpenFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HTTPBodySource body;
    body.appendBytes(dataFromString("x")).appendFile(c.file, c.length);
    URLRequest request(server.url("/up"));
    request.httpMethod = "POST";
    Completion completion;
    session->uploadTask(request, body, completion.handler())->resume();
    const Outcome outcome = completion.wait();
    EXPECT_EQ(outcome.errorCode(), c.code);
    EXPECT_FALSE(outcome.response);
    EXPECT_EQ(completion.calls(), 1);
  }
  // Whatever the server saw, it never saw a whole body of the length announced.
  for (const auto& received : server.requests()) {
    // A request recorded without Content-Length gives "" here, which equals no number, so just a
    // body as long as its announcement makes the check fail.
    EXPECT_NE(std::to_string(received.body.size()), received.header("Content-Length").value_or(""));
  }
}

TEST(URLSessionUpload, NoProgressForRequestsWithoutBody) {
  FakePlatformServer server;
  auto recorder = std::make_shared<ProgressRecorder>();
  auto session = URLSession::make({}, recorder);
  // No reply is registered for /g. Whatever status the server answers with is still a reply, so
  // `error` stays empty.
  ASSERT_FALSE(load(*session, URLRequest(server.url("/g"))).error);
  drain(*session);
  EXPECT_TRUE(recorder->snapshot().empty());
}

// ---------------------------------------------------------------------------------------------
// Cancellation and the completion contract

TEST_F(URLSessionTest, CancelWhileWaitingForTheReplyGivesCancelledOnce) {
  FakePlatformServer server;
  server.on("GET", "/idle", Reply::idle());
  Completion completion;
  std::atomic<bool> insideCall{false};
  std::atomic<bool> calledInside{false};
  const auto caller = std::this_thread::get_id();
  auto task = session->dataTask(URLRequest(server.url("/idle")), [&](auto data, auto response, auto error) {
    // Another thread may run it while cancel() is still returning; the caller's thread must not.
    if (insideCall && std::this_thread::get_id() == caller) calledInside = true;
    completion.handler()(std::move(data), std::move(response), std::move(error));
  });
  EXPECT_EQ(task->state(), URLSessionTask::State::suspended);
  // The flag is raised only around resume() and cancel(). A completion that either of them ran
  // inline would be on this thread with the flag set, which is exactly what the handler looks for.
  insideCall = true;
  task->resume();
  insideCall = false;
  // No race with the reply: the server never answers /idle, so the task cannot have completed by
  // itself.
  EXPECT_EQ(task->state(), URLSessionTask::State::running);
  // Once the server has the request, cancel() meets a transfer that waits for its reply and not
  // one that is still connecting.
  ASSERT_TRUE(server.waitForRequests(1));
  insideCall = true;
  task->cancel();
  // The outcome is decided by the first call. The second must not bring another completion, which
  // the count after drain() confirms.
  task->cancel();
  insideCall = false;
  Outcome outcome = completion.wait();
  EXPECT_EQ(outcome.errorCode(), URLError::cancelled);
  EXPECT_EQ(outcome.error->as<URLError>().failingURL, server.url("/idle"));
  EXPECT_FALSE(outcome.data);
  EXPECT_FALSE(outcome.response);
  EXPECT_FALSE(calledInside) << "completion ran inside resume() or cancel()";
  // wait() returns as soon as the handler has fulfilled the promise, so the state must already be
  // `completed` when the handler runs.
  EXPECT_EQ(task->state(), URLSessionTask::State::completed);
  task->resume();  // no effect once completed
  drain(*session);
  EXPECT_EQ(completion.calls(), 1);
}

// For a suspended task cancel() alone decides the outcome and posts the completion. The resume()
// after it must neither start a transfer nor complete the task again, so the server sees no
// connection.
TEST_F(URLSessionTest, CancelBeforeResumeCompletesWithoutTouchingTheNetwork) {
  FakePlatformServer server;
  Completion completion;
  auto task = session->dataTask(URLRequest(server.url("/never")), completion.handler());
  task->cancel();
  task->resume();
  EXPECT_EQ(completion.wait().errorCode(), URLError::cancelled);
  drain(*session);
  EXPECT_EQ(completion.calls(), 1);
  EXPECT_EQ(server.acceptedConnections(), 0u);
}

TEST_F(URLSessionTest, TasksThatAreNeverResumedNeverComplete) {
  // The block below gives up the test's only reference to the task before anything has started it.
  // The handler must then stay uncalled: destroying a task does not complete it.
  Completion completion;
  { auto task = session->dataTask(URLRequest("http://127.0.0.1:1/"), completion.handler()); }
  drain(*session);
  EXPECT_EQ(completion.calls(), 0);
}

TEST_F(URLSessionTest, CancelRacingWithCompletionStillCompletesExactlyOnce) {
  FakePlatformServer server;
  server.on("GET", "/fast", Reply::text(200, "fast"));
  // Held by pointer because each handler keeps the address of its Completion, which must not
  // change while the vector grows.
  std::vector<std::unique_ptr<Completion>> completions;
  std::vector<std::shared_ptr<URLSessionTask>> tasks;
  for (int i = 0; i < 40; ++i) {
    completions.push_back(std::make_unique<Completion>());
    tasks.push_back(session->dataTask(URLRequest(server.url("/fast")), completions.back()->handler()));
    tasks.back()->resume();
  }
  std::vector<std::thread> cancellers;
  for (int t = 0; t < 4; ++t) {
    cancellers.emplace_back([&, t] {
      // Thread 0 cancels tasks 0, 2, 4 to 38, thread 2 tasks 2, 4 to 38; threads 1 and 3 do the
      // same with the odd ones. So tasks 0 and 1 are cancelled once and the others twice, from two
      // threads that race with each other as well as with the reply.
      for (std::size_t i = t; i < tasks.size(); i += 2) tasks[i]->cancel();
    });
  }
  for (auto& thread : cancellers) thread.join();
  for (auto& completion : completions) {
    Outcome outcome = completion->wait();
    // Either side may win the race, but the outcome has to be one of the two in full: cancelled,
    // or the reply with its whole body.
    EXPECT_TRUE(outcome.errorCode() == URLError::cancelled || (outcome.response && outcome.body() == "fast"));
  }
  drain(*session);
  for (auto& completion : completions) EXPECT_EQ(completion->calls(), 1);
}

TEST_F(URLSessionTest, TasksCanBeCreatedAndStartedFromManyThreads) {
  FakePlatformServer server;
  // The reply repeats the path, so an outcome that reached the wrong task's handler would show the
  // wrong number.
  server.onAnyRequest([](const RecordedRequest& request) { return Reply::text(200, request.path); });
  constexpr int kThreads = 4, kEach = 10;
  auto pathOf = [](std::size_t n) { return std::string("/item-") + std::to_string(n); };
  std::vector<std::unique_ptr<Completion>> completions(kThreads * kEach);
  // All slots are filled before the first thread starts; from then on the threads just read the
  // vector, which needs no lock.
  for (auto& completion : completions) completion = std::make_unique<Completion>();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives each thread ten numbers of its own: thread 2 takes 20 to 29, and its fourth task
        // (i = 3) is number 23.
        std::size_t n = t * kEach + i;
        session->dataTask(URLRequest(server.url(pathOf(n))), completions[n]->handler())->resume();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t n = 0; n < completions.size(); ++n) EXPECT_EQ(completions[n]->wait().body(), pathOf(n));
  drain(*session);
  for (auto& completion : completions) EXPECT_EQ(completion->calls(), 1);
}

TEST_F(URLSessionTest, InvalidateAndCancelEndsRunningTasksAndLaterOnes) {
  FakePlatformServer server;
  server.on("GET", "/idle", Reply::idle());
  Completion running;
  session->dataTask(URLRequest(server.url("/idle")), running.handler())->resume();
  ASSERT_TRUE(server.waitForRequests(1));
  session->invalidateAndCancel();
  EXPECT_EQ(running.wait().errorCode(), URLError::cancelled);
  Completion later;
  // An invalidated session still hands out tasks, but starting one ends it as cancelled without
  // sending it. The server's count therefore stays at 1.
  session->dataTask(URLRequest(server.url("/idle")), later.handler())->resume();
  EXPECT_EQ(later.wait().errorCode(), URLError::cancelled);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(URLSessionDelivery, CompletionsOfOneSessionNeverOverlapAndNeverRunOnTheNetworkThread) {
  FakePlatformServer server;
  server.on("GET", "/n", Reply::text(200, "n"));
  server.on("GET", "/nested", Reply::text(200, "nested"));
  auto session = URLSession::make();
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::unique_ptr<Completion>> completions;
  for (int i = 0; i < 30; ++i) {
    completions.push_back(std::make_unique<Completion>());
    // The handler captures this pointer by value, since the loop variable is gone by the time the
    // handler runs. The Completion it points to stays in the vector.
    auto* completion = completions.back().get();
    session
        ->dataTask(URLRequest(server.url("/n")),
                   [&, completion](auto data, auto response, auto error) {
                     // `inside` counts the handlers running at this moment. fetch_add returns the
                     // count before this one came in, so anything but 0 means that another handler
                     // had not left yet.
                     if (inside.fetch_add(1) != 0) overlapped = true;
                     // Gives up the processor while still counted, which makes an overlap far more
                     // likely to be seen if deliveries are not serialised.
                     std::this_thread::yield();
                     inside.fetch_sub(1);
                     // Comes after the counting, so that once every wait() has returned, no
                     // handler can still touch `inside` or `overlapped`.
                     completion->handler()(std::move(data), std::move(response), std::move(error));
                   })
        ->resume();
  }
  for (auto& completion : completions) EXPECT_FALSE(completion->wait().error);
  EXPECT_FALSE(overlapped);

  // A completion that waits for another transfer would hang if it ran on the network thread.
  auto other = URLSession::make();
  Completion outer;
  session
      ->dataTask(URLRequest(server.url("/n")),
                 [&](auto data, auto response, auto error) {
                   // The nested load needs a session of its own. On the outer one its completion
                   // would queue behind this handler, which is itself waiting for it, and the wait
                   // would end only at kWait.
                   Outcome nested = load(*other, URLRequest(server.url("/nested")));
                   outer.handler()(nested.data, nested.response, nested.error);
                 })
      ->resume();
  EXPECT_EQ(outer.wait().body(), "nested");
}

/// Notes whether any two of its calls (progress or completion) ever ran at the same time.
class OverlapDetector : public URLSessionDelegate {
 public:
  void didSendBodyData(URLSessionTask&, std::int64_t, std::int64_t, std::int64_t) override {
    enter();
    ++progressCalls;
  }
  // Called for progress and for completions alike, so one counter also catches a progress call
  // that overlaps a completion. A return of 0 from fetch_add means that nobody else was inside.
  void enter() {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    inside.fetch_sub(1);
  }
  std::atomic<int> inside{0};
  std::atomic<int> progressCalls{0};
  std::atomic<bool> overlapped{false};
};

TEST(URLSessionDelivery, SerialisesWorkOnAConfiguredExecutorThatRunsThingsInParallel) {
  FakePlatformServer server;
  std::mutex mutex;
  std::vector<std::thread> threads;
  URLSession::Configuration configuration;
  // Keeps the executor's contract to run the work later and not inline: the work goes to a new
  // thread and the call returns at once.
  configuration.delegateExecutor = [&](std::function<void()> work) {
    std::lock_guard lock(mutex);
    threads.emplace_back(std::move(work));  // a fresh thread each time: parallel unless serialised
  };
  auto detector = std::make_shared<OverlapDetector>();
  auto session = URLSession::make(configuration, detector);
  std::vector<std::unique_ptr<Completion>> completions;
  std::atomic<int> onExecutorThreads{0};
  for (int i = 0; i < 4; ++i) {
    completions.push_back(std::make_unique<Completion>());
    auto* completion = completions.back().get();
    session
        ->uploadTask(URLRequest(server.url("/u")), Data(300000, 'x'),
                     [&, completion](auto data, auto response, auto error) {
                       detector->enter();
                       {
                         // The thread may get here before emplace_back has finished storing its
                         // handle. The executor holds this mutex meanwhile, so the search below
                         // waits until the running thread is in the vector.
                         std::lock_guard lock(mutex);
                         for (auto& thread : threads) {
                           // At most one handle matches, so four handlers add up to 4 only if each
                           // of them ran on a thread the configured executor had started.
                           if (thread.get_id() == std::this_thread::get_id()) ++onExecutorThreads;
                         }
                       }
                       completion->handler()(std::move(data), std::move(response), std::move(error));
                     })
        ->resume();
  }
  for (auto& completion : completions) EXPECT_FALSE(completion->wait().error);
  EXPECT_EQ(onExecutorThreads.load(), 4);
  EXPECT_GT(detector->progressCalls.load(), 0);
  EXPECT_FALSE(detector->overlapped);
  std::vector<std::thread> all;
  {
    std::lock_guard lock(mutex);
    // The handles are swapped out under the lock and joined without it. Work that is still
    // finishing may call the executor, which takes the same mutex, so joining with the lock held
    // could block for good.
    all.swap(threads);
  }
  for (auto& thread : all) thread.join();
}

// ---------------------------------------------------------------------------------------------
// Reply bodies are bounded

class URLSessionLimitsTest : public URLSessionTest {
 protected:
  void TearDown() override {
    // An empty initialiser is a Limits with its default values. Left in place, the 1 s deadline of
    // one test here would cut off replies elsewhere that take longer, such as the steady one of
    // about 1.6 s.
    URLSession::setLimits({});
    URLSessionTest::TearDown();
  }
};

TEST_F(URLSessionLimitsTest, EndlessReplyStopsAtTheLimitWithDataLengthExceedsMaximum) {
  // Over both schemes, with the limit set per request and as the process-wide default.
  for (auto scheme : {FakePlatformServer::Scheme::http, FakePlatformServer::Scheme::https}) {
    FakePlatformServer server({.scheme = scheme});
    // Without its CA the https server would be refused during the handshake, and the limit would
    // never come into play.
    if (scheme == FakePlatformServer::Scheme::https) URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
    server.on("GET", "/endless", Reply::endless(std::string(64 * 1024, 'x')));
    for (bool perRequest : {true, false}) {
      SCOPED_TRACE(server.baseURL() + (perRequest ? " per request" : " default"));
      URLRequest request(server.url("/endless"));
      if (perRequest) {
        // 1 MiB is sixteen of the server's pieces of 64 KiB, so a correct client gives up soon
        // after the sixteenth.
        request.maximumBodyLength = 1024 * 1024;
      } else {
        URLSession::setLimits({.replyBodyLength = 1024 * 1024});
      }
      auto started = std::chrono::steady_clock::now();
      Outcome outcome = load(*session, request);
      EXPECT_EQ(outcome.errorCode(), URLError::dataLengthExceedsMaximum) << outcome.body();
      EXPECT_FALSE(outcome.data);
      EXPECT_FALSE(outcome.response);
      EXPECT_LT(std::chrono::steady_clock::now() - started, 5s * testing::kSanitizerSlowdown);
      // Reset in every round: otherwise the per-request round of the next scheme would still run
      // under the process-wide limit and pass even if maximumBodyLength were ignored.
      URLSession::setLimits({});
    }
    // The transfer really stopped: the client closed the connection and the server's loop ended.
    EXPECT_TRUE(server.waitForEndlessReplies(2));
  }
}

TEST_F(URLSessionLimitsTest, BodiesUpToTheLimitArriveAndOneByteMoreFails) {
  constexpr std::uint64_t limit = 100000;
  FakePlatformServer server;
  server.on("GET", "/exact", Reply::text(200, std::string(limit, 'a')));
  server.on("GET", "/over", Reply::text(200, std::string(limit + 1, 'a')));
  // Ten pieces of 10000 bytes make exactly the limit of 100000. The single byte added for
  // /chunked-over makes it 100001. A chunked reply announces no length, so here the limit can be
  // kept only by counting the bytes that arrive.
  std::vector<std::string> pieces(10, std::string(limit / 10, 'c'));
  server.on("GET", "/chunked-exact", Reply::slow(pieces, 0ms, true));
  pieces.push_back("c");
  server.on("GET", "/chunked-over", Reply::slow(pieces, 0ms, true));
  // Announces a gigabyte and sends ten bytes: refused from the header, not read until the close.
  server.on("GET", "/announced", Reply::truncated("0123456789", std::size_t{1} << 30));
  // One byte over the limit, but HEAD brings no body, so a length in its header must not count
  // against the limit.
  server.on("HEAD", "/announced", Reply::text(200, std::string(limit + 1, 'h')));

  struct Case {
    std::string method;
    std::string path;
    long expectedError;  // 0: a reply
  };
  for (const Case& c : std::vector<Case>{{"GET", "/exact", 0},
                                         {"GET", "/over", URLError::dataLengthExceedsMaximum},
                                         {"GET", "/chunked-exact", 0},
                                         {"GET", "/chunked-over", URLError::dataLengthExceedsMaximum},
                                         {"GET", "/announced", URLError::dataLengthExceedsMaximum},
                                         {"HEAD", "/announced", 0}}) {
    SCOPED_TRACE(c.method + " " + c.path);
    URLRequest request(server.url(c.path));
    request.httpMethod = c.method;
    request.maximumBodyLength = limit;
    Outcome outcome = load(*session, request);
    EXPECT_EQ(outcome.errorCode(), c.expectedError);
    if (c.expectedError == 0 && c.method == "GET") {
      ASSERT_TRUE(outcome.data);
      EXPECT_EQ(outcome.data->size(), limit);
    }
  }
}

TEST_F(URLSessionLimitsTest, DefaultsFitApiRepliesAndLargerFileDownloads) {
  URLSession::Limits defaults;
  // Reads the process-wide values, so this also depends on the other tests having put the defaults
  // back.
  EXPECT_EQ(URLSession::limits().replyBodyLength, defaults.replyBodyLength);
  EXPECT_GE(defaults.replyBodyLength, 16u * 1024 * 1024);
  EXPECT_GT(defaults.fileDownloadBodyLength, defaults.replyBodyLength);
  // Each field is judged by itself: 10 is taken as given, while the 0 beside it falls back to that
  // field's default.
  URLSession::setLimits({.replyBodyLength = 10, .fileDownloadBodyLength = 0});
  EXPECT_EQ(URLSession::limits().replyBodyLength, 10u);
  EXPECT_EQ(URLSession::limits().fileDownloadBodyLength, defaults.fileDownloadBodyLength) << "zero is the default";
}

// ---------------------------------------------------------------------------------------------
// Timeouts: an idle interval, and a total deadline

TEST_F(URLSessionTest, IdleServerTimesOutAfterTheInterval) {
  FakePlatformServer server;
  server.on("GET", "/idle", Reply::idle());
  Outcome outcome = load(*session, URLRequest(server.url("/idle"), 0.5));
  EXPECT_EQ(outcome.errorCode(), URLError::timedOut);
  EXPECT_EQ(outcome.error->as<URLError>().failingURL, server.url("/idle"));
}

TEST_F(URLSessionTest, SlowButSteadyReplyNeverTimesOut) {
  FakePlatformServer server;
  std::vector<std::string> chunks;
  for (int i = 0; i < 8; ++i) chunks.push_back("chunk" + std::to_string(i) + ";");
  server.on("GET", "/slow", Reply::slow(chunks, 200ms));
  server.on("GET", "/slow-chunked", Reply::slow(chunks, 200ms, true));
  for (const std::string path : {"/slow", "/slow-chunked"}) {
    // About 1.6 s in total, three times the idle interval; a byte moves every 0.2 s.
    Outcome outcome = load(*session, URLRequest(server.url(path), 0.5));
    ASSERT_FALSE(outcome.error) << path << ": " << outcome.error->description();
    EXPECT_EQ(outcome.body(), "chunk0;chunk1;chunk2;chunk3;chunk4;chunk5;chunk6;chunk7;");
  }
}

TEST_F(URLSessionLimitsTest, TricklingReplyEndsAtTheTotalDeadline) {
  // A byte every 100 ms keeps the idle interval happy for as long as the server likes; the
  // deadline ends it. (The default deadline is minutes; the test sets a short one.)
  FakePlatformServer server;
  // 600 pieces at 100 ms each would last about 60 s, so without the deadline the reply would go on
  // far past the upper bound checked below.
  server.on("GET", "/trickle", Reply::slow(std::vector<std::string>(600, "."), 100ms, true));
  URLSession::setLimits({.totalTimeoutInterval = 1.0});
  auto started = std::chrono::steady_clock::now();
  Outcome outcome = load(*session, URLRequest(server.url("/trickle"), 0.5));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome.errorCode(), URLError::timedOut) << outcome.body();
  // Both kinds of timeout give timedOut, so the time taken has to tell them apart: 900 ms is well
  // past the idle interval of 0.5 s and leaves a little slack below the deadline of 1.0 s.
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 3s);
  EXPECT_LE(URLSession::Limits{}.totalTimeoutInterval, 3600.0) << "minutes, not hours";
}

TEST_F(URLSessionTest, UploadThatStopsMovingTimesOut) {
  // The peer never reads: the body flows until the socket buffers are full, then nothing moves.
  FakePlatformServer server({.connectionMode = FakePlatformServer::ConnectionMode::silent});
  auto recorder = std::make_shared<ProgressRecorder>();
  auto uploading = URLSession::make({}, recorder);
  Completion completion;
  URLRequest request(server.url("/sink"), 0.5);
  request.httpMethod = "PUT";
  // 48 MiB has to be more than the socket buffers of both ends can take together. A small body
  // would fit into them and count as sent whole, with nothing left to stall.
  uploading->uploadTask(request, Data(48 * 1024 * 1024, 'u'), completion.handler())->resume();
  EXPECT_EQ(completion.wait().errorCode(), URLError::timedOut);
  drain(*uploading);
  auto calls = recorder->snapshot();
  ASSERT_FALSE(calls.empty()) << "some of the body went out before the stall";
  // Bytes count as sent when they leave for the socket, whether or not the peer reads them, so
  // some progress is expected but not the whole.
  EXPECT_LT(calls.back().total, calls.back().expected);
}

TEST_F(URLSessionTest, SilentPeerDuringTheTlsHandshakeTimesOut) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https,
                             .connectionMode = FakePlatformServer::ConnectionMode::silent});
  // With the CA trusted, a certificate error cannot be the cause. The handshake gets no answer,
  // which shows that the idle interval covers the time before the request is sent as well.
  URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  EXPECT_EQ(load(*session, URLRequest(server.url("/"), 0.5)).errorCode(), URLError::timedOut);
}

// ---------------------------------------------------------------------------------------------
// Transport failures

TEST_F(URLSessionTest, TransportFailuresMapToURLErrors) {
  FakePlatformServer server;
  server.on("GET", "/drop", Reply::drop());
  // Announces 1000 bytes and sends the 7 of "partial". A body shorter than announced counts as a
  // lost connection; the part that arrived must not be passed on as data.
  server.on("GET", "/cut", Reply::truncated("partial", 1000));
  FakePlatformServer closing({.connectionMode = FakePlatformServer::ConnectionMode::closeOnAccept});
  // Nothing listens on this port. The http row must report just that, while the ftp row with the
  // same port must be refused for its scheme, so the scheme has to be judged before connecting.
  int closed = FakePlatformServer::closedPort();
  struct Case {
    std::string url;
    long code;
  };
  for (const Case& failure : std::vector<Case>{
           {server.url("/drop"), URLError::networkConnectionLost},
           {server.url("/cut"), URLError::networkConnectionLost},
           {closing.url("/"), URLError::networkConnectionLost},
           {"http://127.0.0.1:" + std::to_string(closed) + "/", URLError::cannotConnectToHost},
           {"ftp://127.0.0.1:" + std::to_string(closed) + "/file", URLError::unsupportedURL},
           {"file:///etc/hostname", URLError::unsupportedURL},
           {"http://127.0.0.1:" + std::to_string(server.port()) + "/a b", URLError::badURL},
           {"not a url at all", URLError::badURL},
       }) {
    Outcome outcome = load(*session, URLRequest(failure.url));
    ASSERT_TRUE(outcome.error) << failure.url;
    EXPECT_EQ(outcome.errorCode(), failure.code) << failure.url << ": " << outcome.error->description();
    EXPECT_FALSE(outcome.error->as<URLError>().message.empty());
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.response);
  }
}

// ---------------------------------------------------------------------------------------------
// TLS

TEST_F(URLSessionTest, HttpsWorksWithTheTestCAAndFailsWithoutIt) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https});
  server.on("GET", "/secure", Reply::text(200, "secret"));

  // Has to come before the CA is set: this refusal is what shows that the later success is due to
  // the extra CA.
  Outcome untrusted = load(*session, URLRequest(server.url("/secure")));
  EXPECT_EQ(untrusted.errorCode(), URLError::serverCertificateUntrusted) << untrusted.error->description();

  URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  // Asks for the same server by address and by the name localhost, as the host in the URL must
  // match the certificate in both forms.
  for (const std::string& url : {server.url("/secure"), server.localhostURL("/secure")}) {
    Outcome trusted = load(*session, URLRequest(url));
    ASSERT_FALSE(trusted.error) << url << ": " << trusted.error->description();
    EXPECT_EQ(trusted.body(), "secret");
  }
  // Two, although three were started: the refused handshake ended before its request was sent.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(URLSessionTest, ANewExtraCAReplacesTheOldOneForNewConnections) {
  // Each server has a CA of its own; every reply closes its connection, so each request verifies.
  FakePlatformServer first({.scheme = FakePlatformServer::Scheme::https});
  FakePlatformServer second({.scheme = FakePlatformServer::Scheme::https});
  Reply closing = Reply::text(200, "ok");
  closing.closeConnection = true;
  first.on("GET", "/", closing);
  second.on("GET", "/", closing);
  struct Step {
    std::optional<std::filesystem::path> ca;
    long first;  // expected error code, 0 for a reply
    long second;
  };
  // The steps build on each other, as it is the change that is tested. In the second step the
  // first server, trusted a moment ago, must be refused; the third turns back; the last, without
  // an extra CA, refuses both.
  for (const Step& step : std::vector<Step>{{first.caCertificatePath(), 0, URLError::serverCertificateUntrusted},
                                            {second.caCertificatePath(), URLError::serverCertificateUntrusted, 0},
                                            {first.caCertificatePath(), 0, URLError::serverCertificateUntrusted},
                                            {std::nullopt, URLError::serverCertificateUntrusted,
                                             URLError::serverCertificateUntrusted}}) {
    SCOPED_TRACE(step.ca ? step.ca->string() : "no extra CA");
    URLSession::setAdditionalTrustedCAFile(step.ca);
    // The second round meets whatever the first has left behind, such as TLS sessions that could
    // be resumed, and must give the same results.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(load(*session, URLRequest(first.url("/"))).errorCode(), step.first);
      EXPECT_EQ(load(*session, URLRequest(second.url("/"))).errorCode(), step.second);
    }
  }
}

// A new connection to a server resumes the TLS session of an earlier connection, whichever session
// or task made it (a full handshake per request is what a libcurl program that keeps its handles
// does not pay); but never one made under another trust setting, as a resumed session is not
// verified again.
TEST_F(URLSessionTest, NewConnectionsResumeTLSSessionsMadeUnderTheSameTrust) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https});
  FakePlatformServer other({.scheme = FakePlatformServer::Scheme::https});
  Reply closing = Reply::text(200, "ok");
  // Closing after each reply forces a new connection per request. Over a kept connection there
  // would be no handshake, and so nothing to resume.
  closing.closeConnection = true;
  server.on("GET", "/", closing);

  URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  for (int request = 0; request < 3; ++request) {
    // A fresh session for every request, so a resumption below shows that TLS sessions are shared
    // between URL sessions.
    Outcome outcome = load(*URLSession::make(), URLRequest(server.url("/")));
    ASSERT_FALSE(outcome.error) << outcome.error->description();
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].tlsResumed);
  EXPECT_TRUE(requests[1].tlsResumed);
  EXPECT_TRUE(requests[2].tlsResumed);
  EXPECT_EQ(server.acceptedConnections(), 3u);

  // Trusting another CA: the server's certificate is checked again, and refused.
  URLSession::setAdditionalTrustedCAFile(other.caCertificatePath());
  // Were the earlier TLS session resumed here, the certificate would not be looked at again and
  // the request would succeed.
  EXPECT_EQ(load(*session, URLRequest(server.url("/"))).errorCode(), URLError::serverCertificateUntrusted);
  // Trusting its CA again: a full handshake first, then resumption.
  URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  for (int request = 0; request < 2; ++request) {
    Outcome outcome = load(*session, URLRequest(server.url("/")));
    ASSERT_FALSE(outcome.error) << outcome.error->description();
  }
  requests = server.requests();
  // Three from before and the two just made; the refused one never got as far as sending its
  // request. Entries 3 and 4 are therefore the two under the restored CA.
  ASSERT_EQ(requests.size(), 5u);
  // The CA file is the same one as at the start, yet TLS sessions from before the change are not
  // taken up again.
  EXPECT_FALSE(requests[3].tlsResumed);
  EXPECT_TRUE(requests[4].tlsResumed);
}

TEST_F(URLSessionTest, ExpiredCertificateIsABadDate) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https, .expiredCertificate = true});
  // With the issuer trusted, the date is the one thing left to refuse the certificate for.
  URLSession::setAdditionalTrustedCAFile(server.caCertificatePath());
  Outcome outcome = load(*session, URLRequest(server.url("/")));
  EXPECT_EQ(outcome.errorCode(), URLError::serverCertificateHasBadDate) << outcome.error->description();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(URLSessionTest, UnreadableExtraCAFailsSecureConnectionsInsteadOfTrustingLess) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https});
  omcore::testing::TempDir dir;
  std::ofstream(dir / "garbage.pem") << "not a certificate";
  for (const auto& path : {dir / "garbage.pem", dir / "missing.pem"}) {
    // The setter answers both files with an error, which is not looked at here, but keeps the path
    // as the setting. The connection below has to run into it.
    URLSession::setAdditionalTrustedCAFile(path);
    Outcome outcome = load(*session, URLRequest(server.url("/")));
    // Falling back to the system's CAs alone would give serverCertificateUntrusted, so this code
    // shows that the connection failed because of the unreadable file.
    EXPECT_EQ(outcome.errorCode(), URLError::secureConnectionFailed) << outcome.error->description();
  }
  EXPECT_TRUE(server.requests().empty());
}

// ---------------------------------------------------------------------------------------------
// Redirects

TEST_F(URLSessionTest, AuthorizationFollowsRedirectsOnlyOnTheSameHostAndPort) {
  FakePlatformServer first;
  FakePlatformServer second;
  first.on("GET", "/same", Reply::redirect(302, "/landing"));
  first.on("GET", "/to-localhost", Reply::redirect(302, second.localhostURL("/landing")));
  first.on("GET", "/to-other-port", Reply::redirect(307, second.url("/landing")));
  first.on("GET", "/landing", Reply::text(200, "first", {{"X-Final", "first"}}));
  second.on("GET", "/landing", Reply::text(200, "second", {{"X-Final", "second"}}));

  struct Case {
    std::string path;
    FakePlatformServer* landing;
    std::string finalURL;
    bool keepsAuthorization;
  };
  // The rows go from the same origin, to another host name and port, to another port on the same
  // address. A different port alone is enough to drop Authorization, while X-Other is kept in all
  // three.
  for (const Case& hop : std::vector<Case>{{"/same", &first, first.url("/landing"), true},
                                           {"/to-localhost", &second, second.localhostURL("/landing"), false},
                                           {"/to-other-port", &second, second.url("/landing"), false}}) {
    SCOPED_TRACE(hop.path);
    URLRequest request(first.url(hop.path));
    request.setValue("Bearer s3cret", "Authorization");
    request.setValue("kept", "X-Other");
    Outcome outcome = load(*session, request);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->url, hop.finalURL);
    EXPECT_FALSE(outcome.response->value("Location")) << "only the final reply's headers";
    EXPECT_TRUE(outcome.response->value("X-Final"));
    // Each row lands once on its server, so the last request recorded there is the one for this
    // row.
    auto landed = hop.landing->requests().back();
    EXPECT_EQ(landed.path, "/landing");
    EXPECT_EQ(landed.header("X-Other"), "kept");
    if (hop.keepsAuthorization) {
      EXPECT_EQ(landed.header("Authorization"), "Bearer s3cret");
    } else {
      EXPECT_EQ(landed.header("Authorization"), std::nullopt);
    }
  }
}

TEST_F(URLSessionTest, FollowsSixteenRedirectsButNotSeventeen) {
  FakePlatformServer server;
  server.onAnyRequest([&](const RecordedRequest& request) {
    // The path is the number of redirects still to come: "/16" leads to "/15" and so on, and "/0"
    // answers after exactly sixteen. "/17" needs one more than is allowed.
    int left = std::stoi(request.path.substr(1));
    return left == 0 ? Reply::text(200, "arrived") : Reply::redirect(302, "/" + std::to_string(left - 1));
  });
  Outcome sixteen = load(*session, URLRequest(server.url("/16")));
  ASSERT_FALSE(sixteen.error) << sixteen.error->description();
  EXPECT_EQ(sixteen.body(), "arrived");

  Outcome seventeen = load(*session, URLRequest(server.url("/17")));
  EXPECT_EQ(seventeen.errorCode(), URLError::httpTooManyRedirects);
}

TEST_F(URLSessionTest, RedirectsOnlyToHttpAndHttps) {
  FakePlatformServer server;
  // The rule on schemes holds for redirect targets as well as for the first URL, so a reply cannot
  // direct the client to a local file.
  server.on("GET", "/to-file", Reply::redirect(302, "file:///etc/hostname"));
  EXPECT_EQ(load(*session, URLRequest(server.url("/to-file"))).errorCode(), URLError::unsupportedURL);
}

TEST_F(URLSessionTest, RedirectFromHttpsToHttpIsRefusedAsInsecure) {
  FakePlatformServer secure({.scheme = FakePlatformServer::Scheme::https});
  FakePlatformServer clear;
  URLSession::setAdditionalTrustedCAFile(secure.caCertificatePath());
  secure.on("GET", "/down", Reply::redirect(302, clear.url("/landing")));
  // The first hop stays on https and only the second leaves it, so the check has to be made at
  // every hop and not just at the first.
  secure.on("GET", "/down-later", Reply::redirect(307, "/down"));
  secure.on("GET", "/across", Reply::redirect(301, secure.localhostURL("/landing")));
  secure.on("GET", "/landing", Reply::text(200, "secure"));
  clear.on("GET", "/landing", Reply::text(200, "clear"));
  // The step from http up to https is allowed; just the way down is refused.
  clear.on("GET", "/up", Reply::redirect(302, secure.url("/landing")));
  clear.on("GET", "/sideways", Reply::redirect(302, "/landing"));

  struct Case {
    std::string url;
    long expectedError;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {secure.url("/down"), URLError::appTransportSecurityRequiresSecureConnection, ""},
           {secure.url("/down-later"), URLError::appTransportSecurityRequiresSecureConnection, ""},
           {secure.url("/across"), 0, "secure"},
           {clear.url("/up"), 0, "secure"},
           {clear.url("/sideways"), 0, "clear"}}) {
    SCOPED_TRACE(c.url);
    Outcome outcome = load(*session, URLRequest(c.url));
    EXPECT_EQ(outcome.errorCode(), c.expectedError);
    if (c.expectedError == 0) {
      EXPECT_EQ(outcome.body(), c.body);
    }
  }
  // The clear server's landing page was asked for once: by the http request, never by a secure one.
  auto requests = clear.requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.path == "/landing"; }),
            1);
}

TEST_F(URLSessionTest, RedirectsChangeMethodAndBodyAsBrowsersDo) {
  FakePlatformServer server;
  server.onAnyRequest([](const RecordedRequest& request) {
    // "/status/" has 8 characters, so substr(8) of "/status/307" is "307", the status to redirect
    // with.
    if (request.path.starts_with("/status/")) return Reply::redirect(std::stoi(request.path.substr(8)), "/landing");
    return Reply::text(200, "landed");
  });
  struct Case {
    std::string method;
    int status;
    std::string landingMethod;
    // Also false for the GET and HEAD rows, which send no body in the first place.
    bool keepsBody;
  };
  const std::vector<Case> cases = {
      {"POST", 301, "GET", false},     {"POST", 302, "GET", false},     {"POST", 303, "GET", false},
      {"POST", 307, "POST", true},     {"POST", 308, "POST", true},     {"PUT", 301, "PUT", true},
      {"PUT", 302, "PUT", true},       {"PUT", 303, "GET", false},      {"PUT", 307, "PUT", true},
      {"PATCH", 308, "PATCH", true},   {"DELETE", 303, "GET", false},   {"PROPFIND", 302, "PROPFIND", true},
      {"PROPFIND", 303, "GET", false}, {"HEAD", 303, "HEAD", false},    {"GET", 301, "GET", false},
  };
  for (const Case& hop : cases) {
    SCOPED_TRACE(hop.method + " " + std::to_string(hop.status));
    URLRequest request(server.url("/status/" + std::to_string(hop.status)));
    request.httpMethod = hop.method;
    request.setValue("text/plain", "Content-Type");
    request.setValue("kept", "X-Other");
    if (hop.method != "GET" && hop.method != "HEAD") request.httpBody = dataFromString("the body");
    Outcome outcome = load(*session, request);
    ASSERT_FALSE(outcome.error) << outcome.error->description();
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->url, server.url("/landing"));
    // The hop to /status/ is recorded before the one to /landing, so the last entry is the request
    // after the redirect.
    RecordedRequest landed = server.requests().back();
    EXPECT_EQ(landed.path, "/landing");
    EXPECT_EQ(landed.method, hop.landingMethod);
    EXPECT_EQ(landed.header("X-Other"), "kept");
    if (hop.keepsBody) {
      EXPECT_EQ(landed.bodyString(), "the body");
      EXPECT_EQ(landed.header("Content-Type"), "text/plain");
    } else {
      EXPECT_TRUE(landed.body.empty());
      EXPECT_EQ(landed.header("Content-Length"), std::nullopt);
      // GET and HEAD had no body to lose, so whether their Content-Type survives the redirect is
      // left open here.
      if (hop.method != "GET" && hop.method != "HEAD") {
        EXPECT_EQ(landed.header("Content-Type"), std::nullopt) << "a body's fields go with the body";
      }
    }
  }
}

TEST_F(URLSessionTest, AuthorizationStaysBehindOnceARedirectLeavesTheOrigin) {
  FakePlatformServer server;
  server.on("GET", "/away", Reply::redirect(302, server.localhostURL("/back")));
  server.on("GET", "/back", Reply::redirect(302, server.url("/home")));
  server.on("GET", "/home", Reply::text(200, "home"));
  URLRequest request(server.url("/away"));
  request.setValue("Bearer s3cret", "Authorization");
  request.setValue("session=1", "Cookie");
  Outcome outcome = load(*session, request);
  ASSERT_FALSE(outcome.error);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer s3cret");
  EXPECT_EQ(requests[0].header("Cookie"), "session=1");
  // Entry 2 is back at the first origin, and still goes without both fields: once dropped, they
  // are not put back.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(requests[i].header("Authorization"), std::nullopt) << requests[i].path;
    EXPECT_EQ(requests[i].header("Cookie"), std::nullopt) << requests[i].path;
  }
}

TEST_F(URLSessionTest, UploadProgressIsNotRepeatedWhenA307SendsTheBodyAgain) {
  FakePlatformServer server;
  server.on("PUT", "/old", Reply::redirect(307, "/new"));
  server.on("PUT", "/new", Reply::text(200, "moved"));
  auto recorder = std::make_shared<ProgressRecorder>();
  auto uploading = URLSession::make({}, recorder);
  URLRequest request(server.url("/old"));
  request.httpMethod = "PUT";
  Completion completion;
  uploading->uploadTask(request, Data(200000, 'p'), completion.handler())->resume();
  ASSERT_FALSE(completion.wait().error);
  drain(*uploading);
  EXPECT_EQ(server.requests().at(1).body.size(), 200000u);
  std::int64_t sum = 0;
  for (const auto& call : recorder->snapshot()) sum += call.sent;
  // Both hops carry the body, 400000 bytes if each is sent whole, but the calls must add up to one
  // body of 200000. A progress display would otherwise run past its end or jump back.
  EXPECT_EQ(sum, 200000);
  EXPECT_EQ(recorder->snapshot().back().total, 200000);
}

// ---------------------------------------------------------------------------------------------
// Proxies

TEST(URLSessionProxy, LoopbackNeverGoesThroughAProxy) {
  // A fresh process, so the proxy variables are set before any thread could read them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The proxy variables point to a closed port, so a request sent through the proxy would fail.
  // Exit code 0 means that both the address and localhost were reached directly. std::_Exit ends
  // the child without destructors or exit handlers, so background threads cannot delay the result
  // or change it.
  EXPECT_EXIT(
      {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(FakePlatformServer::closedPort());
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(name, proxy.c_str(), 1);
        FakePlatformServer server;
        server.on("GET", "/direct", Reply::text(200, "direct"));
        auto session = URLSession::make();
        bool direct = load(*session, URLRequest(server.url("/direct"))).body() == "direct" &&
                      load(*session, URLRequest(server.localhostURL("/direct"))).body() == "direct";
        std::_Exit(direct ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// Request fields

TEST(URLRequest, FieldsAreCaseInsensitiveAndKeepTheirPlace) {
  URLRequest request("http://127.0.0.1/");
  request.setValue("1", "X-One");
  request.setValue("2", "X-Two");
  request.addValue("a", "Accept");
  // Joins the existing field, which keeps its first spelling "Accept". The values are joined with
  // "," and no space, unlike repeated fields of a reply, which get ", ".
  request.addValue("b", "accept");
  EXPECT_EQ(request.value("ACCEPT"), "a,b");
  // Replaces value and spelling but not the position: the field is now "x-one" and still comes
  // first.
  request.setValue("uno", "x-one");
  EXPECT_THAT(request.headers, ::testing::ElementsAre(Pair("x-one", "uno"), Pair("X-Two", "2"), Pair("Accept", "a,b")));
  request.setValue(std::nullopt, "X-TWO");
  EXPECT_EQ(request.value("X-Two"), std::nullopt);
  EXPECT_EQ(request.headers.size(), 2u);
  // Writing to `headers` directly can make a duplicate, which setValue itself does not. The next
  // setValue clears it up: the first match takes the new name and value in its place, and the
  // later one is removed.
  request.headers.emplace_back("x-ONE", "duplicate");
  request.setValue("one", "X-One");
  EXPECT_THAT(request.headers, ::testing::ElementsAre(Pair("X-One", "one"), Pair("Accept", "a,b")));
}

}  // namespace
}  // namespace omcore
