#pragma once

// A session that passes tasks through and remembers the status of the reply (internal: not
// installed), so a plain download of a ready platform request can refuse an error page after the
// transport has applied its own status mapping. The image download and the report's file
// downloads share it.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/URLSessionProtocol.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

class StatusRecordingSession final : public URLSessionProtocol {
 public:
  explicit StatusRecordingSession(std::shared_ptr<URLSessionProtocol> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request, DataTaskCompletion completion) override {
    return inner_->dataTask(std::move(request),
                            [state = state_, completion = std::move(completion)](
                                std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                std::optional<Error> error) {
                              if (response) state->record(response->statusCode);
                              completion(std::move(data), std::move(response), std::move(error));
                            });
  }
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                         DataTaskCompletion completion) override {
    return inner_->uploadTask(std::move(request), std::move(data), std::move(completion));
  }

  std::optional<long> status() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::optional<long> status;
    void record(long value) {
      std::lock_guard lock(mutex);
      status = value;
    }
  };
  std::shared_ptr<URLSessionProtocol> inner_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// The download's bytes, or `HTTPStatusError` when the session saw a status outside 200-299.
inline Promise<Data> refuseErrorStatus(Promise<Data> download, std::shared_ptr<StatusRecordingSession> session) {
  return download.map([session](const Data& data) {
    auto status = session->status();
    if (status) requireSuccessfulStatus(*status);
    return data;
  });
}

}  // namespace omcore::detail
