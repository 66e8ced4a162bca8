#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"
#include "omcore/platform/PropertyList.h"

namespace omcore {

/// A broadcast message: a name, the object that sent it (compared by address only, may be null)
/// and a dictionary of details.
struct OMCORE_API Notification {
  std::string name;
  const void* sender = nullptr;
  PropertyValue::Dictionary userInfo;
};

namespace detail {
struct NotificationRegistry;
struct NotificationObserverEntry;
}  // namespace detail

/// The registration of one observer. It observes until `remove()` is called or the token is
/// destroyed, so keep it as long as the observer should hear notifications.
class [[nodiscard]] OMCORE_API NotificationObserver {
 public:
  NotificationObserver() = default;
  ~NotificationObserver();
  NotificationObserver(NotificationObserver&& other) noexcept = default;
  NotificationObserver& operator=(NotificationObserver&& other) noexcept;
  NotificationObserver(const NotificationObserver&) = delete;
  NotificationObserver& operator=(const NotificationObserver&) = delete;

  /// Stops the observer. When this returns the handler will not be called again, and it is not
  /// running on any other thread (a delivery in progress there is waited for). Called from inside
  /// the handler itself, it returns at once and the running delivery completes. Removing is
  /// idempotent. Do not hold a lock that the handler takes while removing from another thread.
  void remove();
  bool isActive() const;

 private:
  friend class NotificationCenter;
  OMCORE_HIDDEN NotificationObserver(std::weak_ptr<detail::NotificationRegistry> registry,
                       std::shared_ptr<detail::NotificationObserverEntry> entry);

  std::weak_ptr<detail::NotificationRegistry> registry_;
  std::shared_ptr<detail::NotificationObserverEntry> entry_;
};

/// Delivers notifications to the observers of their name.
///
/// `post` calls the handlers synchronously on the posting thread, in the order the observers were
/// added. Handlers may post, add and remove observers (themselves included) while they run: an
/// observer added during a post first hears the next post; one removed during a post is not called
/// after its removal. All members are safe to call from any thread. A handler must not throw; if one
/// does, the exception leaves `post` and the later observers of that post are not called.
class OMCORE_API NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  /// Observes notifications named `name` (every notification when `name` is empty), from `sender`
  /// only when it is not null.
  NotificationObserver addObserver(std::string name, Handler handler, const void* sender = nullptr);
  /// The same as `observer.remove()`.
  void removeObserver(NotificationObserver& observer);

  void post(const Notification& notification);
  void post(std::string name, PropertyValue::Dictionary userInfo = {}, const void* sender = nullptr);

  /// How many observers are registered for exactly `name` (for diagnostics and tests).
  std::size_t observerCount(std::string_view name) const;

 private:
  std::shared_ptr<detail::NotificationRegistry> registry_;
};

}  // namespace omcore
