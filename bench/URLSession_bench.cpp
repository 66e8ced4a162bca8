// Round trips through URLSession against the same work written directly with libcurl, against the
// same loopback servers in the same run; the lines after the table give the ratios.
//
// 1. One small GET over a kept connection: URLSession against one reused easy handle.
// 2. A new connection per request (every reply closes its connection), over HTTP and HTTPS, with
//    1, 50 and 200 requests at once. URLSession makes a session per request, as the library's
//    transport does; the bare loop keeps one multi handle and one easy handle per request slot,
//    as a libcurl program would. HTTPS trusts the servers' test CA: URLSession through its extra
//    trusted CA setting, the bare loop through CURLOPT_CAINFO. The bare loop resumes TLS sessions
//    per easy handle, as libcurl does by default; URLSession shares them between its transfers.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/URLSession.h"
#include "bench/LoopbackRequests.h"
#include "bench/RecordingReporter.h"
#include "testing/FakePlatformServer.h"

namespace {

using omcore::testing::FakePlatformServer;
using omcore::testing::Reply;

FakePlatformServer& server() {
  static FakePlatformServer instance({.recordRequests = false});
  return instance;
}

FakePlatformServer& secureServer() {
  static FakePlatformServer instance({.scheme = FakePlatformServer::Scheme::https, .recordRequests = false});
  return instance;
}

/// The server of a benchmark's first argument: 0 HTTP, 1 HTTPS.
FakePlatformServer& serverFor(const benchmark::State& state) { return state.range(0) == 0 ? server() : secureServer(); }

void BM_DirectCurlEasyGet(benchmark::State& state) {
  const std::string url = server().url("/ping");
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // as the session sets it: no signal handling per call
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &omcore::bench::appendToString);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &omcore::bench::appendToString);
  std::string head;
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &head);
  for (auto _ : state) {
    body.clear();
    head.clear();
    CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status != 200 || body != "pong") {
      state.SkipWithError("direct GET failed");
      break;
    }
  }
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
}

void BM_URLSessionGet(benchmark::State& state) {
  const omcore::URLRequest request(server().url("/ping"));
  auto session = omcore::URLSession::make();
  for (auto _ : state) {
    std::atomic<bool> done{false};
    bool ok = false;
    session
        ->dataTask(request,
                   [&](std::optional<omcore::Data> data, std::optional<omcore::HTTPURLResponse> response,
                       std::optional<omcore::Error> error) {
                     ok = !error && response && response->statusCode == 200 && data &&
                          omcore::stringFromData(*data) == "pong";
                     done.store(true);
                     done.notify_one();
                   })
        ->resume();
    done.wait(false);
    if (!ok) {
      state.SkipWithError("URLSession GET failed");
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A new connection per request: arguments (scheme: 0 HTTP, 1 HTTPS; requests at once)

void BM_BareCurlNewConnection(benchmark::State& state) {
  FakePlatformServer& target = serverFor(state);
  const std::string url = target.url("/close");
  const bool secure = state.range(0) == 1;
  const std::string ca = secure ? target.caCertificatePath().string() : std::string();
  const auto concurrent = static_cast<std::size_t>(state.range(1));

  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  std::vector<CURL*> handles(concurrent);
  std::vector<std::string> bodies(concurrent);
  for (std::size_t i = 0; i < concurrent; ++i) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &omcore::bench::appendToString);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
    if (secure) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    handles[i] = easy;
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < concurrent; ++i) {
      bodies[i].clear();
      curl_multi_add_handle(multi, handles[i]);
    }
    int failed = omcore::bench::runMultiToEnd(multi);
    for (std::size_t i = 0; i < concurrent; ++i) {
      curl_multi_remove_handle(multi, handles[i]);
      if (bodies[i] != "pong") ++failed;
    }
    if (failed > 0) {
      state.SkipWithError("bare libcurl requests failed");
      break;
    }
  }
  for (CURL* easy : handles) curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  curl_multi_cleanup(multi);
}

void BM_URLSessionNewConnection(benchmark::State& state) {
  FakePlatformServer& target = serverFor(state);
  const bool secure = state.range(0) == 1;
  const int concurrent = static_cast<int>(state.range(1));
  if (secure) omcore::URLSession::setAdditionalTrustedCAFile(target.caCertificatePath());
  const omcore::URLRequest request(target.url("/close"));
  for (auto _ : state) {
    // A session per request, as each of the library's transports has its own.
    int failed = omcore::bench::fetchPongs(request, concurrent, [] { return omcore::URLSession::make(); });
    if (failed > 0) {
      state.SkipWithError("URLSession requests failed");
      break;
    }
  }
  if (secure) omcore::URLSession::setAdditionalTrustedCAFile(std::nullopt);
}

void newConnectionCases(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"https", "atOnce"});
  for (int secure : {0, 1}) {
    for (int concurrent : {1, 50, 200}) benchmark->Args({secure, concurrent});
  }
}

// Round trips on a shared machine are noisy: the ratios use the median of five runs of each, the
// runs of all benchmarks interleaved (see main).
BENCHMARK(BM_DirectCurlEasyGet)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_URLSessionGet)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareCurlNewConnection)
    ->Apply(newConnectionCases)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_URLSessionNewConnection)
    ->Apply(newConnectionCases)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  const Reply pong = Reply::text(200, "pong", {{"Content-Type", "text/plain"}});
  Reply closing = pong;
  closing.closeConnection = true;  // a new connection (and for HTTPS a new TLS set-up) per request
  for (FakePlatformServer* each : {&server(), &secureServer()}) {
    each->on("GET", "/ping", pong);
    each->on("GET", "/close", closing);
  }
  std::vector<char*> arguments = omcore::bench::interleavedByDefault(argc, argv);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  omcore::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Each figure is the ratio of the medians and, beside it, what the library adds to one request in
  // microseconds: a ratio alone swings with the machine's load when the bare request is short.
  auto direct = reporter.seconds.find("BM_DirectCurlEasyGet");
  auto session = reporter.seconds.find("BM_URLSessionGet");
  if (direct != reporter.seconds.end() && session != reporter.seconds.end() && direct->second > 0) {
    std::printf("URLSession GET round trip / direct libcurl loop: %.2fx, %+.1f µs per request (target <= 1.50x)\n",
                session->second / direct->second, (session->second - direct->second) * 1e6);
  }
  for (const int secure : {0, 1}) {
    for (const int concurrent : {1, 50, 200}) {
      const std::string arguments = "https:" + std::to_string(secure) + "/atOnce:" + std::to_string(concurrent);
      auto bare = reporter.secondsWithArguments.find("BM_BareCurlNewConnection/" + arguments);
      auto library = reporter.secondsWithArguments.find("BM_URLSessionNewConnection/" + arguments);
      if (bare == reporter.secondsWithArguments.end() || library == reporter.secondsWithArguments.end() ||
          bare->second <= 0) {
        continue;
      }
      std::printf("New connection per request, %s, %d at once, URLSession / bare libcurl: %.2fx, %+.1f µs per request%s\n",
                  secure == 1 ? "HTTPS" : "HTTP", concurrent, library->second / bare->second,
                  (library->second - bare->second) * 1e6 / concurrent,
                  concurrent == 1 ? " (target <= 1.20x or <= +50 µs)" : "");
    }
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return omcore::bench::failureStatus(reporter);
}
