#include "omcore/platform/URLSession.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>
#include <unordered_map>

#include "omcore/platform/internal/CurlError.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/SettingError.h"
#include "omcore/platform/URLError.h"

namespace omcore {
namespace {

using Clock = std::chrono::steady_clock;

/// How long a thread that has just handled something stays awake polling for the next thing
/// before it sleeps. Waking a sleeping thread costs tens of microseconds on virtual machines, and
/// a request goes through three hand-overs (caller → network thread → reply → callback thread):
/// staying awake across one loopback round trip makes those hand-overs nearly free when requests
/// follow one another. The polling yields the processor at every turn, so on a busy machine the
/// threads with real work (the server's, the caller's) run first; measured, a pure spin made
/// round trips several times slower under load, the yielding one did not.
constexpr auto kStayAwake = std::chrono::microseconds(200);

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

HTTPHeaderFields::const_iterator findField(const HTTPHeaderFields& fields, std::string_view name) {
  return std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
}

/// RFC 9110 token characters: what a method or a header name may consist of.
bool isToken(std::string_view text) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // ASCII only, whatever the host's locale says about other bytes.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           extra.find(c) != std::string_view::npos;
  });
}

/// A header value must not end the header line early: no CR, LF or NUL.
bool isFieldValue(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

URLError makeURLError(long code, std::string message, std::string url) {
  URLError error;
  error.code = code;
  error.message = std::move(message);
  error.failingURL = std::move(url);
  return error;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Requests and responses

URLRequest::URLRequest(std::string url, double timeoutInterval) : url(std::move(url)), timeoutInterval(timeoutInterval) {}

void URLRequest::setValue(std::optional<std::string> value, const std::string& field) {
  auto first = std::find_if(headers.begin(), headers.end(),
                            [&](const auto& entry) { return equalsIgnoringCase(entry.first, field); });
  if (first == headers.end()) {
    if (value) headers.emplace_back(field, std::move(*value));
    return;
  }
  // Only one field of a name: drop later duplicates, keep the first one's place.
  headers.erase(std::remove_if(std::next(first), headers.end(),
                               [&](const auto& entry) { return equalsIgnoringCase(entry.first, field); }),
                headers.end());
  if (value) {
    first->first = field;
    first->second = std::move(*value);
  } else {
    headers.erase(first);
  }
}

void URLRequest::addValue(const std::string& value, const std::string& field) {
  auto existing = std::find_if(headers.begin(), headers.end(),
                               [&](const auto& entry) { return equalsIgnoringCase(entry.first, field); });
  if (existing == headers.end()) {
    headers.emplace_back(field, value);
  } else {
    existing->second += "," + value;
  }
}

std::optional<std::string> URLRequest::value(const std::string& field) const {
  auto found = findField(headers, field);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> HTTPURLResponse::value(const std::string& field) const {
  auto found = findField(headers, field);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

namespace detail {

// ---------------------------------------------------------------------------------------------
// Serial delivery on any executor

/// Runs posted work one item at a time, in order, on top of an executor that may run things in
/// parallel (the strand pattern): a drain job is handed over only while the queue is not empty.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
 public:
  explicit SerialQueue(std::function<void(std::function<void()>)> executor) : executor_(std::move(executor)) {}

  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      if (scheduled_) return;
      scheduled_ = true;
    }
    executor_([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    // A bounded batch, so that one busy session cannot hold a shared callback thread forever.
    for (int done = 0; done < 64; ++done) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          scheduled_ = false;
          return;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        work();
      } catch (...) {
        exported::reportCurrentException("transport", "a URLSession callback threw");
      }
    }
    executor_([self = shared_from_this()] { self->drain(); });
  }

  std::function<void(std::function<void()>)> executor_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

/// The threads that run completions and delegate calls of sessions without an executor of their
/// own. A thread that has just run work polls a little before it sleeps (one at a time), so a
/// completion that follows soon after the previous one is picked up without a wakeup.
class CallbackPool {
 public:
  explicit CallbackPool(std::size_t count) {
    // Through std::function: a thread type named after this class would be exported (Export.h).
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back(std::function<void()>([this] { run(); }));
  }

  ~CallbackPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      stopFlag_.store(true);
    }
    available_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void post(std::function<void()> work) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      queued_.store(queue_.size(), std::memory_order_release);
      // A polling thread takes a lone item itself; more work than that wakes a sleeper.
      wake = sleeping_ > 0 && !(spinning_.load() && queue_.size() == 1);
    }
    if (wake) available_.notify_one();
  }

 private:
  void run() {
    bool mayPoll = false;
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (!queue_.empty()) {
            work = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_release);
            if (!queue_.empty() && sleeping_ > 0) available_.notify_one();
            break;
          }
          if (stopping_) return;
          bool expected = false;
          if (mayPoll && spinning_.compare_exchange_strong(expected, true)) {
            lock.unlock();
            auto until = Clock::now() + kStayAwake;
            while (queued_.load(std::memory_order_acquire) == 0 && !stopFlag_.load(std::memory_order_relaxed) &&
                   Clock::now() < until) {
              std::this_thread::yield();
            }
            spinning_.store(false);
            lock.lock();
            mayPoll = false;
            continue;
          }
          ++sleeping_;
          available_.wait(lock);
          --sleeping_;
        }
      }
      mayPoll = true;
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::function<void()>> queue_;
  std::atomic<std::size_t> queued_{0};
  std::atomic<bool> spinning_{false};
  std::atomic<bool> stopFlag_{false};
  bool stopping_ = false;
  int sleeping_ = 0;
  std::vector<std::thread> threads_;
};

