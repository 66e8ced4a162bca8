#pragma once

#include <string>

namespace omcore::detail::collaborationPaths {

// The server paths of the user, demo-user and notification requests, kept together so that the
// services name each endpoint in one place.

inline std::string userInfo() { return "api/v2/user"; }
inline std::string demoUsers(const std::string& scopeName, const std::string& applinkName) {
  return "/api/v2/" + scopeName + "/" + applinkName + "/demousers";
}
inline std::string newPushnotification() { return "api/v2/notifications"; }
inline std::string newPushnotificationRedirection() { return "api/v2/notifications/details"; }
inline std::string newPushnotificationCount() { return "api/v2/notifications/count"; }
inline std::string newPushnotificationApps() { return "api/v2/notifications/apps"; }

}  // namespace omcore::detail::collaborationPaths
