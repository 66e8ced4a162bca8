#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The framework's process-wide state: the host delegate and the number of requests in flight.
/// One instance at a time lives in `shared()`, absent until the host configures the framework;
/// each configuration replaces it (the old delegate and count are dropped).
class OMCORE_API SDKManager {
 public:
  explicit SDKManager(std::shared_ptr<OMCoreFrameworkDelegate> sdkDelegate);
  SDKManager(const SDKManager&) = delete;
  SDKManager& operator=(const SDKManager&) = delete;

  /// The current instance; null before the first configuration. Safe from any thread.
  static std::shared_ptr<SDKManager> shared();
  static void setShared(std::shared_ptr<SDKManager> manager);

  /// Makes a new instance holding `delegate` (count 0) the shared one. Only the first step of
  /// `Mintara::configure`.
  ///
  /// Then asks the delegate for its configuration once, to check the server address and the
  /// offline password key it gives (`MintaraConfiguration::check()`): an address requests cannot go
  /// to is answered here, as a `SettingError::unusableServerAddress` that says why, and told to the
  /// diagnostics ("settings"); a key of another length than 32 bytes likewise, as a
  /// `SettingError::unusableKey` (the stores then count it as no key).
  /// The delegate is installed all the same, as a setting that fails its check stays the setting:
  /// every request built while the address stays unusable fails with that error, unsent. A
  /// configuration that throws is left to the requests, which fail with what it throws.
  static std::optional<Error> configure(std::shared_ptr<OMCoreFrameworkDelegate> delegate);

  /// The host's delegate, held strongly; null only when the host configured with none.
  std::shared_ptr<OMCoreFrameworkDelegate> sdkDelegate() const;
  void setSdkDelegate(std::shared_ptr<OMCoreFrameworkDelegate> delegate);

  /// `sdkDelegate()->configuration()`, asked afresh on every call; throws what it throws
  /// (`ConfigurationError` from the default configuration), or
  /// `Error(CommonError::authError(AuthError::invalidAuthorization))` without a delegate.
  MintaraConfiguration configuration() const;

  /// The transport started a counted request: count + 1, then the indicator is updated.
  void sentNetworkRequest();
  /// A counted request's completion arrived: count − 1, then the indicator is updated.
  void receiveResponseForRequest();
  /// Requests started and not yet finished.
  int networkRequestSent() const noexcept { return networkRequestSent_.load(); }

  /// What the host shows as network activity. After every change of the count, one task goes to
  /// the main queue that records whether the count is above 0 and then calls `handler` with it, so
  /// the handler sees every change in the order the changes happened. Process-wide: it survives
  /// reconfiguration. An empty function removes the handler.
  static void setNetworkActivityIndicatorHandler(std::function<void(bool visible)> handler);
  /// The value the last of those main-queue tasks recorded (false at start).
  static bool isNetworkActivityIndicatorVisible();

 private:
  void changeCount(int delta);

  mutable std::mutex delegateMutex_;
  std::shared_ptr<OMCoreFrameworkDelegate> sdkDelegate_;
  std::mutex countMutex_;  // orders each change with the indicator task it posts
  std::atomic<int> networkRequestSent_{0};
};

}  // namespace omcore