struct SessionCore {
  std::shared_ptr<SerialQueue> queue;
  std::weak_ptr<URLSessionDelegate> delegate;

  std::mutex mutex;
  bool invalidated = false;
  std::vector<std::weak_ptr<URLSessionTask>> tasks;
  std::size_t pruneAt = 64;

  void track(const std::shared_ptr<URLSessionTask>& task) {
    std::lock_guard lock(mutex);
    if (tasks.size() >= pruneAt) {
      tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [](const auto& weak) {
                    auto strong = weak.lock();
                    return !strong || strong->state() == URLSessionTask::State::completed;
                  }),
                  tasks.end());
      pruneAt = std::max<std::size_t>(64, tasks.size() * 2);
    }
    tasks.push_back(task);
  }
};

// ---------------------------------------------------------------------------------------------
// The extra trusted CA, and the TLS sessions made under it

/// TLS sessions that a new connection to a server may resume, shared by every transfer made under
/// one trust setting. Each transfer has an easy handle of its own, and curl keeps resumable
/// sessions per easy handle unless they are shared: without this every new connection (a server
/// that closes its connections, a burst of requests at once) paid a full TLS handshake, where a
/// libcurl program that reuses its handles resumes. The sessions are kept in memory only, as the
/// connections that all sessions share already are. A session was verified under the trust setting
/// of its first handshake and a resumed one is not verified again, so a change of the setting
/// starts a new cache (`TrustedCA::sessions`): connections made after it never resume a session
/// from before.
class TLSSessionCache {
 public:
  TLSSessionCache() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TLSSessionCache::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TLSSessionCache::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~TLSSessionCache() {
    // Every easy handle that used it has been cleaned up: each transfer holds the cache.
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  TLSSessionCache(const TLSSessionCache&) = delete;
  TLSSessionCache& operator=(const TLSSessionCache&) = delete;

  /// Null when curl could not make one: transfers then keep their sessions to themselves.
  CURLSH* handle() const { return share_; }

 private:
  // Easy handles run on the network thread, but are cleaned up wherever their transfer ends.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* context) {
    static_cast<TLSSessionCache*>(context)->mutexFor(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* context) {
    static_cast<TLSSessionCache*>(context)->mutexFor(data).unlock();
  }
  std::mutex& mutexFor(curl_lock_data data) {
    const auto index = static_cast<std::size_t>(data);
    return mutexes_[index < mutexes_.size() ? index : 0];
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  CURLSH* share_;
};

namespace {

/// The extra CA, with the system's CAs, in one trust store made when the setting changes and
/// shared by every TLS connection from then on. Loading the system's CAs costs milliseconds; doing
/// it per connection (with curl's CA cache off, so as not to change its shared store) serialised
/// TLS set-up on the network thread. curl's own cached store stays untouched: a connection swaps
/// it for this one, so nothing leaks into connections made after the setting is removed.
struct TrustedCA {
  std::mutex mutex;
  bool enabled = false;
  X509_STORE* store = nullptr;  // one reference held here; each connection takes its own
  std::string loadError;
  /// The TLS sessions of connections made under this setting; made on first use.
  std::shared_ptr<TLSSessionCache> sessions;

  void clearLocked() {
    if (store != nullptr) X509_STORE_free(store);
    store = nullptr;
    loadError.clear();
    enabled = false;
    sessions.reset();
  }
  ~TrustedCA() { clearLocked(); }
};

TrustedCA& trustedCA() {
  static TrustedCA instance;
  return instance;
}

/// Gives a new TLS connection the shared store (system CAs and the extra one).
CURLcode useTrustedCAStore(CURL*, void* sslContext, void*) {
  TrustedCA& ca = trustedCA();
  std::lock_guard lock(ca.mutex);
  if (!ca.enabled) return CURLE_OK;
  if (!ca.loadError.empty() || ca.store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), ca.store);
  return CURLE_OK;
}

/// Where curl finds the system's CAs (its build's defaults).
std::pair<std::string, std::string> systemCALocations() {
  std::string file;
  std::string folder;
  if (CURL* probe = curl_easy_init()) {
    char* text = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) file = text;
    text = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) folder = text;
    curl_easy_cleanup(probe);
  }
  return {file, folder};
}

