/*
 * Keeps one process-wide session behind a mutex; a caller gets its own shared pointer, so a later
 * change does not destroy the session it holds.
 */
#include "omcore/core/internal/SessionOverride.h"

#include <mutex>
#include <utility>

namespace omcore::detail {

namespace {

struct OverrideSlot {
  std::mutex mutex;
  std::shared_ptr<URLSessionProtocol> session;
};

OverrideSlot& overrideSlot() {
  // Constructed on first use, which the language makes thread-safe.
  static OverrideSlot slot;
  return slot;
}

}  // namespace

void setSessionOverride(std::shared_ptr<URLSessionProtocol> session) {
  auto& slot = overrideSlot();
  std::lock_guard lock(slot.mutex);
  slot.session = std::move(session);
}

std::shared_ptr<URLSessionProtocol> sessionOverride() {
  auto& slot = overrideSlot();
  std::lock_guard lock(slot.mutex);
  return slot.session;
}

}  // namespace omcore::detail
