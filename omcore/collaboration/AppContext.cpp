#include "omcore/collaboration/AppContext.h"

#include <iostream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "omcore/core/AppConstants.h"

namespace omcore::detail {

void appendAppContextParameters(Parameters& parameters, const std::optional<AppContext>& context,
                                std::string_view missingContextLine) {
  if (!context) {
    printConsoleLine(missingContextLine);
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

void printConsoleLine(std::string_view line) {
  // One write per line, so lines printed from several threads do not interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << line << '\n';
}

}  // namespace omcore::detail