/// Hosts never reached through a proxy: the environment's list plus the loopback names, which no
/// proxy can reach on the caller's behalf.
const char* proxyExceptions() {
  static const std::string list = [] {
    std::string hosts;
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
        hosts = value;
        break;
      }
    }
    if (hosts == "*") return hosts;
    if (!hosts.empty()) hosts += ",";
    return hosts + "localhost,127.0.0.1,::1";
  }();
  return list.c_str();
}

struct SessionLimits {
  std::mutex mutex;
  URLSession::Limits limits;
};

SessionLimits& sessionLimits() {
  static SessionLimits instance;
  return instance;
}

/// What a new transfer is set up with: whether the extra CA is on, and the TLS sessions it may
/// resume, read together so that both belong to the same setting.
struct TrustSetting {
  bool extraCA = false;
  std::shared_ptr<TLSSessionCache> sessions;
};

TrustSetting currentTrustSetting() {
  TrustedCA& ca = trustedCA();
  std::lock_guard lock(ca.mutex);
  if (!ca.sessions) ca.sessions = std::make_shared<TLSSessionCache>();
  return TrustSetting{ca.enabled, ca.sessions};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// One transfer: a task's easy handle and what arrives for it. Owned by the network thread once
// started; its callbacks run there.

struct Transfer {
  static constexpr int kMaximumRedirects = 16;

  std::shared_ptr<URLSessionTask> task;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  // Outlives `easy`, which is cleaned up first (in the destructor's body).
  std::shared_ptr<TLSSessionCache> tlsSessions;

  // The current hop (the request, then each redirect).
  std::string url;
  std::string method;
  // What this hop sends, read from where its bytes lie; none when it sends nothing.
  std::optional<HTTPBodySource::Reader> body;
  int redirects = 0;
  bool bodyDropped = false;          // a redirect turned the request into a bodiless GET
  bool credentialsDropped = false;   // a redirect left the first URL's origin
  std::int64_t expectedToSend = 0;   // the request body's size, for progress

  Data responseBody;
  HTTPHeaderFields responseHeaders;
  std::uint64_t bodyLimit = 0;
  // Why a callback stopped the transfer, read once curl reports the hop ended.
  bool bodyTooLarge = false;
  bool outOfMemory = false;
  bool bodyUnreadable = false;  // the request body's reader failed (its error says why)

  Clock::time_point lastActivity;
  Clock::duration idleLimit;
  Clock::time_point deadline;  // the whole task's, fixed when it starts
  curl_off_t lastUploaded = 0;
  curl_off_t lastDownloaded = 0;
  std::int64_t reportedSent = 0;
  char errorText[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headerList != nullptr) curl_slist_free_all(headerList);
  }

  bool aborted() const { return task->finished_.load(std::memory_order_relaxed); }
  void touch() { lastActivity = Clock::now(); }

  // The callbacks below run inside curl, which is C: nothing may leave them as an exception. Running
  // out of memory stops the transfer (returning a short count) and becomes the task's failure.

  static std::size_t onWrite(char* bytes, std::size_t size, std::size_t count, void* context) noexcept {
    auto* self = static_cast<Transfer*>(context);
    if (self->aborted()) return 0;
    self->touch();
    std::size_t length = size * count;
    // Checked before the bytes are kept, so a body never holds more than the limit.
    if (length > self->bodyLimit - std::min<std::uint64_t>(self->bodyLimit, self->responseBody.size())) {
      self->bodyTooLarge = true;
      return 0;
    }
    try {
      self->responseBody.insert(self->responseBody.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      self->outOfMemory = true;
      return 0;
    }
    return length;
  }

  static std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* context) noexcept {
    auto* self = static_cast<Transfer*>(context);
    if (self->aborted()) return 0;
    self->touch();
    try {
      return self->takeHeaderLine(std::string_view(bytes, size * count));
    } catch (const std::bad_alloc&) {
      self->outOfMemory = true;
      return 0;
    }
  }

  std::size_t takeHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      // A new reply (an interim 1xx or the next hop of a redirect): only the last one counts.
      responseHeaders.clear();
      responseBody.clear();
      return line.size();
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return line.size();
    std::string name(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (method != "HEAD" && equalsIgnoringCase(name, "Content-Length") && declaresMoreThan(value, bodyLimit)) {
      // Refused before a byte of the body is read.
      bodyTooLarge = true;
      return 0;
    }
    auto existing = std::find_if(responseHeaders.begin(), responseHeaders.end(),
                                 [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
    if (existing == responseHeaders.end()) {
      responseHeaders.emplace_back(std::move(name), std::move(value));
    } else {
      existing->second += ", " + value;
    }
    return line.size();
  }

  /// Whether a Content-Length value announces more than `limit` bytes (digits only; anything else
  /// is curl's to refuse).
  static bool declaresMoreThan(std::string_view value, std::uint64_t limit) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::uint64_t declared = 0;
    for (char digit : value) {
      if (declared > (UINT64_MAX - 9) / 10) return true;
      declared = declared * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return declared > limit;
  }

  static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* context) noexcept {
    auto* self = static_cast<Transfer*>(context);
    if (self->aborted() || !self->body) return CURL_READFUNC_ABORT;
    try {
      // Straight into curl's buffer: a file part is never held beyond it.
      const std::size_t n = self->body->read(buffer, size * count);
      if (self->body->error()) {
        self->bodyUnreadable = true;
        return CURL_READFUNC_ABORT;
      }
      return n;
    } catch (const std::bad_alloc&) {
      self->outOfMemory = true;
      return CURL_READFUNC_ABORT;
    }
  }

  static int onSeek(void* context, curl_off_t offset, int origin) noexcept {
    auto* self = static_cast<Transfer*>(context);
    if (origin != SEEK_SET || offset < 0 || !self->body || !self->body->seek(static_cast<std::uint64_t>(offset))) {
      return CURL_SEEKFUNC_CANTSEEK;
    }
    return CURL_SEEKFUNC_OK;
  }

  static int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) noexcept {
    auto* self = static_cast<Transfer*>(context);
    if (self->aborted()) return 1;
    if (uploaded != self->lastUploaded || downloaded != self->lastDownloaded) {
      self->touch();
      self->lastUploaded = uploaded;
      self->lastDownloaded = downloaded;
    }
    try {
      self->reportUpload(uploaded);
    } catch (const std::bad_alloc&) {
      self->outOfMemory = true;
      return 1;
    }
    return 0;
  }

  void reportUpload(curl_off_t uploaded) {
    if (!body || expectedToSend == 0) return;
    auto sent = std::min<std::int64_t>(uploaded, expectedToSend);
    if (sent <= reportedSent) return;
    task->reportBodySent(sent - reportedSent, sent, expectedToSend);
    reportedSent = sent;
  }

  /// Checks the request and sets the easy handle up for it; an error when it cannot be sent.
  std::optional<URLError> configure() {
    const URLRequest& request = task->originalRequest();
    easy = curl_easy_init();
    if (easy == nullptr) return makeURLError(URLError::unknown, "cannot create a transfer", request.url);

    method = request.httpMethod.empty() ? "GET" : request.httpMethod;
    if (!isToken(method)) return makeURLError(URLError::unknown, "invalid HTTP method", request.url);
    for (const auto& [name, value] : request.headers) {
      if (!isToken(name) || !isFieldValue(value)) {
        // The value may be a secret: only the name goes into the message.
        return makeURLError(URLError::unknown, "invalid HTTP header field " + (isToken(name) ? name : "name"),
                            request.url);
      }
    }
    if (method != "HEAD" && (task->bodySource_ || request.httpBody || method == "POST")) {
      if (task->bodySource_) {
        body.emplace(*task->bodySource_);
      } else if (request.httpBody) {
        // The task's own bytes, shared with it rather than copied (the task outlives the transfer).
        body.emplace(HTTPBodySource().appendBytes(std::shared_ptr<const Data>(task, &*request.httpBody)));
      } else {
        body.emplace(HTTPBodySource());
      }
      expectedToSend = static_cast<std::int64_t>(body->length());
    }
    url = request.url;

    double seconds = request.timeoutInterval;
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 60.0;
    idleLimit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const URLSession::Limits limits = URLSession::limits();
    bodyLimit = request.maximumBodyLength.value_or(limits.replyBodyLength);
    deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(std::min(limits.totalTimeoutInterval, 1e9)));

    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxyExceptions());
    // Also what a redirect may lead to: each hop is a URL set here, so file:, ftp: and the rest
    // fail with URLError::unsupportedURL.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the network loop (see followRedirect), not by curl, which would
    // keep a custom method where the method must become GET and drop bodies it must keep.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const TrustSetting trust = currentTrustSetting();
    tlsSessions = trust.sessions;
    if (tlsSessions->handle() != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, tlsSessions->handle());
    if (trust.extraCA) {
      // The connection gets the shared store (system CAs included), so curl is given no CA file
      // or folder to load: with its default folder set (as Debian builds it) curl caches no store
      // and would read the whole system bundle into every connection. curl fills the store after
      // this callback has put it in place, and would keep it in its CA cache for connections made
      // after the setting changes: so that cache is not used for them (it has nothing to save).
      curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &useTrustedCAStore);
    }
    // Idle time is watched by the network loop; curl's own connect limit stays out of its way.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(seconds * 1000.0 + 1000.0, 24.0 * 3600 * 1000)));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    applyHop();
    return std::nullopt;
  }

  /// The caller's header fields for the current hop, in order, plus the entries that stop curl
  /// from adding fields of its own the caller did not ask for.
  curl_slist* headerListForHop() const {
    curl_slist* list = nullptr;
    bool hasAccept = false, hasExpect = false, hasContentType = false;
    for (const auto& [name, value] : task->originalRequest().headers) {
      if (credentialsDropped && (equalsIgnoringCase(name, "Authorization") || equalsIgnoringCase(name, "Cookie"))) {
        continue;
      }
      if (bodyDropped && isBodyField(name)) continue;
      hasAccept = hasAccept || equalsIgnoringCase(name, "Accept");
      hasExpect = hasExpect || equalsIgnoringCase(name, "Expect");
      hasContentType = hasContentType || equalsIgnoringCase(name, "Content-Type");
      // "Name;" is curl's way to send a field with an empty value ("Name:" would remove it).
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    if (!hasAccept) list = curl_slist_append(list, "Accept:");
    if (!hasExpect) list = curl_slist_append(list, "Expect:");
    if (body && !hasContentType) list = curl_slist_append(list, "Content-Type:");
    return list;
  }

  static bool isBodyField(std::string_view name) {
    for (std::string_view field : {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
      if (equalsIgnoringCase(name, field)) return true;
    }
    return false;
  }

  /// URL, method, body and header fields of the current hop.
  void applyHop() {
    curl_slist* list = headerListForHop();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    if (headerList != nullptr) curl_slist_free_all(headerList);
    headerList = list;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (body) body->seek(0);
    const char* custom = nullptr;
    if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (body) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->length()));
      if (method != "POST") custom = method.c_str();
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      if (method != "GET") custom = method.c_str();
    }
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom);
  }

  static std::string schemeOf(const std::string& address) {
    auto colon = address.find(':');
    std::string scheme = address.substr(0, colon == std::string::npos ? 0 : colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), lower);
    return scheme;
  }

  static std::optional<std::string> originOf(const std::string& address) {
    CURLU* parsed = curl_url();
    std::optional<std::string> origin;
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      std::string text = std::string(scheme) + "://" + host + ":" + port;
      std::transform(text.begin(), text.end(), text.begin(), lower);
      origin = std::move(text);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
  }

  enum class Outcome { finished, redirected };

  /// After a reply that redirects: sets the next hop up the way browsers do and the phone
  /// platform does. 303 turns every method but HEAD into a bodiless GET, 301 and 302 turn POST
  /// into one; 307 and 308 keep method and body. Once a hop leaves the first URL's origin
  /// (scheme, host, port), Authorization and Cookie fields stay behind for the rest of the way.
  bool followRedirect(long status) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
    char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) return false;
    std::string next = location;
    if (++redirects > kMaximumRedirects) {
      fail(URLError::httpTooManyRedirects, "Too many HTTP redirects (more than 16)");
      return true;
    }
    if (schemeOf(url) == "https" && schemeOf(next) != "https") {
      // A secure request never continues in the clear: what the phone platform's default
      // transport security answers. The reply would otherwise be read as the secure server's.
      fail(URLError::appTransportSecurityRequiresSecureConnection,
           "A redirect from https to an insecure URL was refused");
      return true;
    }
    if ((status == 303 && method != "GET" && method != "HEAD") ||
        ((status == 301 || status == 302) && method == "POST")) {
      method = "GET";
      if (body) bodyDropped = true;
      body.reset();
    }
    if (!credentialsDropped) {
      auto first = originOf(task->originalRequest().url);
      credentialsDropped = !first || first != originOf(next);
    }
    url = std::move(next);
    responseHeaders.clear();
    responseBody.clear();
    applyHop();
    return true;
  }

  /// Called on the network thread once curl is done with a hop. `redirected` when the transfer
  /// goes on to the next hop, to be started again.
  Outcome complete(CURLcode result) {
    if (aborted()) return Outcome::finished;
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    std::string finalURL = effective != nullptr ? effective : url;
    if (bodyUnreadable && body && body->error()) {
      // The request's body could not be read as it said (a file gone or changed): nothing of the
      // reply counts, and the reader says why.
      URLError error = *body->error();
      error.failingURL = std::move(finalURL);
      task->finish(std::nullopt, std::nullopt, Error(std::move(error)));
      return Outcome::finished;
    }
    if (bodyTooLarge || outOfMemory) {
      // Either way the reply does not fit: what the phone platform reports for a body past its
      // limit. The partial body goes at once rather than with the task.
      Data().swap(responseBody);
      std::string why = bodyTooLarge ? "The reply body is larger than the limit of " + std::to_string(bodyLimit) + " bytes"
                                     : "Not enough memory for the reply";
      task->finish(std::nullopt, std::nullopt,
                   Error(makeURLError(URLError::dataLengthExceedsMaximum, std::move(why), std::move(finalURL))));
      return Outcome::finished;
    }
    if (result != CURLE_OK) {
      CurlFailure failure;
      failure.curlCode = result;
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &failure.sslVerifyResult);
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &failure.osErrno);
      failure.message = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
      failure.url = finalURL;
      task->finish(std::nullopt, std::nullopt, Error(urlErrorFromCurl(failure)));
      return Outcome::finished;
    }
    curl_off_t uploaded = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK) reportUpload(uploaded);
    HTTPURLResponse response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.statusCode);
    if (followRedirect(response.statusCode)) return aborted() ? Outcome::finished : Outcome::redirected;
    response.url = std::move(finalURL);
    response.headers = std::move(responseHeaders);
    task->finish(std::move(responseBody), std::move(response), std::nullopt);
    return Outcome::finished;
  }

  void fail(long code, const std::string& message) {
    task->finish(std::nullopt, std::nullopt, Error(makeURLError(code, message, url)));
  }
};

