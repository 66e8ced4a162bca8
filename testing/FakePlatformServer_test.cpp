/*
 * Tests the fake server from outside with two kinds of client: a raw socket where exact bytes,
 * early closes or receive errors matter, and httplib where the view of an ordinary client is
 * enough. Each test starts servers of its own on free ports, so no state passes from one test to
 * the next. The server records on its own threads, so a test waits for a reply, a close or a
 * request count before it looks at what was recorded. Shutdown tests hold the server in a
 * unique_ptr to destroy it while a client is still connected.
 */
#include "testing/FakePlatformServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cerrno>

namespace omcore::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using namespace std::string_literals;

/// A client that sends exactly the bytes it is given, so the tests see what the server makes of them.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{10, 0};  // a broken server fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A failed connect is kept for connectError() instead of failing the test, because a refusal
    // is just what one test expects.
    connectResult_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
  }
  ~RawClient() { ::close(fd_); }

  int connectError() const { return connectResult_; }
  // The assertion leaves only this helper, not the test that called it. The view carries its
  // length, so zero bytes are sent as well.
  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

  /// Everything until the server closes the connection.
  std::string readToEnd() {
    std::string all;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        // 0 means the server closed in good order. A timeout or a reset leaves its errno here,
        // which is how a test tells a real close from a hang.
        lastError_ = n < 0 ? errno : 0;
        return all;
      }
      all.append(buffer, static_cast<std::size_t>(n));
    }
  }
  /// Reads until `marker` has arrived (or the connection ends) and returns what came.
  std::string readUntil(std::string_view marker) {
    std::string all;
    char buffer[4096];
    // Searches all that has arrived, so a marker split over two reads is found. The result may run
    // on past the marker.
    while (all.find(marker) == std::string::npos) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
  int lastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int connectResult_ = 0;
  int lastError_ = 0;
};

TEST(FakePlatformServer, RecordsTheRequestExactlyAsSent) {
  FakePlatformServer server;
  // 207 has no reason phrase of its own in the server, so the check below stops after the number.
  server.on("PROPFIND", "/a%20b/c", Reply::text(207, "multi", {{"X-Reply", "yes"}}));
  RawClient client(server.port());
  // The s suffix makes a std::string of the full length, so the zero byte does not cut the request
  // short. Content-Length 6 covers "he", the zero byte and "llo"; the text behind it must stay out
  // of the body. "%zz" is no valid escape and shows that the target is not decoded.
  client.send(
      "PROPFIND /a%20b/c?x=1%2B2&y=%zz&flag HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "X-Zeta: 1\r\n"
      "x-alpha:   two  \r\n"
      "X-Zeta: 3\r\n"
      "Content-Length: 6\r\n"
      "Connection: close\r\n"
      "\r\n"
      "he\0llo"
      "GARBAGE-NOT-PART-OF-BODY"s);
  std::string reply = client.readToEnd();
  EXPECT_THAT(reply, HasSubstr("HTTP/1.1 207 "));
  EXPECT_THAT(reply, HasSubstr("X-Reply: yes\r\n"));
  EXPECT_THAT(reply, HasSubstr("Content-Length: 5\r\n\r\nmulti"));

  // Returns at once, since a request is recorded before its reply is sent.
  ASSERT_TRUE(server.waitForRequests(1));
  RecordedRequest request = server.requests().at(0);
  EXPECT_EQ(request.method, "PROPFIND");
  EXPECT_EQ(request.target, "/a%20b/c?x=1%2B2&y=%zz&flag");
  EXPECT_EQ(request.path, "/a%20b/c");
  EXPECT_EQ(request.rawQuery, "x=1%2B2&y=%zz&flag");
  EXPECT_EQ(request.httpVersion, "HTTP/1.1");
  // The order and spelling must survive, as must the repeated name; only the blanks around "two"
  // are trimmed.
  EXPECT_THAT(request.headers, ElementsAre(Pair("Host", "127.0.0.1"), Pair("X-Zeta", "1"), Pair("x-alpha", "two"),
                                           Pair("X-Zeta", "3"), Pair("Content-Length", "6"),
                                           Pair("Connection", "close")));
  EXPECT_EQ(request.body, Data({'h', 'e', 0, 'l', 'l', 'o'}));
  EXPECT_EQ(request.header("x-zeta"), "1");
  EXPECT_EQ(request.headerCount("X-ZETA"), 2u);
  EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

TEST(FakePlatformServer, DecodesChunkedBodiesAndTellsSo) {
  FakePlatformServer server;
  RawClient client(server.port());
  // Two chunks of 5 and 6 bytes make the 11 bytes of "hello world". The second carries an
  // extension and a trailer follows the last, and neither may show up in the body.
  client.send(
      "POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
      "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nTrailer: t\r\n\r\n");
  // No route is registered: the request gets a 404 but is still parsed and recorded.
  EXPECT_THAT(client.readToEnd(), HasSubstr("HTTP/1.1 404 "));
  ASSERT_TRUE(server.waitForRequests(1));
  auto request = server.requests().at(0);
  EXPECT_TRUE(request.chunked);
  EXPECT_EQ(request.bodyString(), "hello world");
  EXPECT_EQ(request.rawQuery, std::nullopt);
}

TEST(FakePlatformServer, RoutesByMethodAndExactPathThenCatchAll) {
  FakePlatformServer server;
  server.on("GET", "/exact", Reply::text(200, "exact"));
  // Echoes the method and path, so the body proves which request reached the catch-all.
  server.onAnyRequest([](const RecordedRequest& request) { return Reply::text(202, "any " + request.method + " " + request.path); });
  httplib::Client client(server.baseURL());
  auto exact = client.Get("/exact?ignored=query");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->status, 200);
  EXPECT_EQ(exact->body, "exact");
  auto other = client.Post("/exact", "b", "text/plain");  // same path, other method
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 202);
  EXPECT_EQ(other->body, "any POST /exact");
  auto prefix = client.Get("/exact/more");
  ASSERT_TRUE(prefix);
  EXPECT_EQ(prefix->body, "any GET /exact/more");
}

