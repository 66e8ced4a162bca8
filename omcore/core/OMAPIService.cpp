#include "omcore/core/OMAPIService.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "omcore/collaboration/APNSNotificationOperationAPIService.h"
#include "omcore/collaboration/APNSOMNotificationAppListAPIService.h"
#include "omcore/collaboration/APNSRedirectionAPIService.h"
#include "omcore/collaboration/NotificationListAPIService.h"
#include "omcore/collaboration/UserInfoAPIService.h"

namespace omcore::detail {

void reportCompletionHandlerException(std::exception_ptr exception) noexcept {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (const Error& e) {
    what = e.description();
  } catch (...) {
  }
  std::fprintf(stderr, "omcore: a completion handler threw an exception that nobody caught: %s\n", what.c_str());
}

}  // namespace omcore::detail

// -------------------------------------------------------------------------------------------------
// Apps, workspaces and navigation

#include <nlohmann/json.hpp>

#include "omcore/app/ApplicationAPIService.h"
#include "omcore/app/ComponentsAPIService.h"
#include "omcore/app/DefaultWorkSpaceAPIService.h"
#include "omcore/app/FontAPIService.h"
#include "omcore/app/SectionListAPIService.h"
#include "omcore/app/WorkSpaceAPIService.h"

namespace omcore {

void OMAPIService::fetchWorkSpaceInfo(bool shouldCacheResponse, ResultCompletion<WorkSpaces> completionHandler) {
  loadAPI(std::make_shared<WorkSpaceAPIService>(shouldCacheResponse), std::move(completionHandler));
}

void OMAPIService::setDefaultWorkSpace(const std::string& workSpaceName, ResultCompletion<bool> completionHandler) {
  loadAPI(std::make_shared<DefaultWorkSpaceAPIService>(workSpaceName), std::move(completionHandler));
}

void OMAPIService::fetchAppList(std::optional<std::string> workSpaceName, ResultCompletion<AppList> completionHandler,
                                bool shouldCacheResponse) {
  loadAPI(std::make_shared<ApplicationAPIService>(std::move(workSpaceName), shouldCacheResponse),
          std::move(completionHandler));
}

void OMAPIService::fetchSectionList(const Application& for_, std::optional<EnvironmentInfo> environmentInfo,
                                    ResultCompletion<SectionList> completionHandler, bool shouldCacheResponse) {
  loadAPI(std::make_shared<SectionListAPIService>(for_, std::move(environmentInfo), shouldCacheResponse),
          std::move(completionHandler));
}

void OMAPIService::fetchComponents(std::shared_ptr<const ApplicationProtocol> for_,
                                   std::vector<std::string> componentLinkNames,
                                   std::optional<EnvironmentInfo> environmentInfo,
                                   ResultCompletion<std::vector<Component>> completionHandler) {
  loadAPI(ComponentsAPIService(std::move(for_), std::move(componentLinkNames), std::move(environmentInfo)),
          std::move(completionHandler));
}

void OMAPIService::fetchFontDetails(const std::string& fontName,
                                    ResultCompletion<std::optional<JSON>> completionHandler) {
  loadAPI(std::make_shared<FontAPIService>(fontName), std::move(completionHandler));
}

// --- The signed-in user and the in-app notification centre -------------------------------------

void OMAPIService::fetchUserInfo(bool shouldCacheResponse, ResultCompletion<UserInfo> completionHandler) {
  loadAPI(UserInfoAPIService(shouldCacheResponse), std::move(completionHandler));
}

void OMAPIService::fetchNewNotifications(std::optional<AppContext> for_, std::optional<std::string> lastNotificationID,
                                         bool filterUnread, std::optional<OMNotificationApp> filteredApp,
                                         ResultCompletion<OMNotificationList> completionHandler) {
  std::optional<std::string> filterType;
  std::optional<std::string> filterValue;
  if (filterUnread) {
    filterType = "1";
    filterValue = "2";
  } else if (filteredApp) {
    filterType = "2";
    filterValue = filteredApp->filterValue;
  }
  loadAPI(NotificationListAPIService(std::move(for_), std::move(lastNotificationID), std::move(filterType),
                                     std::move(filterValue)),
          std::move(completionHandler));
}

void OMAPIService::fetchNotifiedApplist(ResultCompletion<std::vector<OMNotificationApp>> completionHandler) {
  loadAPI(APNSOMNotificationAppListAPIService(), std::move(completionHandler));
}

void OMAPIService::notificationMarkAllRead(std::optional<AppContext> for_,
                                           ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSNotificationOperationAPIService(std::move(for_),
                                              APNSNotificationOperationAPIService::APNSNotificationAction::markAsRead,
                                              std::nullopt),
          std::move(completionHandler));
}

void OMAPIService::notificationMarkAsRead(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                          ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSNotificationOperationAPIService(std::move(for_),
                                              APNSNotificationOperationAPIService::APNSNotificationAction::markAsRead,
                                              std::move(notificationIDs)),
          std::move(completionHandler));
}

void OMAPIService::notificationMarkAsUnRead(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                            ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSNotificationOperationAPIService(std::move(for_),
                                              APNSNotificationOperationAPIService::APNSNotificationAction::markAsUnRead,
                                              std::move(notificationIDs)),
          std::move(completionHandler));
}

void OMAPIService::notificationDelete(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                      ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSNotificationOperationAPIService(std::move(for_),
                                              APNSNotificationOperationAPIService::APNSNotificationAction::delete_,
                                              std::move(notificationIDs)),
          std::move(completionHandler));
}

void OMAPIService::fetchNewNotificationRedirectionInfo(
    std::optional<AppContext> for_, std::string notificationID, OMNotification::Category category,
    ResultCompletion<OMNotificationRedirection> completionHandler) {
  loadAPI(APNSRedirectionAPIService(std::move(for_), std::move(notificationID), category),
          std::move(completionHandler));
}

// --- end of the user and notification block ----------------------------------------------------

}  // namespace omcore