// ---------------------------------------------------------------------------------------------
// The network thread: one multi handle for every session, so connections are shared and reused.

class NetworkLoop {
 public:
  NetworkLoop() : multi_(curl_multi_init()) {
    // Through std::function: a thread type named after this class would be exported (Export.h).
    thread_ = std::thread(std::function<void()>([this] { run(); }));
  }

  ~NetworkLoop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // Seen by the busy polling too, which may swallow the wakeup below; without it the thread
      // would then sleep out a full idle poll before it noticed the stop.
      hasCommands_.store(true, std::memory_order_release);
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
  }

  void start(std::shared_ptr<Transfer> transfer) { enqueue({Command::start, std::move(transfer)}); }
  void cancel(std::shared_ptr<Transfer> transfer) { enqueue({Command::cancel, std::move(transfer)}); }

 private:
  struct Command {
    enum Kind { start, cancel } kind;
    std::shared_ptr<Transfer> transfer;
  };

  void enqueue(Command command) {
    bool wake;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      wake = commands_.empty();
      commands_.push_back(std::move(command));
      hasCommands_.store(true, std::memory_order_release);
    }
    // A wakeup is already on its way when the queue was not empty.
    if (wake) curl_multi_wakeup(multi_);
  }

  void run() {
    std::vector<Command> batch;
    Clock::time_point lastEvent = Clock::now();
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        batch.swap(commands_);
        hasCommands_.store(false, std::memory_order_relaxed);
      }
      if (!batch.empty()) lastEvent = Clock::now();
      for (auto& command : batch) apply(command);
      batch.clear();

      int running = 0;
      curl_multi_perform(multi_, &running);
      if (collectFinished()) lastEvent = Clock::now();
      auto deadline = expireIdle(Clock::now());

      long curlTimeout = -1;
      curl_multi_timeout(multi_, &curlTimeout);
      long wait = active_.empty() ? 10000 : 1000;  // nothing to watch: sleep until woken
      if (curlTimeout >= 0) wait = std::min(wait, curlTimeout);
      if (deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        wait = std::min<long>(wait, std::max<long>(left, 0));
      }
      if (wait > 0 && !stayAwake(lastEvent + kStayAwake)) {
        int ready = 0;
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait), &ready);
        if (ready > 0) lastEvent = Clock::now();
      }
    }
    // Shutting down with the process: what is still running ends without a completion.
    for (auto& [easy, transfer] : active_) curl_multi_remove_handle(multi_, easy);
    active_.clear();
    std::lock_guard lock(mutex_);
    commands_.clear();
  }

  /// Polls the transfers' sockets and the command queue without sleeping until `until`; true as
  /// soon as there is something to do.
  bool stayAwake(Clock::time_point until) {
    if (Clock::now() >= until) return false;
    for (;;) {
      int ready = 0;
      if (curl_multi_poll(multi_, nullptr, 0, 0, &ready) != CURLM_OK) return false;
      // Checked after the poll: the poll may have swallowed the wakeup of a command queued
      // meanwhile, and the sleep that follows a false here would then miss it.
      if (hasCommands_.load(std::memory_order_acquire) || ready > 0) return true;
      if (Clock::now() >= until) return false;
      std::this_thread::yield();
    }
  }

  void apply(Command& command) {
    if (command.kind == Command::start) {
      if (command.transfer->aborted() || active_.count(command.transfer->easy) != 0) return;
      add(std::move(command.transfer));
    } else {
      remove(command.transfer->easy);
    }
  }

  void add(std::shared_ptr<Transfer> transfer) {
    transfer->touch();
    if (curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
      transfer->fail(URLError::unknown, "cannot start the transfer");
      return;
    }
    CURL* easy = transfer->easy;
    active_.emplace(easy, std::move(transfer));
  }

  std::shared_ptr<Transfer> remove(CURL* easy) {
    auto found = active_.find(easy);
    if (found == active_.end()) return nullptr;
    std::shared_ptr<Transfer> transfer = std::move(found->second);
    active_.erase(found);
    curl_multi_remove_handle(multi_, easy);
    return transfer;
  }

  /// Hands finished transfers their outcome; true when there was one.
  bool collectFinished() {
    bool any = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURLcode result = message->data.result;
      if (auto transfer = remove(message->easy_handle)) {
        if (transfer->complete(result) == Transfer::Outcome::redirected) add(std::move(transfer));
      }
      any = true;
    }
    return any;
  }

  /// Fails transfers on which no byte has moved for their idle limit, and those past their total
  /// deadline; the next time one of them is due, if any.
  std::optional<Clock::time_point> expireIdle(Clock::time_point now) {
    std::optional<Clock::time_point> next;
    std::vector<CURL*> expired;
    for (auto& [easy, transfer] : active_) {
      auto due = std::min(transfer->lastActivity + transfer->idleLimit, transfer->deadline);
      if (due <= now) {
        expired.push_back(easy);
      } else if (!next || due < *next) {
        next = due;
      }
    }
    for (CURL* easy : expired) {
      if (auto transfer = remove(easy)) transfer->fail(URLError::timedOut, "The request timed out.");
    }
    return next;
  }

  CURLM* multi_;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<Command> commands_;
  std::atomic<bool> hasCommands_{false};
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // network thread only
};