TEST(FakePlatformServer, AHandlerThatThrowsAnswers500) {
  FakePlatformServer server;
  // The return type must be spelled out: a lambda that only throws would be deduced to return void
  // and would not fit Handler.
  server.onAnyRequest([](const RecordedRequest&) -> Reply { throw std::runtime_error("bad test data"); });
  httplib::Client client(server.baseURL());
  auto reply = client.Get("/x");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_THAT(reply->body, HasSubstr("bad test data"));
}

TEST(FakePlatformServer, KeepsConnectionsAliveAndNumbersThem) {
  FakePlatformServer server;
  server.on("GET", "/a", Reply::text(200, "a"));
  httplib::Client client(server.baseURL());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/a"));
  ASSERT_TRUE(client.Get("/a"));
  // The first client still holds its connection open, so this one has to open a second.
  httplib::Client another(server.baseURL());
  ASSERT_TRUE(another.Get("/a"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].connectionId, requests[1].connectionId);
  EXPECT_NE(requests[1].connectionId, requests[2].connectionId);
  EXPECT_EQ(server.acceptedConnections(), 2u);
}

TEST(FakePlatformServer, HttpsIsTrustedOnlyWithItsTestCA) {
  FakePlatformServer server({.scheme = FakePlatformServer::Scheme::https});
  server.on("GET", "/secure", Reply::text(200, "secret"));
  EXPECT_EQ(server.baseURL(), "https://127.0.0.1:" + std::to_string(server.port()));
  ASSERT_TRUE(std::filesystem::exists(server.caCertificatePath()));

  // The certificate names both hosts, so verification must succeed by address and by name.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    httplib::SSLClient trusting(host, server.port());
    trusting.enable_server_certificate_verification(true);
    trusting.set_ca_cert_path(server.caCertificatePath().c_str());
    auto reply = trusting.Get("/secure");
    ASSERT_TRUE(reply) << host << ": " << httplib::to_string(reply.error());
    EXPECT_EQ(reply->body, "secret");
  }

  httplib::SSLClient untrusting("127.0.0.1", server.port());
  untrusting.enable_server_certificate_verification(true);
  // Only the system's CAs.
  auto refused = untrusting.Get("/secure");
  EXPECT_FALSE(refused);
  // The two trusted requests only: the refused client fails in the handshake, before there is a
  // request to record.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(FakePlatformServer, EachHttpsServerHasItsOwnCA) {
  FakePlatformServer first({.scheme = FakePlatformServer::Scheme::https});
  FakePlatformServer second({.scheme = FakePlatformServer::Scheme::https});
  httplib::SSLClient client("127.0.0.1", second.port());
  client.enable_server_certificate_verification(true);
  // Trusts the first server's CA while talking to the second. Even a 404 would count as a result,
  // so the false below means that no reply came at all.
  client.set_ca_cert_path(first.caCertificatePath().c_str());
  EXPECT_FALSE(client.Get("/"));
}

TEST(FakePlatformServer, DroppedAndTruncatedReplies) {
  FakePlatformServer server;
  server.on("GET", "/drop", Reply::drop());
  server.on("GET", "/cut", Reply::truncated("0123456789", 100));
  {
    RawClient client(server.port());
    client.send("GET /drop HTTP/1.1\r\nHost: x\r\n\r\n");
    // The request is read, but the connection closes without even a status line.
    EXPECT_EQ(client.readToEnd(), "");
  }
  {
    RawClient client(server.port());
    client.send("GET /cut HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string reply = client.readToEnd();
    EXPECT_THAT(reply, HasSubstr("Content-Length: 100\r\n"));
    // Adding 4 skips the CRLF pair that ends the headers, which leaves just the body: 10 of the
    // 100 bytes announced.
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "0123456789");
  }
}

