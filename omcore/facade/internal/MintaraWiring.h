#pragma once

// The order of start-up, apart from the parts it starts, so that the order itself can be tested.
// Not installed.

#include <functional>
#include <memory>

#include "omcore/core/OMCoreFrameworkDelegate.h"

namespace omcore::detail {

/// The parts `Mintara::configure` and `Mintara::flush` start.
struct StartUpSteps {
  /// Makes the delegate the shared one (`SDKManager::configure`).
  std::function<void(std::shared_ptr<OMCoreFrameworkDelegate>)> installDelegate;
  /// The local database's start-up and flush (`DatabaseStartUp`).
  std::function<void()> startStorage;
  std::function<void()> flushStorage;
};

/// The library's own parts.
StartUpSteps libraryStartUpSteps();

/// Installs the delegate, then starts the storage. A failure of the storage is printed on stderr
/// and goes no further; the delegate stays installed.
void configure(const StartUpSteps& steps, std::shared_ptr<OMCoreFrameworkDelegate> delegate);
/// Flushes the storage; a failure is printed on stderr and goes no further.
void flush(const StartUpSteps& steps);

}  // namespace omcore::detail