namespace {

/// Everything the sessions share, created on first use and torn down at exit in member order
/// reversed: the network thread stops before the callback threads it hands work to.
struct Runtime {
  struct CurlGlobal {
    // Not cleaned up at exit: easy handles may outlive this in objects destroyed later.
    CurlGlobal() {
      curl_global_init(CURL_GLOBAL_DEFAULT);
      trustedCA();  // constructed first, so it outlives the network thread that reads it
    }
  } curl;
  CallbackPool callbacks{static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u))};
  NetworkLoop loop;
};

Runtime& runtime() {
  static Runtime instance;
  return instance;
}

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Tasks

namespace {
std::atomic<std::uint64_t> nextTaskIdentifier{1};
}

struct URLSessionTask::Token {};
struct URLSession::Token {};

URLSessionTask::URLSessionTask(const Token&, std::shared_ptr<detail::SessionCore> session, URLRequest request,
                               DataTaskCompletion completion, std::optional<HTTPBodySource> bodySource)
    : identifier_(nextTaskIdentifier.fetch_add(1)),
      request_(std::move(request)),
      bodySource_(std::move(bodySource)),
      session_(std::move(session)),
      completion_(std::move(completion)) {}

URLSessionTask::~URLSessionTask() = default;

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void URLSessionTask::resume() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::suspended) return;
    state_ = State::running;
  }
  {
    std::lock_guard lock(session_->mutex);
    if (session_->invalidated) {
      finish(std::nullopt, std::nullopt, Error(makeURLError(URLError::cancelled, "cancelled", request_.url)));
      return;
    }
  }
  auto& loop = detail::runtime().loop;
  auto transfer = std::make_shared<detail::Transfer>();
  transfer->task = shared_from_this();
  if (auto error = transfer->configure()) {
    finish(std::nullopt, std::nullopt, Error(std::move(*error)));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;  // cancelled meanwhile
    transfer_ = transfer;
  }
  loop.start(std::move(transfer));
}

