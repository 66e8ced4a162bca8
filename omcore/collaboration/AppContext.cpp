#include "omcore/collaboration/AppContext.h"

#include <string>

#include <nlohmann/json.hpp>

#include "omcore/core/AppConstants.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore::detail {

void appendAppContextParameters(Parameters& parameters, const std::optional<AppContext>& context,
                                std::string_view missingContextLine) {
  if (!context) {
    // A call without an app is one for every app (all notifications, their count, ...): nothing
    // to warn of, a trace for a host that keeps them.
    trace("notifications", std::string(missingContextLine));
    return;
  }
  parameters.set(NewAPNSAPIParamKeys::channel, kNotificationChannel);
  parameters.set(NewAPNSAPIParamKeys::applicationId, context->applicationId);
  if (context->scopeId) parameters.set(NewAPNSAPIParamKeys::scopeId, std::to_string(*context->scopeId));
  if (AppConstants::isForCustomers()) parameters.set(NewAPNSAPIParamKeys::appLinkName, context->appLinkName);
}

void addAppContextKeys(JSON& data, const AppContext& context, bool withAppLinkName) {
  if (context.applicationId) data[NewAPNSAPIParamKeys::applicationId] = *context.applicationId;
  if (context.scopeId) data[NewAPNSAPIParamKeys::scopeId] = *context.scopeId;
  if (withAppLinkName && context.appLinkName) data[NewAPNSAPIParamKeys::appLinkName] = *context.appLinkName;
}

}  // namespace omcore::detail
