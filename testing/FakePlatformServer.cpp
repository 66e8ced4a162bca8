/*
 * Runs a scripted HTTP/1.1 server on the loopback interface, in the clear or over TLS, with one
 * accepting thread and one thread per connection. A connection thread parses a request, records it
 * and picks its handler under one mutex, then runs the handler unlocked and turns the returned
 * Reply into bytes or a deliberate misbehaviour. The same mutex and one condition variable carry
 * the news between threads: a request counted, idle replies released, an endless reply ended,
 * shutdown. Shutdown keeps a fixed order: set the flag, wake the waiters, join the accepting
 * thread, shut the sockets down, join the connection threads, then free what they used.
 */
#include "testing/FakePlatformServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "testing/TempDir.h"
#include "testing/TestCertificates.h"

namespace omcore::testing {
namespace {

// The size test comes first because std::equal gets no end for `b`. The casts are needed since
// std::tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips blanks and tabs only. The result is a view into the caller's text, so it must be copied
// before that text changes.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Statuses without an entry still get a well-formed status line: 207 goes out as "HTTP/1.1 207
// Status".
const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}


/// Reads and writes one accepted connection, in the clear or over TLS.
class Channel {
 public:
  // Takes over `ssl` (null means in the clear) but not `fd`, which closeConnection() closes after
  // the channel is gone.
  Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Channel() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  /// Some bytes into `buffer`; 0 at end of stream or on error.
  std::size_t read(char* buffer, std::size_t size) {
    if (ssl_ != nullptr) {
      int n = SSL_read(ssl_, buffer, static_cast<int>(size));
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    for (;;) {
      // A read cut short by a signal is retried, otherwise it would look like the end of the
      // stream.
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }

  // Loops because one send may take only part of the bytes. After false, some of them may already
  // have gone out, so the connection cannot be used for another reply.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      if (ssl_ != nullptr) {
        int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// RecordedRequest and Reply

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(),
                                                [&](const auto& field) { return equalsIgnoringCase(field.first, name); }));
}

// Sets no Content-Length: head() adds it when the reply is sent, unless `headers` already bring a
// length or a transfer encoding.
Reply Reply::text(int status, std::string body, HeaderList headers) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers = std::move(headers);
  return reply;
}

Reply Reply::json(int status, std::string body) {
  return text(status, std::move(body), {{"Content-Type", "application/json"}});
}

Reply Reply::redirect(int status, std::string location) {
  return text(status, {}, {{"Location", std::move(location)}});
}

Reply Reply::slow(std::vector<std::string> chunks, std::chrono::milliseconds pause, bool chunkedEncoding) {
  Reply reply;
  reply.kind = Kind::slow;
  reply.chunks = std::move(chunks);
  reply.pause = pause;
  // This header is the only mark of the chosen framing: sendReply() looks for it to decide between
  // chunks and a plain body.
  if (chunkedEncoding) reply.headers.emplace_back("Transfer-Encoding", "chunked");
  return reply;
}

Reply Reply::idle() {
  Reply reply;
  reply.kind = Kind::idle;
  return reply;
}

Reply Reply::drop() {
  Reply reply;
  reply.kind = Kind::drop;
  return reply;
}

// `chunk` must not be empty, because a chunk of size zero marks the end of a chunked body.
Reply Reply::endless(std::string chunk) {
  Reply reply;
  reply.kind = Kind::endless;
  reply.body = std::move(chunk);
  reply.headers.emplace_back("Transfer-Encoding", "chunked");
  return reply;
}

// The client sees a cut only when `declaredLength` exceeds the body: 10 bytes sent with 100
// declared leave it 90 short at the close.
Reply Reply::truncated(std::string partialBody, std::size_t declaredLength) {
  Reply reply;
  reply.kind = Kind::truncated;
  reply.body = std::move(partialBody);
  reply.declaredLength = declaredLength;
  return reply;
}

// ---------------------------------------------------------------------------------------------
// The server

struct FakePlatformServer::Impl {
  struct Connection {
    std::uint64_t id = 0;
    int fd = -1;  // -1 once closed; guarded by Impl::mutex
    std::thread thread;
    // Guarded by Impl::mutex and set as the last act of serve(), so that a join after it is short.
    bool finished = false;
  };

  Options options;
  int listenFd = -1;
  // An eventfd the destructor writes to, which ends the endless poll in acceptLoop().
  int wakeFd = -1;
  // Set before the accepting thread starts and not changed later, so port() reads it without the
  // lock.
  int port = 0;