void URLSessionTask::cancel() {
  std::shared_ptr<detail::Transfer> transfer;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::completed || state_ == State::canceling) return;
    state_ = State::canceling;
    transfer = transfer_.lock();
  }
  finish(std::nullopt, std::nullopt, Error(makeURLError(URLError::cancelled, "cancelled", request_.url)));
  if (transfer) detail::runtime().loop.cancel(std::move(transfer));
}

bool URLSessionTask::finish(std::optional<Data> data, std::optional<HTTPURLResponse> response,
                            std::optional<Error> error) {
  bool expected = false;
  if (!finished_.compare_exchange_strong(expected, true)) return false;
  DataTaskCompletion completion;
  {
    std::lock_guard lock(mutex_);
    state_ = State::completed;
    completion = std::move(completion_);
    transfer_.reset();
  }
  session_->queue->post([self = shared_from_this(), completion = std::move(completion), data = std::move(data),
                         response = std::move(response), error = std::move(error)]() mutable {
    self->completionDelivered_.store(true);
    if (completion) completion(std::move(data), std::move(response), std::move(error));
  });
  return true;
}

void URLSessionTask::reportBodySent(std::int64_t bytesSent, std::int64_t totalBytesSent, std::int64_t totalExpected) {
  if (session_->delegate.expired()) return;
  session_->queue->post([self = shared_from_this(), bytesSent, totalBytesSent, totalExpected] {
    // Progress that was on its way when the task ended is not reported after the completion.
    if (self->completionDelivered_.load()) return;
    if (auto delegate = self->session_->delegate.lock()) {
      delegate->didSendBodyData(*self, bytesSent, totalBytesSent, totalExpected);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Sessions

URLSession::URLSession(const Token&, Configuration configuration, std::weak_ptr<URLSessionDelegate> delegate)
    : core_(std::make_shared<detail::SessionCore>()) {
  auto executor = std::move(configuration.delegateExecutor);
  if (!executor) {
    executor = [&pool = detail::runtime().callbacks](std::function<void()> work) { pool.post(std::move(work)); };
  }
  core_->queue = std::make_shared<detail::SerialQueue>(std::move(executor));
  core_->delegate = std::move(delegate);
}

URLSession::~URLSession() = default;

std::shared_ptr<URLSession> URLSession::make(Configuration configuration, std::weak_ptr<URLSessionDelegate> delegate) {
  return std::make_shared<URLSession>(Token{}, std::move(configuration), std::move(delegate));
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(URLRequest request, DataTaskCompletion completion) {
  auto task = std::make_shared<URLSessionTask>(URLSessionTask::Token{}, core_, std::move(request), std::move(completion));
  core_->track(task);
  return task;
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, Data body, DataTaskCompletion completion) {
  request.httpBody = std::move(body);
  return dataTask(std::move(request), std::move(completion));
}

std::shared_ptr<URLSessionTask> URLSession::uploadTask(URLRequest request, HTTPBodySource body,
                                                       DataTaskCompletion completion) {
  request.httpBody.reset();
  auto task = std::make_shared<URLSessionTask>(URLSessionTask::Token{}, core_, std::move(request), std::move(completion),
                                               std::move(body));
  core_->track(task);
  return task;
}

void URLSession::invalidateAndCancel() {
  std::vector<std::weak_ptr<URLSessionTask>> tasks;
  {
    std::lock_guard lock(core_->mutex);
    core_->invalidated = true;
    tasks.swap(core_->tasks);
  }
  for (auto& weak : tasks) {
    if (auto task = weak.lock()) task->cancel();
  }
}

void URLSession::setLimits(Limits limits) {
  const Limits defaults;
  if (limits.replyBodyLength == 0) limits.replyBodyLength = defaults.replyBodyLength;
  if (limits.fileDownloadBodyLength == 0) limits.fileDownloadBodyLength = defaults.fileDownloadBodyLength;
  if (!(limits.totalTimeoutInterval > 0) || !std::isfinite(limits.totalTimeoutInterval)) {
    limits.totalTimeoutInterval = defaults.totalTimeoutInterval;
  }
  auto& shared = detail::sessionLimits();
  std::lock_guard lock(shared.mutex);
  shared.limits = limits;
}

URLSession::Limits URLSession::limits() {
  auto& shared = detail::sessionLimits();
  std::lock_guard lock(shared.mutex);
  return shared.limits;
}

std::optional<Error> URLSession::setAdditionalTrustedCAFile(std::optional<std::filesystem::path> file) {
  auto problem = detail::reportUnusableSetting(file ? detail::checkTrustedCAFile(*file) : std::nullopt);
  detail::runtime();  // curl is set up (and the CA state made before the network thread)
  X509_STORE* store = nullptr;
  std::string error;
  if (file) {
    std::vector<X509*> loaded;
    FILE* stream = std::fopen(file->c_str(), "r");
    if (stream == nullptr) {
      error = "cannot open " + file->string();
    } else {
      while (X509* certificate = PEM_read_X509(stream, nullptr, nullptr, nullptr)) loaded.push_back(certificate);
      std::fclose(stream);
      if (loaded.empty()) error = "no certificate in " + file->string();
    }
    if (error.empty()) {
      store = X509_STORE_new();
      if (store == nullptr) {
        error = "cannot make a trust store";
      } else {
        // What curl itself trusts (its CA file and folder), then the extra CAs; the flags curl
        // sets on the stores it makes.
        static const auto system = detail::systemCALocations();
        if (!system.first.empty()) X509_STORE_load_file(store, system.first.c_str());
        if (!system.second.empty()) X509_STORE_load_path(store, system.second.c_str());
        for (X509* certificate : loaded) X509_STORE_add_cert(store, certificate);
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
      }
    }
    for (X509* certificate : loaded) X509_free(certificate);
    ERR_clear_error();  // the read that ends the loop leaves "no start line"; "already in the store"
  }
  auto& ca = detail::trustedCA();
  std::lock_guard lock(ca.mutex);
  ca.clearLocked();
  ca.enabled = file.has_value();
  ca.store = store;
  ca.loadError = std::move(error);
  return problem;
}

}  // namespace omcore
