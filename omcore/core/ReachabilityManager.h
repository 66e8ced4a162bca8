#pragma once

#include <memory>

#include "omcore/platform/Export.h"

namespace omcore {

/// Whether a route to the network exists, as the transport checks it before a request. Each read
/// asks the platform's reachability afresh; nothing is observed over time.
class OMCORE_API ReachabilityManager {
 public:
  /// The shared instance, created on first use.
  static const std::shared_ptr<ReachabilityManager>& shared();

  /// True unless the platform reports no connection. When the platform cannot tell, the answer is
  /// true: the request then succeeds or fails on its own.
  bool isNetworkAvailable() const;
};

/// `ReachabilityManager::shared()->isNetworkAvailable()`.
OMCORE_API bool isNetworkAvailable();

}  // namespace omcore
