// One small GET round trip through URLSession, against the same loop written directly with one
// reused libcurl easy handle, both against the same loopback server in the same run. The line
// after the table gives the ratio of the two.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "omcore/platform/URLSession.h"
#include "bench/RecordingReporter.h"
#include "testing/FakePlatformServer.h"

namespace {

using omcore::testing::FakePlatformServer;
using omcore::testing::Reply;

FakePlatformServer& server() {
  static FakePlatformServer instance({.recordRequests = false});
  return instance;
}

std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* context) {
  static_cast<std::string*>(context)->append(bytes, size * count);
  return size * count;
}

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
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collect);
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

// Round trips on a shared machine are noisy: the ratio uses the median of five runs of each.
BENCHMARK(BM_DirectCurlEasyGet)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_URLSessionGet)->UseRealTime()->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  server().on("GET", "/ping", Reply::text(200, "pong", {{"Content-Type", "text/plain"}}));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  omcore::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto direct = reporter.seconds.find("BM_DirectCurlEasyGet");
  auto session = reporter.seconds.find("BM_URLSessionGet");
  if (direct != reporter.seconds.end() && session != reporter.seconds.end() && direct->second > 0) {
    double ratio = session->second / direct->second;
    std::printf("URLSession GET round trip / direct libcurl loop: %.2fx (target <= 1.50x)\n", ratio);
    std::fflush(stdout);
  }
  benchmark::Shutdown();
  return 0;
}