TEST(FakePlatformServer, SlowRepliesArriveWholeInBothEncodings) {
  FakePlatformServer server;
  server.on("GET", "/length", Reply::slow({"ab", "cd", "ef"}, std::chrono::milliseconds(10)));
  server.on("GET", "/chunked", Reply::slow({"ab", "cd", "ef"}, std::chrono::milliseconds(10), true));
  httplib::Client client(server.baseURL());
  auto length = client.Get("/length");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->body, "abcdef");
  // Three pieces of two bytes: the total is announced before the first one is sent.
  EXPECT_EQ(length->get_header_value("Content-Length"), "6");
  auto chunked = client.Get("/chunked");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body, "abcdef");
  EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
}

TEST(FakePlatformServer, IdleRepliesEndOnReleaseAndAtShutdown) {
  auto server = std::make_unique<FakePlatformServer>();
  server->on("GET", "/idle", Reply::idle());
  RawClient released(server->port());
  released.send("GET /idle HTTP/1.1\r\nHost: x\r\n\r\n");
  // Needed before the release: a request recorded after releaseIdle() would go on waiting.
  ASSERT_TRUE(server->waitForRequests(1));
  server->releaseIdle();
  EXPECT_EQ(released.readToEnd(), "");
  EXPECT_EQ(released.lastError(), 0) << "closed by the server, not a receive timeout";

  RawClient waiting(server->port());
  waiting.send("GET /idle HTTP/1.1\r\nHost: x\r\n\r\n");
  // The count includes the released request, so the second one is reached at 2.
  ASSERT_TRUE(server->waitForRequests(2));
  server.reset();  // must not wait for the idle reply
  EXPECT_EQ(waiting.readToEnd(), "");
  EXPECT_EQ(waiting.lastError(), 0);
}

TEST(FakePlatformServer, ShutsDownWhileSlowRepliesAndSilentConnectionsWait) {
  auto server = std::make_unique<FakePlatformServer>();
  // With a pause of an hour the test can only finish if shutdown cuts the pause short.
  server->on("GET", "/slow", Reply::slow({"a", "b"}, std::chrono::hours(1)));
  RawClient client(server->port());
  client.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(server->waitForRequests(1));
  // The request is recorded before the headers go out: wait for them, then stop mid-reply.
  std::string reply = client.readUntil("\r\n\r\n");
  server.reset();
  reply += client.readToEnd();
  EXPECT_THAT(reply, HasSubstr("Content-Length: 2\r\n"));
  // The pause comes before each piece, so after the headers not even "a" has gone out.
  EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "");

  auto silent = std::make_unique<FakePlatformServer>(
      FakePlatformServer::Options{.connectionMode = FakePlatformServer::ConnectionMode::silent});
  RawClient ignored(silent->port());
  ignored.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  silent.reset();
  // lastError() is left unchecked here: bytes the server never read can turn its close into a
  // reset.
  EXPECT_EQ(ignored.readToEnd(), "");
}

TEST(FakePlatformServer, CloseOnAcceptSendsNothing) {
  FakePlatformServer server({.connectionMode = FakePlatformServer::ConnectionMode::closeOnAccept});
  RawClient client(server.port());
  // Nothing is sent first: the server has to close without waiting for a request.
  EXPECT_EQ(client.readToEnd(), "");
  EXPECT_TRUE(server.requests().empty());
  // The connection is counted on acceptance, although no request was ever read from it.
  EXPECT_EQ(server.acceptedConnections(), 1u);
}

TEST(FakePlatformServer, ClosedPortRefusesConnections) {
  int port = FakePlatformServer::closedPort();
  EXPECT_GT(port, 0);
  RawClient client(port);
  // Nothing listens on the port, so the kernel refuses at once and no timeout is involved.
  EXPECT_EQ(client.connectError(), ECONNREFUSED);
}

TEST(FakePlatformServer, HeadRepliesCarryLengthButNoBody) {
  FakePlatformServer server;
  server.on("HEAD", "/h", Reply::text(200, "twelve bytes"));
  RawClient client(server.port());
  client.send("HEAD /h HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string reply = client.readToEnd();
  // "twelve bytes" is 12 characters long: HEAD announces the length that a GET would have, then
  // sends no body.
  EXPECT_THAT(reply, HasSubstr("Content-Length: 12\r\n"));
  EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "");
}

}  // namespace
}  // namespace omcore::testing
