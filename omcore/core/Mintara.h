#pragma once

#include <memory>

#include "omcore/core/OMCoreFrameworkDelegate.h"

namespace omcore {

/// The host's entry points. Nothing of the configuration is stored: every request asks the
/// delegate afresh through `SDKManager::shared()`.
struct Mintara {
  Mintara() = delete;

  /// Starts the framework; call once, before any other operation (calling again replaces the
  /// delegate for every request built afterwards). In order:
  /// 1. a new `SDKManager` holding `delegate`, with no requests in flight, becomes the shared one;
  /// 2. the local database's start-up (`detail::StorageStartUp::start`), when the storage layer has
  ///    registered one.
  /// Runs on the caller's thread and reports nothing to the host.
  static void configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate);

  /// Reopens the local database on the same file and creates missing tables
  /// (`detail::StorageStartUp::flush`); deletes nothing and leaves `SDKManager::shared()` alone.
  static void flush();
};

namespace detail {

/// The local database's part of start-up, implemented by the storage layer, which registers it
/// with `setStorageStartUp` (start-up does only step 1 until then).
class StorageStartUp {
 public:
  virtual ~StorageStartUp() = default;

  /// After the shared `SDKManager` is in place: obtain the image cache and the database (opening or
  /// creating the file), ask for the stored image-cache rows and load them into the cache when that
  /// read resolves (nothing waits for it; a failure leaves the cache empty), then, without waiting,
  /// create the missing tables.
  virtual void start() = 0;

  /// Replace the database with a new one opened on the same path, then create the missing tables.
  virtual void flush() = 0;
};

/// Registers the storage layer's start-up; null removes it. Safe from any thread.
void setStorageStartUp(std::shared_ptr<StorageStartUp> storage);
std::shared_ptr<StorageStartUp> storageStartUp();

}  // namespace detail

}  // namespace omcore
