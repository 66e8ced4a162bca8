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

namespace omcore {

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
