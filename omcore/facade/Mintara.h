#pragma once

#include <memory>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's entry points. Nothing of the configuration is stored: every request asks the
/// delegate afresh through `SDKManager::shared()`.
struct OMCORE_API Mintara {
  Mintara() = delete;

  /// Starts the framework; call once, before any other operation (calling again replaces the
  /// delegate for every request built afterwards). In order:
  /// 1. a new `SDKManager` holding `delegate`, with no requests in flight, becomes the shared one;
  /// 2. the local database's start-up (`detail::DatabaseStartUp::start`): the image cache and the
  ///    database are obtained, the stored image-cache rows asked for and the missing tables created.
  /// Runs on the caller's thread and reports nothing to the host: a failing database step is
  /// printed, and the framework goes on.
  static void configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate);

  /// Reopens the local database on the same file and creates missing tables
  /// (`detail::DatabaseStartUp::flush`); deletes nothing and leaves `SDKManager::shared()` alone.
  static void flush();
};

}  // namespace omcore
