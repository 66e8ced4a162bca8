#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/Parameters.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Names the application a notification call is about. Every field may be absent; a call made
/// without any context still goes out, only without the application's keys.
struct OMCORE_API AppContext {
  /// The application's id on the server.
  std::optional<std::string> applicationId{};
  /// The id of the application's workspace.
  std::optional<std::int64_t> scopeId{};
  /// The application's link name (sent only by apps for portal customers).
  std::optional<std::string> appLinkName{};

  friend bool operator==(const AppContext&, const AppContext&) = default;
};

/// The parameter names the notification requests share.
struct OMCORE_API NewAPNSAPIParamKeys {
  NewAPNSAPIParamKeys() = delete;
  static constexpr const char* notificationId = "notification_id";
  static constexpr const char* channel = "channel";
  static constexpr const char* isRead = "is_read";
  static constexpr const char* scopeId = "scope_id";
  static constexpr const char* applicationId = "application_id";
  static constexpr const char* appLinkName = "appLinkName";
};

namespace detail {

/// The value of "channel" that marks a request as coming from the mobile app.
inline constexpr const char* kNotificationChannel = "3";

/// Appends the query items of `context` to `parameters`, in this order: "channel" = "3",
/// "application_id" (an item without a value when absent, which the query leaves out), "scope_id"
/// as decimal text when present, and, in an app for portal customers only, "appLinkName" (again
/// left out when absent). Without a context it adds nothing and hands `missingContextLine` to the
/// diagnostics as a debug trace: the call is then one for every app, which is no fault.
void appendAppContextParameters(Parameters& parameters, const std::optional<AppContext>& context,
                                std::string_view missingContextLine);

/// Adds the keys of `context` to the JSON object `data`: "application_id" when present,
/// "scope_id" as a JSON number when present, and, when `withAppLinkName`, "appLinkName" when
/// present.
void addAppContextKeys(JSON& data, const AppContext& context, bool withAppLinkName);

}  // namespace detail

}  // namespace omcore
