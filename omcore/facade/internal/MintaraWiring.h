#pragma once

// The order of start-up, apart from the parts it starts, so that the order itself can be tested.
// Not installed.

#include <functional>
#include <memory>
#include <optional>

#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/facade/Mintara.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// The parts `Mintara::configure` and `Mintara::flush` start.
struct StartUpSteps {
  /// Makes the delegate the shared one (`SDKManager::configure`); answers why its server address
  /// cannot be used, if it cannot.
  std::function<std::optional<Error>(std::shared_ptr<OMCoreFrameworkDelegate>)> installDelegate;
  /// The local database's start-up and flush (`DatabaseStartUp`). The start-up's promise settles
  /// when it has ended; a step that throws has failed.
  std::function<Promise<void>()> startStorage;
  std::function<void()> flushStorage;
};

/// The library's own parts.
StartUpSteps libraryStartUpSteps();

/// Installs the delegate, then starts the storage. A failure of the storage goes to the
/// diagnostics and is kept as the start-up status; the delegate stays installed. Answers what
/// installing the delegate answered.
std::optional<Error> configure(const StartUpSteps& steps, std::shared_ptr<OMCoreFrameworkDelegate> delegate);
/// `Mintara::startUpStatus` and `Mintara::startedUp`.
Mintara::StartUpStatus startUpStatus();
Promise<void> startedUp();
/// Flushes the storage; a failure is printed on stderr and goes no further.
void flush(const StartUpSteps& steps);

}  // namespace omcore::detail
