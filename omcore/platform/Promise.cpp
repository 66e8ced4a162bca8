#include "omcore/platform/Promise.h"

#include <exception>
#include <string>

namespace omcore {

namespace {

struct DefaultQueue {
  std::mutex mutex;
  std::optional<DispatchQueue> queue;
};

DefaultQueue& defaultQueueSetting() {
  // Never destroyed: blocks still running while statics are destroyed at exit may ask for it.
  static auto* const setting = new DefaultQueue();
  return *setting;
}

}  // namespace

DispatchQueue Promises::defaultQueue() {
  auto& setting = defaultQueueSetting();
  std::lock_guard lock(setting.mutex);
  if (!setting.queue) setting.queue = DispatchQueue::main();
  return *setting.queue;
}

void Promises::setDefaultQueue(DispatchQueue queue) {
  auto& setting = defaultQueueSetting();
  std::lock_guard lock(setting.mutex);
  setting.queue = std::move(queue);
}

namespace exported {

bool PromiseStateBase::isPending() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::pending;
}

bool PromiseStateBase::isFulfilled() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::fulfilled;
}

bool PromiseStateBase::isRejected() const {
  std::lock_guard lock(mutex_);
  return phase_ == Phase::rejected;
}

std::optional<Error> PromiseStateBase::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool PromiseStateBase::reject(Error error) {
  return settle(Phase::rejected, [&] { error_.emplace(std::move(error)); });
}

void PromiseStateBase::onSettled(std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::pending) {
      callbacks_.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

void PromiseStateBase::setBlocker(std::optional<DispatchQueue> settlesOn,
                                  std::vector<std::weak_ptr<PromiseStateBase>> dependsOn) {
  std::lock_guard lock(mutex_);
  if (phase_ != Phase::pending) return;
  settlesOn_ = std::move(settlesOn);
  dependsOn_ = std::move(dependsOn);
}

void PromiseStateBase::throwIfWaitWouldDeadlock() const {
  // Walk what this promise waits for (continuations wait for their source, `all` for its inputs, a
  // chained promise for the one it follows). If any step still has to run as a block of a serial
  // queue that this thread holds, it cannot run before this wait returns.
  std::vector<std::shared_ptr<const PromiseStateBase>> toVisit{shared_from_this()};
  std::size_t visited = 0;
  constexpr std::size_t maxVisits = 100000;  // a chain this long is a leak of its own; stop looking
  while (!toVisit.empty() && visited++ < maxVisits) {
    auto state = std::move(toVisit.back());
    toVisit.pop_back();
    std::optional<DispatchQueue> settlesOn;
    std::vector<std::weak_ptr<PromiseStateBase>> dependsOn;
    {
      std::lock_guard lock(state->mutex_);
      if (state->phase_ != Phase::pending) continue;
      settlesOn = state->settlesOn_;
      dependsOn = state->dependsOn_;
    }
    if (settlesOn && detail::currentThreadHolds(*settlesOn)) {
      throw WouldDeadlock("waiting for a promise on serial queue \"" + settlesOn->label() +
                          "\" that needs that same queue to settle would deadlock");
    }
    for (auto& weak : dependsOn) {
      if (auto dependency = weak.lock()) toVisit.push_back(std::move(dependency));
    }
  }
}

void PromiseStateBase::wait() const {
  throwIfWaitWouldDeadlock();
  std::unique_lock lock(mutex_);
  if (phase_ != Phase::pending) return;
  lock.unlock();
  detail::BlockingScope blocking;
  lock.lock();
  settled_.wait(lock, [this] { return phase_ != Phase::pending; });
}

bool PromiseStateBase::waitFor(std::chrono::steady_clock::duration timeout) const {
  throwIfWaitWouldDeadlock();
  std::unique_lock lock(mutex_);
  if (phase_ != Phase::pending) return true;
  lock.unlock();
  detail::BlockingScope blocking;
  lock.lock();
  return settled_.wait_for(lock, timeout, [this] { return phase_ != Phase::pending; });
}

}  // namespace exported
}  // namespace omcore
