/*
 * Delivers notifications synchronously to registered observers and makes removal wait for
 * deliveries on other threads. A center owns a registry of entries; each entry is shared with the
 * token returned by addObserver, which reaches the registry only weakly. post copies the matching
 * entries under the registry lock, then brackets each handler call with the entry's begin and end.
 * Removal first takes the entry out of the registry, then deactivates it. The registry lock and an
 * entry's lock are not held together, and neither is held while a handler runs.
 */
#include "omcore/platform/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace omcore {

namespace detail {

struct NotificationObserverEntry {
  std::uint64_t id = 0;
  std::string name;
  const void* sender = nullptr;

  std::mutex mutex;
  std::condition_variable idle;
  bool active = true;
  NotificationCenter::Handler handler;     // dropped once the observer is removed and idle
  std::vector<std::thread::id> deliveries;  // one item per delivery in progress (nested ones repeat)

  // Starts a delivery; false when the observer was removed.
  bool begin() {
    std::lock_guard lock(mutex);
    if (!active) return false;
    deliveries.push_back(std::this_thread::get_id());
    return true;
  }

  // Erases one item for this thread, so an outer delivery of the same observer stays counted when
  // a nested one ends. The last delivery to finish after removal takes the handler out.
  void end() {
    NotificationCenter::Handler released;
    {
      std::lock_guard lock(mutex);
      auto it = std::find(deliveries.begin(), deliveries.end(), std::this_thread::get_id());
      if (it != deliveries.end()) deliveries.erase(it);
      if (!active && deliveries.empty()) released = std::move(handler);
      idle.notify_all();
    }
    // The handler's captures are destroyed here, outside the lock: they may remove other observers.
  }

  void deactivate() {
    NotificationCenter::Handler released;
    {
      std::unique_lock lock(mutex);
      active = false;
      const auto self = std::this_thread::get_id();
      // Waits only for other threads, since waiting for its own delivery would never end. With
      // deliveries {A, B} and a call from A, it waits until B is gone and returns with A still
      // listed; A's own end() then releases the handler.
      idle.wait(lock, [&] {
        return std::all_of(deliveries.begin(), deliveries.end(), [&](std::thread::id id) { return id == self; });
      });
      // `released` is declared outside the locked block, so the captures are destroyed after the
      // mutex is unlocked.
      if (deliveries.empty()) released = std::move(handler);
    }
  }
};

struct NotificationRegistry {
  mutable std::mutex mutex;
  std::uint64_t nextID = 1;
  std::vector<std::shared_ptr<NotificationObserverEntry>> observers;  // in order of registration

  void erase(const NotificationObserverEntry* entry) {
    std::lock_guard lock(mutex);
    // remove() still holds the entry, so erasing it here does not destroy the handler's captures
    // under the registry lock.
    std::erase_if(observers, [&](const auto& candidate) { return candidate.get() == entry; });
  }
};

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// NotificationObserver

NotificationObserver::NotificationObserver(std::weak_ptr<detail::NotificationRegistry> registry,
                                           std::shared_ptr<detail::NotificationObserverEntry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry)) {}

NotificationObserver::~NotificationObserver() { remove(); }

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept {
  if (this != &other) {
    // The old observation has to end before its entry is overwritten, or nothing would deactivate
    // it.
    remove();
    registry_ = std::move(other.registry_);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

// The token is emptied before deactivate(), which may destroy a handler that owns this very token.
// Nothing touches the members after that call, and a nested remove() finds no entry and returns.
// If the center is already gone, the registry step is skipped.
void NotificationObserver::remove() {
  auto entry = std::move(entry_);
  entry_.reset();
  if (entry == nullptr) return;
  if (auto registry = registry_.lock()) registry->erase(entry.get());
  registry_.reset();
  entry->deactivate();
}

bool NotificationObserver::isActive() const {
  if (entry_ == nullptr) return false;
  std::lock_guard lock(entry_->mutex);
  return entry_->active;
}

// ---------------------------------------------------------------------------------------------
// NotificationCenter

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed, so observers removed during exit still find it.
  static NotificationCenter* instance = new NotificationCenter();
  return *instance;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<detail::NotificationRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationObserver NotificationCenter::addObserver(std::string name, Handler handler, const void* sender) {
  auto entry = std::make_shared<detail::NotificationObserverEntry>();
  entry->name = std::move(name);
  entry->sender = sender;
  entry->handler = std::move(handler);
  {
    // The entry is filled in before it is published, so a post on another thread cannot see it
    // half set up. The same lock keeps ids and list order in step.
    std::lock_guard lock(registry_->mutex);
    entry->id = registry_->nextID++;
    registry_->observers.push_back(entry);
  }
  return NotificationObserver(registry_, std::move(entry));
}

void NotificationCenter::removeObserver(NotificationObserver& observer) { observer.remove(); }

void NotificationCenter::post(const Notification& notification) {
  // The copy fixes who may hear this post: observers added by a handler are not in it. Those
  // removed meanwhile still are, and begin() turns them away.
  std::vector<std::shared_ptr<detail::NotificationObserverEntry>> recipients;
  {
    std::lock_guard lock(registry_->mutex);
    for (const auto& entry : registry_->observers) {
      if (!entry->name.empty() && entry->name != notification.name) continue;
      if (entry->sender != nullptr && entry->sender != notification.sender) continue;
      recipients.push_back(entry);
    }
  }
  for (const auto& entry : recipients) {
    if (!entry->begin()) continue;
    // A destructor ends the delivery even when the handler throws; otherwise it would stay counted
    // and a later removal from another thread would wait forever.
    struct End {
      detail::NotificationObserverEntry& entry;
      ~End() { entry.end(); }
    } end{*entry};
    // Read without the entry's lock: the handler is moved out only when no delivery is in
    // progress, and this one is counted.
    if (entry->handler) entry->handler(notification);
  }
}

void NotificationCenter::post(std::string name, PropertyValue::Dictionary userInfo, const void* sender) {
  post(Notification{std::move(name), sender, std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
  std::lock_guard lock(registry_->mutex);
  // Compares names exactly, so observers of every notification, registered under an empty name,
  // are not counted for "sync".
  return static_cast<std::size_t>(std::count_if(registry_->observers.begin(), registry_->observers.end(),
                                                [&](const auto& entry) { return entry->name == name; }));
}

}  // namespace omcore
