#pragma once

#include <memory>

namespace omcore {

/// Whether a route to the network exists, as the transport checks it before a request. Each read
/// asks the platform's reachability afresh; nothing is observed over time.
class ReachabilityManager {
 public:
  /// The shared instance, created on first use.
  static const std::shared_ptr<ReachabilityManager>& shared();

  /// True unless the platform reports no connection. When the platform cannot tell, the answer is
  /// true: the request then succeeds or fails on its own.
  bool isNetworkAvailable() const;
};

/// `ReachabilityManager::shared()->isNetworkAvailable()`.
bool isNetworkAvailable();

}  // namespace omcore