  std::optional<TempDir> certificateDir;
  std::filesystem::path caPath;
  SSL_CTX* sslContext = nullptr;

  // Guards the fields from `stopping` to `endlessEnded`, and the `fd` and `finished` of each
  // Connection. The options, descriptors and TLS context are set before any thread starts.
  mutable std::mutex mutex;
  // Also signalled when an endless reply ends. The waiters wait for different conditions, so each
  // change uses notify_all and each waiter tests its own.
  mutable std::condition_variable changed;  // requests recorded, idle released, stopping
  bool stopping = false;
  // A counter rather than a flag: a release ends the replies idle at that moment, while later idle
  // replies wait for the next one.
  std::uint64_t releaseGeneration = 0;
  std::vector<RecordedRequest> recorded;
  // Counts with recordRequests off too, so it can be larger than recorded.size().
  std::size_t receivedCount = 0;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  Handler fallback;
  std::list<std::shared_ptr<Connection>> connections;
  std::uint64_t acceptedCount = 0;
  std::size_t endlessEnded = 0;

  std::thread acceptThread;

  explicit Impl(Options opts) : options(opts) {
    // Comes before the socket is opened, so a failure to make certificates leaves no descriptor
    // behind.
    if (options.scheme == Scheme::https) makeTLSContext();
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) throw std::runtime_error("FakePlatformServer: socket failed");
    int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so several servers can run side by side;
    // getsockname below tells which one it was.
    address.sin_port = 0;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 128) != 0) {
      ::close(listenFd);
      throw std::runtime_error("FakePlatformServer: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because the loop reads the descriptors and the TLS context without a lock.
    acceptThread = std::thread([this] { acceptLoop(); });
  }

  ~Impl() {
    {
      // The flag changes under the mutex, so a waiter that has just tested its condition cannot go
      // to sleep and miss the notification.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wakeFd, &one, sizeof one);
    // After this join nothing adds connections any more, so the list taken below is complete.
    acceptThread.join();
    // The threads are joined from this separate list without the lock: serve() needs the mutex to
    // close its socket and finish, so a join under the lock would never return.
    std::list<std::shared_ptr<Connection>> all;
    {
      std::lock_guard lock(mutex);
      // Unblocks every connection thread that waits in a read or a write.
      for (auto& connection : connections) {
        // Only shut down here, not closed: the descriptor stays with its connection thread, which
        // may still be using it.
        if (connection->fd >= 0) ::shutdown(connection->fd, SHUT_RDWR);
      }
      all.swap(connections);
    }
    for (auto& connection : all) connection->thread.join();
    ::close(listenFd);
    ::close(wakeFd);
    if (sslContext != nullptr) SSL_CTX_free(sslContext);
  }

  void makeTLSContext() {
    certificateDir.emplace("omcore-fake-server");
    TestCertificates certificates(TestCertificates::Options{.expiredServerCertificate = options.expiredCertificate});
    caPath = certificateDir->path() / "test-ca.pem";
    certificates.writeCACertificate(caPath);

    sslContext = SSL_CTX_new(TLS_server_method());
    if (sslContext == nullptr) throwOpenSSLError("FakePlatformServer", "SSL_CTX_new");
    SSL_CTX_set_min_proto_version(sslContext, TLS1_2_VERSION);
    try {
      certificates.configureServerContext(sslContext);
    } catch (...) {
      // A throw from the constructor means ~Impl does not run, so the context has to be freed
      // here.
      SSL_CTX_free(sslContext);
      sslContext = nullptr;
      throw;
    }
  }

  void acceptLoop() {
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      // The wake-up is tested before the listening socket, so shutdown wins when both are ready.
      if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Small writes, such as the pieces of a slow reply, go out at once instead of being held
      // back to be merged.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex);
      // The destructor may have set the flag while accept4 ran. The new socket is in no list yet,
      // so it is closed here.
      if (stopping) {
        ::close(fd);
        return;
      }
      // Finished threads are collected at each new connection, which keeps the list from growing
      // over a long run; the rest are joined at shutdown.
      reapFinishedLocked();
      auto connection = std::make_shared<Connection>();
      // Ids start at 1 and follow the order of acceptance. Counting happens before any byte is
      // read, so closed and silent connections count too.
      connection->id = ++acceptedCount;
      connection->fd = fd;
      // The lock is still held, so serve(), which begins by taking it, cannot go on before the
      // connection is in the list.
      connection->thread = std::thread([this, connection] { serve(*connection); });
      connections.push_back(std::move(connection));
    }
  }

  // The caller must hold the mutex. A thread marked finished needs the mutex no more, so joining
  // under the lock cannot deadlock.
  void reapFinishedLocked() {
    for (auto it = connections.begin(); it != connections.end();) {
      if ((*it)->finished) {
        (*it)->thread.join();  // it has already left serve(): the join does not wait
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Closing and setting -1 are one locked step. Otherwise the destructor could shut down a number
  // the system has already given to another socket.
  void closeConnection(Connection& connection) {
    std::lock_guard lock(mutex);
    if (connection.fd >= 0) {
      ::shutdown(connection.fd, SHUT_RDWR);
      ::close(connection.fd);
      connection.fd = -1;
    }
  }

  bool isStopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  /// Waits for `time` unless the server stops first; true when the caller should go on.
  bool pauseFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    // wait_for returns the condition's value, hence the negation. Notifications for other reasons
    // only test it again and do not shorten the pause.
    return !changed.wait_for(lock, time, [this] { return stopping; });
  }

  /// Waits for a releaseIdle() after the one numbered `generation`, or the shutdown.
  void waitUntilReleased(std::uint64_t generation) {
    std::unique_lock lock(mutex);
    // With `generation` 0, the next releaseIdle() makes the counter 1 and ends the wait. A release
    // that came before this call ends it at once.
    changed.wait(lock, [&] { return stopping || releaseGeneration != generation; });
  }

  void serve(Connection& connection) {
    // A peer that went away must not kill the test process: writes on a closed socket fail with
    // EPIPE instead. (TLS writes go through the socket BIO, which does not pass MSG_NOSIGNAL.)
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    int fd;
    {
      std::lock_guard lock(mutex);
      // The copy stays valid without the lock, since this thread alone closes the descriptor.
      fd = connection.fd;
    }
    // The channel and its SSL object are gone when this returns, so the socket is closed only
    // after its last user.
    runConnection(connection, fd);
    closeConnection(connection);
    std::lock_guard lock(mutex);
    connection.finished = true;
  }

  void runConnection(Connection& connection, int fd) {
    switch (options.connectionMode) {
      case ConnectionMode::closeOnAccept:
        return;
      case ConnectionMode::silent: {
        std::unique_lock lock(mutex);
        // Waits for shutdown alone: a client that leaves earlier does not end this wait.
        changed.wait(lock, [this] { return stopping; });
        return;
      }
      case ConnectionMode::http:
        break;
    }
    SSL* ssl = nullptr;
    if (sslContext != nullptr) {
      ssl = SSL_new(sslContext);
      SSL_set_fd(ssl, fd);
      // A client that refuses the certificate ends up here, before any request is read, so nothing
      // is recorded for it.
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        ERR_clear_error();
        return;
      }
    }
    const bool resumed = ssl != nullptr && SSL_session_reused(ssl) == 1;
    Channel channel(fd, ssl);
    // Lives across requests: bytes read past the end of one request are the start of the next.
    std::string buffer;
    for (;;) {
      std::optional<RecordedRequest> request = readRequest(channel, buffer);
      if (!request) return;
      request->connectionId = connection.id;
      request->tlsResumed = resumed;
      Handler handler;
      std::uint64_t generation;
      {
        std::lock_guard lock(mutex);
        // A release that follows the recording (as seen by waitForRequests) ends this reply.
        generation = releaseGeneration;
        ++receivedCount;
        if (options.recordRequests) recorded.push_back(*request);
        auto route = routes.find({request->method, request->path});
        // The handler is copied so that it runs without the lock. It may then take its time or
        // call the server's own methods, which lock the same mutex. Handlers for different
        // connections can run at the same time.
        handler = route != routes.end() ? route->second : fallback;
      }
      changed.notify_all();
      Reply reply;
      try {
        // With neither a route nor a catch-all the handler is empty, which gives a 404 without a
        // body.
        reply = handler ? handler(*request) : Reply::text(404);
      } catch (const std::exception& e) {
        // A failing test handler shows up as a 500 reply, not as a terminated test process.
        reply = Reply::text(500, std::string("FakePlatformServer handler threw: ") + e.what());
      }
      bool wantsClose = false;
      if (auto value = request->header("Connection")) wantsClose = equalsIgnoringCase(*value, "close");
      // The reply is sent first, whatever the close rules say. Otherwise the connection stays open
      // for the next request.
      if (!sendReply(channel, *request, reply, generation) || reply.closeConnection || wantsClose) return;
    }
  }

  /// Fills `buffer` until it holds `size` bytes; false when the stream ends first.
  static bool fill(Channel& channel, std::string& buffer, std::size_t size) {
    char chunk[16384];
    while (buffer.size() < size) {
      std::size_t n = channel.read(chunk, sizeof chunk);
      if (n == 0) return false;
      buffer.append(chunk, n);
    }
    return true;
  }

  /// Reads up to and including the next CRLF; the line without it, or nullopt at the end.
  static std::optional<std::string> readLine(Channel& channel, std::string& buffer) {
    char chunk[16384];
    for (;;) {
      // The buffer is searched before reading, because an earlier read may have brought several
      // lines and the client may send nothing more.
      auto end = buffer.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        return line;
      }
      // A line still without CRLF after more than 1 MiB (1048576 bytes) is treated like the end of
      // the stream.
      if (buffer.size() > 1 << 20) return std::nullopt;
      std::size_t n = channel.read(chunk, sizeof chunk);
      if (n == 0) return std::nullopt;
      buffer.append(chunk, n);
    }
  }

  // nullopt stands for a normal close between requests as well as for a cut or malformed one;
  // runConnection() closes without a reply in each case.
  std::optional<RecordedRequest> readRequest(Channel& channel, std::string& buffer) {
    RecordedRequest request;
    std::optional<std::string> line = readLine(channel, buffer);
    if (!line) return std::nullopt;
    // The target is all that lies between the first and the last space. A line with only one space
    // finds the same position twice and is refused.
    auto firstSpace = line->find(' ');
    auto lastSpace = line->rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace) return std::nullopt;
    request.method = line->substr(0, firstSpace);
    request.target = line->substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.httpVersion = line->substr(lastSpace + 1);
    auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    // A target such as "/a?" gives an empty query, not nullopt.
    if (question != std::string::npos) request.rawQuery = request.target.substr(question + 1);

    for (;;) {
      line = readLine(channel, buffer);
      if (!line) return std::nullopt;
      if (line->empty()) break;
      auto colon = line->find(':');
      if (colon == std::string::npos) return std::nullopt;
      request.headers.emplace_back(line->substr(0, colon), std::string(trim(std::string_view(*line).substr(colon + 1))));
    }

    // Must come before the body is read: a client that sent this header may hold the body back
    // until it gets the interim reply.
    if (auto expect = request.header("Expect"); expect && equalsIgnoringCase(*expect, "100-continue")) {
      if (!channel.write("HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
    }

    auto transferEncoding = request.header("Transfer-Encoding");
    if (transferEncoding && transferEncoding->find("chunked") != std::string::npos) {
      request.chunked = true;
      for (;;) {
        line = readLine(channel, buffer);
        if (!line) return std::nullopt;
        std::size_t size = 0;
        try {
          // Parsing stops at the first character that is not a hex digit, so a chunk extension is
          // ignored: "6;ext=1" gives 6.
          size = std::stoul(*line, nullptr, 16);
        } catch (const std::exception&) {
          return std::nullopt;
        }
        if (size == 0) {
          // Trailers up to the empty line.
          do {
            line = readLine(channel, buffer);
            if (!line) return std::nullopt;
          } while (!line->empty());
          break;
        }
        // The two extra bytes are the CRLF after the chunk's data: for "hello" it waits for 7
        // bytes, keeps 5 and erases 7.
        if (!fill(channel, buffer, size + 2)) return std::nullopt;
        request.body.insert(request.body.end(), buffer.begin(), buffer.begin() + static_cast<long>(size));
        buffer.erase(0, size + 2);
      }
    } else if (auto length = request.header("Content-Length")) {
      std::size_t size = 0;
      try {
        size = std::stoul(*length);
      } catch (const std::exception&) {
        return std::nullopt;
      }
      if (!fill(channel, buffer, size)) return std::nullopt;
      request.body.assign(buffer.begin(), buffer.begin() + static_cast<long>(size));
      buffer.erase(0, size);
    }
    return request;
  }

  static bool hasHeader(const HeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
  }

  static std::string head(int status, const HeaderList& headers, std::optional<std::size_t> contentLength,
                          bool close) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    // A length or transfer encoding set by the reply wins over the computed one, so the head never
    // states two.
    if (contentLength && !hasHeader(headers, "Content-Length") && !hasHeader(headers, "Transfer-Encoding")) {
      text += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
    }
    if (close) text += "Connection: close\r\n";
    text += "\r\n";
    return text;
  }

  static std::string chunk(std::string_view bytes) {
    char size[32];
    // The size line is hexadecimal: 26 bytes are announced as "1a".
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
  }

  /// False when the connection must close afterwards.
  bool sendReply(Channel& channel, const RecordedRequest& request, const Reply& reply, std::uint64_t generation) {
    bool isHead = request.method == "HEAD";
    switch (reply.kind) {
      case Reply::Kind::normal: {
        // These statuses carry neither a body nor a length. A HEAD reply differs: it keeps the
        // length of the body it leaves out.
        bool bodyless = reply.status < 200 || reply.status == 204 || reply.status == 304;
        std::optional<std::size_t> length;
        if (!bodyless) length = reply.body.size();
        std::string bytes = head(reply.status, reply.headers, length, reply.closeConnection);
        if (!bodyless && !isHead) bytes += reply.body;
        return channel.write(bytes);
      }
      case Reply::Kind::slow: {
        bool chunked = hasHeader(reply.headers, "Transfer-Encoding");
        std::size_t total = 0;
        // Without chunks the whole length must be known before the first piece goes out: "ab",
        // "cd" and "ef" announce 6.
        for (const auto& piece : reply.chunks) total += piece.size();
        if (!channel.write(head(reply.status, reply.headers, chunked ? std::nullopt : std::optional(total), false))) {
          return false;
        }
        for (const auto& piece : reply.chunks) {
          if (!pauseFor(reply.pause)) return false;
          if (!channel.write(chunked ? chunk(piece) : piece)) return false;
        }
        // The chunk of size zero tells the client that the body is complete.
        return !chunked || channel.write("0\r\n\r\n");
      }
      case Reply::Kind::idle:
        waitUntilReleased(generation);
        return false;
      case Reply::Kind::drop:
        return false;
      case Reply::Kind::truncated:
        channel.write(head(reply.status, reply.headers, reply.declaredLength, false) + reply.body);
        return false;
      case Reply::Kind::endless: {
        if (channel.write(head(reply.status, reply.headers, std::nullopt, false))) {
          const std::string piece = chunk(reply.body);
          // A write blocks while the client does not read; it fails once the client closes or the
          // destructor shuts the socket down.
          while (!isStopping() && channel.write(piece)) {
          }
        }
        {
          std::lock_guard lock(mutex);
          // Counted even when the head could not be sent, so a client that leaves early does not
          // keep waitForEndlessReplies() waiting.
          ++endlessEnded;
        }
        changed.notify_all();
        return false;
      }
    }
    return false;
  }
};

