#include "omcore/core/Mintara.h"

#include <mutex>
#include <string>

#include "omcore/core/SDKManager.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore {

namespace detail {

namespace {

struct StorageSlot {
  std::mutex mutex;
  std::shared_ptr<StorageStartUp> storage;
};

StorageSlot& storageSlot() {
  static StorageSlot* slot = new StorageSlot();  // never destroyed: usable during exit
  return *slot;
}

// Start-up reports nothing to the host: a failing storage step goes to the diagnostics, and the framework goes
// on (requests fail on their own if the database is really needed).
template <class Step>
void runStorageStep(const char* what, Step step) {
  try {
    step();
  } catch (...) {
    detail::reportCurrentException("start-up", std::string(what) + " failed");
  }
}

}  // namespace

void setStorageStartUp(std::shared_ptr<StorageStartUp> storage) {
  std::lock_guard lock(storageSlot().mutex);
  storageSlot().storage = std::move(storage);
}

std::shared_ptr<StorageStartUp> storageStartUp() {
  std::lock_guard lock(storageSlot().mutex);
  return storageSlot().storage;
}

}  // namespace detail

void Mintara::configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate) {
  SDKManager::configure(std::move(delegate));
  if (auto storage = detail::storageStartUp()) {
    detail::runStorageStep("database start-up", [&] { storage->start(); });
  }
}

void Mintara::flush() {
  if (auto storage = detail::storageStartUp()) {
    detail::runStorageStep("database flush", [&] { storage->flush(); });
  }
}

}  // namespace omcore
