#pragma once
// The two request loops the transport benchmarks compare, shared so that each benchmark differs
// only in what it measures: a bare libcurl multi loop as a libcurl program would write it, and the
// same requests fanned out through URLSession. Both count the requests that did not answer "pong".

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "omcore/platform/URLSession.h"

namespace omcore::bench {

/// libcurl write callback: appends the bytes to the std::string given as its context.
inline std::size_t appendToString(char* bytes, std::size_t size, std::size_t count, void* context) {
  static_cast<std::string*>(context)->append(bytes, size * count);
  return size * count;
}

/// Drives every transfer added to `multi` to its end; answers how many ended with a libcurl error.
/// The handles stay added: the caller removes them.
inline int runMultiToEnd(CURLM* multi) {
  int running = 0;
  do {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  } while (running > 0);
  int failed = 0;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK) ++failed;
  }
  return failed;
}

/// Starts `count` GETs of `request` at once, each on the session `sessionFor()` gives, and waits
/// for all of them; answers how many did not end in a 200 "pong".
template <typename SessionFor>
int fetchPongs(const URLRequest& request, int count, SessionFor sessionFor) {
  std::atomic<int> left{count};
  std::atomic<int> failed{0};
  for (int i = 0; i < count; ++i) {
    sessionFor()
        ->dataTask(request,
                   [&](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                     bool ok = !error && response && response->statusCode == 200 && data &&
                               stringFromData(*data) == "pong";
                     if (!ok) failed.fetch_add(1);
                     if (left.fetch_sub(1) == 1) left.notify_one();
                   })
        ->resume();
  }
  for (int now = left.load(); now != 0; now = left.load()) left.wait(now);
  return failed.load();
}

}  // namespace omcore::bench
