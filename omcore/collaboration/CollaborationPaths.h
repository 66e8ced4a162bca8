#pragma once

#include <string>

#include "omcore/core/URLPathConstants.h"

namespace omcore::detail::collaborationPaths {

// The server paths of the user, demo-user and notification requests. `demoUsers` throws
// `Error(RequestError::invalidURL)` for a name that cannot be a path segment.

inline std::string userInfo() { return URLPathConstants::userInfo().getPath(); }
inline std::string demoUsers(const std::string& scopeName, const std::string& applinkName) {
  return URLPathConstants::demoUsers(scopeName, applinkName).getPath();
}
inline std::string newPushnotification() { return URLPathConstants::newPushnotification().getPath(); }
inline std::string newPushnotificationRedirection() {
  return URLPathConstants::newPushnotificationRedirection().getPath();
}
inline std::string newPushnotificationCount() { return URLPathConstants::newPushnotificationCount().getPath(); }
inline std::string newPushnotificationApps() { return URLPathConstants::newPushnotificationApps().getPath(); }

}  // namespace omcore::detail::collaborationPaths
