/*
 * Adapts the platform's URL session and its tasks to the interfaces the transport works with. A
 * session call goes to the wrapped platform session, and the task it returns is wrapped in turn,
 * still waiting for resume(). Both wrappers share ownership of what they wrap and reject null when
 * constructed, so their forwarding methods need no checks.
 */
#include "omcore/core/URLSessionProtocol.h"
#include "omcore/platform/Error.h"

#include <stdexcept>
#include <utility>

namespace omcore {

std::shared_ptr<URLSessionDataTaskProtocol> URLSessionProtocol::uploadTask(URLRequest request, HTTPBodySource body,
                                                                           DataTaskCompletion completionHandler) {
  // The bytes in memory select the Data overload, which a concrete session must define. Passing
  // the body itself would call this function again without end. An error from readAll() leaves
  // before any task exists.
  return uploadTask(std::move(request), body.readAll(), std::move(completionHandler));
}

PlatformURLSessionTask::PlatformURLSessionTask(std::shared_ptr<URLSessionTask> task) : task_(std::move(task)) {
  // Tests the member, because the parameter is already empty after the move.
  if (!task_) throw Error(UsageError{"PlatformURLSessionTask needs a task"});
}

void PlatformURLSessionTask::resume() { task_->resume(); }

void PlatformURLSessionTask::cancel() { task_->cancel(); }

PlatformURLSession::PlatformURLSession(std::shared_ptr<URLSession> session) : session_(std::move(session)) {
  if (!session_) throw Error(UsageError{"PlatformURLSession needs a session"});
}

std::shared_ptr<URLSessionDataTaskProtocol> PlatformURLSession::dataTask(URLRequest request,
                                                                         DataTaskCompletion completionHandler) {
  // A null task from the platform session would throw in the wrapper's constructor, so callers
  // never receive a wrapper around nothing.
  return std::make_shared<PlatformURLSessionTask>(session_->dataTask(std::move(request), std::move(completionHandler)));
}

std::shared_ptr<URLSessionDataTaskProtocol> PlatformURLSession::uploadTask(URLRequest request, Data data,
                                                                           DataTaskCompletion completionHandler) {
  return std::make_shared<PlatformURLSessionTask>(
      session_->uploadTask(std::move(request), std::move(data), std::move(completionHandler)));
}

std::shared_ptr<URLSessionDataTaskProtocol> PlatformURLSession::uploadTask(URLRequest request, HTTPBodySource body,
                                                                           DataTaskCompletion completionHandler) {
  return std::make_shared<PlatformURLSessionTask>(
      session_->uploadTask(std::move(request), std::move(body), std::move(completionHandler)));
}

}  // namespace omcore
