/*
 * Keeps one layout direction for the whole process in an atomic, so threads can read and set it
 * without a lock.
 */
#include "omcore/platform/LayoutDirection.h"

#include <atomic>

namespace omcore {

namespace {
std::atomic<UserInterfaceLayoutDirection> currentDirection{UserInterfaceLayoutDirection::leftToRight};
}  // namespace

UserInterfaceLayoutDirection userInterfaceLayoutDirection() noexcept { return currentDirection.load(); }

void setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction) noexcept {
  currentDirection.store(direction);
}

}  // namespace omcore
