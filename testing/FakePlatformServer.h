#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omcore/platform/Data.h"

namespace omcore::testing {

/// Header fields in the order they travelled, with the names spelled as they were sent.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// One request exactly as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;                   ///< the request line's target, undecoded
  std::string path;                     ///< target before '?', undecoded
  std::optional<std::string> rawQuery;  ///< target after '?', undecoded; nullopt without '?'
  std::string httpVersion;              ///< "HTTP/1.1"
  HeaderList headers;                   ///< in order received, names as sent
  Data body;                            ///< the body bytes (de-chunked when sent chunked)
  bool chunked = false;                 ///< the body came with Transfer-Encoding: chunked
  std::uint64_t connectionId = 0;       ///< which accepted connection carried it, from 1
  bool tlsResumed = false;              ///< HTTPS: its connection resumed an earlier TLS session

  /// The first value of a header, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
  /// How many times a header name occurs (case-insensitive).
  std::size_t headerCount(std::string_view name) const;
  std::string bodyString() const { return stringFromData(body); }
};

/// What the server does with a request: an ordinary reply, or one of the misbehaviours a client
/// must survive.
struct Reply {
  enum class Kind {
    normal,     ///< status, headers, body
    slow,       ///< headers at once, then `chunks` one by one with `pause` before each
    idle,       ///< never answer; the connection closes on releaseIdle() or at shutdown
    drop,       ///< close the connection without a byte of reply
    truncated,  ///< announce `declaredLength` bytes, send `body`, then close
    endless,    ///< headers, then `body` as a chunk again and again until the client goes away
  };

  Kind kind = Kind::normal;
  int status = 200;
  HeaderList headers;
  std::string body;
  std::vector<std::string> chunks;
  std::chrono::milliseconds pause{0};
  std::size_t declaredLength = 0;
  bool closeConnection = false;

  static Reply text(int status, std::string body = {}, HeaderList headers = {});
  static Reply json(int status, std::string body);
  static Reply redirect(int status, std::string location);
  /// "Slow but steady": each chunk goes out after `pause`, so bytes keep moving however long the
  /// whole reply takes. With `chunkedEncoding` the body uses Transfer-Encoding: chunked, otherwise
  /// a Content-Length of the whole.
  static Reply slow(std::vector<std::string> chunks, std::chrono::milliseconds pause,
                    bool chunkedEncoding = false);
  static Reply idle();
  static Reply drop();
  static Reply truncated(std::string partialBody, std::size_t declaredLength);
  /// A body without end: `chunk` (chunked encoding) over and over, as fast as the client reads,
  /// until the client closes the connection or the server stops.
  static Reply endless(std::string chunk);
};

/// A loopback HTTP or HTTPS server for network tests. It listens on 127.0.0.1 on a port of its own,
/// records every request as received (method, raw target, headers in order, body bytes) and answers
/// through routes the test registers. For HTTPS it makes a fresh test CA and a server certificate
/// (SAN IP:127.0.0.1, DNS:localhost) at start, kept in a temporary folder; clients trust that CA
/// through `caCertificatePath()`, never by switching verification off.
///
/// It is a small HTTP/1.1 server on raw sockets rather than a wrapper of a general-purpose server:
/// the tests need what such servers normalise away (header order, custom methods, bodies on any
/// method, bytes as sent) and misbehaviours they do not offer (idle, dropped and truncated replies).
/// The destructor stops promptly, also while replies are idle or slow.
class FakePlatformServer {
 public:
  enum class Scheme { http, https };

  /// What happens to a connection before any HTTP is read.
  enum class ConnectionMode {
    http,           ///< read requests and answer them
    closeOnAccept,  ///< close each connection as soon as it is accepted
    silent,         ///< accept, then never read nor write until shutdown
  };

  struct Options {
    Scheme scheme = Scheme::http;
    ConnectionMode connectionMode = ConnectionMode::http;
    /// HTTPS only: the server certificate expired yesterday (the CA is valid).
    bool expiredCertificate = false;
    /// Keep every request for requests(); off for long benchmark runs, where only the count is kept.
    bool recordRequests = true;
  };

  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakePlatformServer();
  explicit FakePlatformServer(Options options);
  ~FakePlatformServer();
  FakePlatformServer(const FakePlatformServer&) = delete;
  FakePlatformServer& operator=(const FakePlatformServer&) = delete;

  /// Routes match the method and the exact path (without the query). Later registrations of the
  /// same method and path replace earlier ones. Requests no route matches go to the catch-all, or
  /// get an empty 404.
  void on(const std::string& method, const std::string& path, Handler handler);
  void on(const std::string& method, const std::string& path, Reply reply);
  void onAnyRequest(Handler handler);

  int port() const;
  Scheme scheme() const;
  /// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string baseURL() const;
  /// baseURL() + pathAndQuery, which must start with '/'.
  std::string url(std::string_view pathAndQuery) const;
  /// The same URL with the host name "localhost": another host to a client, the same server.
  std::string localhostURL(std::string_view pathAndQuery) const;

  /// HTTPS only: the test CA certificate (PEM) that signed the server certificate.
  const std::filesystem::path& caCertificatePath() const;

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  /// Waits until at least `count` requests have been received; false on timeout.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::size_t acceptedConnections() const;
  /// Lets every reply that is idle now end (its connection closes).
  void releaseIdle();
  /// Waits until `count` endless replies have ended (their client went away); false on timeout.
  bool waitForEndlessReplies(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  /// A port on 127.0.0.1 that nothing listens on: bound, read and closed again.
  static int closedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace omcore::testing
