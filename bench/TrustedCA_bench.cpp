// 200 concurrent HTTPS requests through URLSession with an extra trusted CA set, against a bare
// libcurl multi loop given the same CA, both against the same loopback server in the same run.
// Every reply closes its connection, so each request pays a full TLS set-up in both loops: that
// is where trusting an extra CA once cost a fresh load of the system's CAs per connection. The
// line after the table gives the ratio of the two.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/LoopbackRequests.h"
#include "bench/RecordingReporter.h"
#include "omcore/platform/URLSession.h"
#include "testing/FakePlatformServer.h"

namespace {

using omcore::testing::FakePlatformServer;
using omcore::testing::Reply;

constexpr int kConcurrentRequests = 200;

FakePlatformServer& secureServer() {
  static FakePlatformServer instance({.scheme = FakePlatformServer::Scheme::https, .recordRequests = false});
  return instance;
}

void BM_BareCurlMultiHttps(benchmark::State& state) {
  const std::string url = secureServer().url("/ping");
  const std::string ca = secureServer().caCertificatePath().string();
  CURLM* multi = curl_multi_init();
  for (auto _ : state) {
    std::vector<CURL*> handles;
    std::vector<std::string> bodies(kConcurrentRequests);
    for (int i = 0; i < kConcurrentRequests; ++i) {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &omcore::bench::appendToString);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[static_cast<std::size_t>(i)]);
      curl_multi_add_handle(multi, easy);
      handles.push_back(easy);
    }
    int failed = omcore::bench::runMultiToEnd(multi);
    for (CURL* easy : handles) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    for (const auto& body : bodies) failed += body == "pong" ? 0 : 1;
    if (failed > 0) {
      state.SkipWithError("bare libcurl HTTPS requests failed");
      break;
    }
  }
  curl_multi_cleanup(multi);
}

void BM_URLSessionHttpsWithExtraCA(benchmark::State& state) {
  omcore::URLSession::setAdditionalTrustedCAFile(secureServer().caCertificatePath());
  const omcore::URLRequest request(secureServer().url("/ping"));
  auto session = omcore::URLSession::make();
  for (auto _ : state) {
    int failed = omcore::bench::fetchPongs(request, kConcurrentRequests, [&] { return session; });
    if (failed > 0) {
      state.SkipWithError("URLSession HTTPS requests failed");
      break;
    }
  }
  omcore::URLSession::setAdditionalTrustedCAFile(std::nullopt);
}

BENCHMARK(BM_BareCurlMultiHttps)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_URLSessionHttpsWithExtraCA)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Reply pong = Reply::text(200, "pong", {{"Content-Type", "text/plain"}});
  pong.closeConnection = true;  // a new TLS connection for every request, in both loops
  secureServer().on("GET", "/ping", pong);
  return omcore::bench::runRatioBenchmarks(
      argc, argv,
      {omcore::bench::Ratio{"BM_URLSessionHttpsWithExtraCA", "BM_BareCurlMultiHttps",
                            std::to_string(kConcurrentRequests) +
                                " concurrent HTTPS requests with an extra CA, URLSession / bare libcurl multi loop",
                            "target <= 1.50x"}});
}
