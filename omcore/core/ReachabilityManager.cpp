#include "omcore/core/ReachabilityManager.h"

#include "omcore/platform/Reachability.h"

namespace omcore {

const std::shared_ptr<ReachabilityManager>& ReachabilityManager::shared() {
  // Never destroyed: a request still being sent while statics are destroyed at exit may ask.
  static const auto* const instance = new std::shared_ptr<ReachabilityManager>(std::make_shared<ReachabilityManager>());
  return *instance;
}

bool ReachabilityManager::isNetworkAvailable() const { return Reachability::isNetworkAvailable(); }

bool isNetworkAvailable() { return ReachabilityManager::shared()->isNetworkAvailable(); }

}  // namespace omcore