FakePlatformServer::FakePlatformServer() : FakePlatformServer(Options{}) {}

FakePlatformServer::FakePlatformServer(Options options) : impl_(std::make_unique<Impl>(options)) {}

FakePlatformServer::~FakePlatformServer() = default;

void FakePlatformServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // Can be called while the server runs: a request already being answered keeps its own copy of
  // the old handler.
  impl_->routes[{method, path}] = std::move(handler);
}

void FakePlatformServer::on(const std::string& method, const std::string& path, Reply reply) {
  // The stored reply is copied for each request, so one registration answers any number of them.
  on(method, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakePlatformServer::onAnyRequest(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(handler);
}

int FakePlatformServer::port() const { return impl_->port; }

FakePlatformServer::Scheme FakePlatformServer::scheme() const { return impl_->options.scheme; }

std::string FakePlatformServer::baseURL() const {
  return std::string(scheme() == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string FakePlatformServer::url(std::string_view pathAndQuery) const {
  return baseURL() + std::string(pathAndQuery);
}

std::string FakePlatformServer::localhostURL(std::string_view pathAndQuery) const {
  return std::string(scheme() == Scheme::https ? "https" : "http") + "://localhost:" + std::to_string(port()) +
         std::string(pathAndQuery);
}

const std::filesystem::path& FakePlatformServer::caCertificatePath() const {
  if (scheme() != Scheme::https) throw std::logic_error("FakePlatformServer: no certificate over plain HTTP");
  return impl_->caPath;
}

std::vector<RecordedRequest> FakePlatformServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

bool FakePlatformServer::waitForEndlessReplies(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->endlessEnded >= count; });
}

bool FakePlatformServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // The count is a total since the start: after two requests, waiting for the next one means
  // passing 3.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->receivedCount >= count; });
}

std::size_t FakePlatformServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->receivedCount;
}

std::size_t FakePlatformServer::acceptedConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->acceptedCount;
}

// Reaches only requests recorded before the call, so a caller should first see its request through
// waitForRequests().
void FakePlatformServer::releaseIdle() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->releaseGeneration;
  }
  impl_->changed.notify_all();
}

// The socket is bound but never put to listen. The port is free again after the close, so it
// should be used right away.
int FakePlatformServer::closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("closedPort: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("closedPort: bind failed");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace omcore::testing
