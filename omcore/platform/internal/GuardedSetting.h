#pragma once

#include <mutex>
#include <utility>

namespace omcore::detail {

/// A process-wide value that start-up installs and any thread reads: each read takes a copy under
/// the lock, so a reader never sees a value half replaced. Meant to live as a function-local
/// static (`static GuardedSetting<T> setting{initial};`), which C++ makes once, thread-safely.
template <class T>
class GuardedSetting {
 public:
  GuardedSetting() = default;
  explicit GuardedSetting(T initial) : value_(std::move(initial)) {}

  GuardedSetting(const GuardedSetting&) = delete;
  GuardedSetting& operator=(const GuardedSetting&) = delete;

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  /// The value, first made by `make` when it is empty (a null pointer, say): one instance made on
  /// first use, however many threads ask at once.
  template <class Make>
  T getOrMake(Make&& make) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = make();
    return value_;
  }

  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace omcore::detail
