#pragma once

#include <memory>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/HTTPBodySource.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

/// A started-or-not request of a session, as the transport sees it.
class OMCORE_API URLSessionDataTaskProtocol {
 public:
  virtual ~URLSessionDataTaskProtocol() = default;
  /// Starts the task.
  virtual void resume() = 0;
  /// Ends the task with the cancellation error (URLError -999) unless it has completed.
  virtual void cancel() = 0;
};

/// What the transport needs of a URL session: unstarted data and upload tasks whose completion
/// receives the reply bytes, the HTTP response and an error (each may be absent). The platform
/// session conforms through `PlatformURLSession`; tests may hand the transport their own.
class OMCORE_API URLSessionProtocol {
 public:
  virtual ~URLSessionProtocol() = default;
  virtual std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                               DataTaskCompletion completionHandler) = 0;
  /// A task that sends `data` as the request body.
  virtual std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                                 DataTaskCompletion completionHandler) = 0;
  /// A task that sends `body` as the request body, read from where its bytes lie as they go out;
  /// the transport sends every upload through this. A session that does not override it gets the
  /// body in memory (`HTTPBodySource::readAll()`, whose error it throws) through the other.
  virtual std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, HTTPBodySource body,
                                                                 DataTaskCompletion completionHandler);
};

/// The platform task seen through `URLSessionDataTaskProtocol`.
class OMCORE_API PlatformURLSessionTask final : public URLSessionDataTaskProtocol {
 public:
  explicit PlatformURLSessionTask(std::shared_ptr<URLSessionTask> task);
  void resume() override;
  void cancel() override;
  const std::shared_ptr<URLSessionTask>& task() const noexcept { return task_; }

 private:
  std::shared_ptr<URLSessionTask> task_;
};

/// The platform session seen through `URLSessionProtocol`: creates the platform's tasks and returns
/// them unstarted.
class OMCORE_API PlatformURLSession final : public URLSessionProtocol {
 public:
  explicit PlatformURLSession(std::shared_ptr<URLSession> session);
  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                       DataTaskCompletion completionHandler) override;
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                         DataTaskCompletion completionHandler) override;
  /// The platform's own: a file's bytes are read as they are sent.
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, HTTPBodySource body,
                                                         DataTaskCompletion completionHandler) override;
  const std::shared_ptr<URLSession>& session() const noexcept { return session_; }

 private:
  std::shared_ptr<URLSession> session_;
};

}  // namespace omcore
