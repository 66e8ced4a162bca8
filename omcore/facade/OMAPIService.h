#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/collaboration/AppContext.h"
#include "omcore/collaboration/AuthorizeConnection.h"
#include "omcore/collaboration/OMNotification.h"
#include "omcore/collaboration/OMNotificationRedirection.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/Environment.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

// Apps, workspaces and navigation
class Application;
class ApplicationProtocol;
class Component;
class SectionList;
struct AppList;
struct WorkSpaces;

/// The application-level façade. Its public operations each create one request service and run it
/// through `loadAPI`.
class OMCORE_API OMAPIService {
 public:
  OMAPIService() = delete;

  /// Runs one request service: the runner `omcore::loadAPI` (core/APIRunner.h), offered on the
  /// façade for hosts. The completion runs exactly once, on `Promises::defaultQueue()`, never inside
  /// this call; no exception leaves it.
  template <APIServiceProtocol S>
  static void loadAPI(S api, ResultCompletion<typename S::ResultType> completion) {
    omcore::loadAPI(std::move(api), std::move(completion));
  }

  template <APIServiceProtocol S>
  static void loadAPI(std::shared_ptr<S> api, ResultCompletion<typename S::ResultType> completion) {
    omcore::loadAPI(std::move(api), std::move(completion));
  }

  // ---------------------------------------------------------------------------------------------
  // Apps, workspaces and navigation. Each creates its service from the arguments as given and runs
  // it through `loadAPI`; the completion runs once on the promise library's default queue.

  /// The signed-in user's workspaces (`WorkSpaceAPIService`).
  static void fetchWorkSpaceInfo(bool shouldCacheResponse, ResultCompletion<WorkSpaces> completionHandler);
  /// Makes the named workspace the user's default; `success(false)` when the server declines
  /// (`DefaultWorkSpaceAPIService`).
  static void setDefaultWorkSpace(const std::string& workSpaceName, ResultCompletion<bool> completionHandler);
  /// The apps of one workspace, or of all when `workSpaceName` is absent (`ApplicationAPIService`).
  static void fetchAppList(std::optional<std::string> workSpaceName, ResultCompletion<AppList> completionHandler,
                           bool shouldCacheResponse);
  /// The section list of an app; the service gets its own copy of `for_`
  /// (`SectionListAPIService`).
  static void fetchSectionList(const Application& for_, std::optional<EnvironmentInfo> environmentInfo,
                               ResultCompletion<SectionList> completionHandler, bool shouldCacheResponse);
  /// The named components of an app, in the order of the names (`ComponentsAPIService`).
  static void fetchComponents(std::shared_ptr<const ApplicationProtocol> for_,
                              std::vector<std::string> componentLinkNames,
                              std::optional<EnvironmentInfo> environmentInfo,
                              ResultCompletion<std::vector<Component>> completionHandler);
  /// The details of a custom font as the server sends them, or nothing (`FontAPIService`).
  static void fetchFontDetails(const std::string& fontName, ResultCompletion<std::optional<JSON>> completionHandler);

  // --- The signed-in user and the in-app notification centre -----------------------------------
  // Each creates one service from its arguments, unchanged, and runs it with `loadAPI`.

  /// `UserInfoAPIService(shouldCacheResponse)`.
  static void fetchUserInfo(bool shouldCacheResponse, ResultCompletion<UserInfo> completionHandler);

  /// One page of notifications (`NotificationListAPIService`). The filter: `filterUnread` gives
  /// filter type "1" and value "2" (an app given as well is ignored); otherwise `filteredApp` gives
  /// type "2" and its `filterValue`; otherwise there is none.
  static void fetchNewNotifications(std::optional<AppContext> for_, std::optional<std::string> lastNotificationID,
                                    bool filterUnread, std::optional<OMNotificationApp> filteredApp,
                                    ResultCompletion<OMNotificationList> completionHandler);

  /// The applications that have notifications (`APNSOMNotificationAppListAPIService`).
  static void fetchNotifiedApplist(ResultCompletion<std::vector<OMNotificationApp>> completionHandler);

  /// Marks every notification of the context read (no ids sent).
  static void notificationMarkAllRead(std::optional<AppContext> for_, ResultCompletion<std::string> completionHandler);
  /// Marks the given notifications read; an empty list is sent as an empty list.
  static void notificationMarkAsRead(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                     ResultCompletion<std::string> completionHandler);
  static void notificationMarkAsUnRead(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                       ResultCompletion<std::string> completionHandler);
  static void notificationDelete(std::optional<AppContext> for_, std::vector<std::string> notificationIDs,
                                 ResultCompletion<std::string> completionHandler);

  /// Where a tapped notification leads (`APNSRedirectionAPIService`).
  static void fetchNewNotificationRedirectionInfo(std::optional<AppContext> for_, std::string notificationID,
                                                  OMNotification::Category category,
                                                  ResultCompletion<OMNotificationRedirection> completionHandler);
  // --- end of the user and notification block ---------------------------------------------------

  // --- An app's connections -------------------------------------------------------------------
  // Each creates one connection service (AuthorizeConnectionAPIService.h) from its arguments,
  // unchanged, and runs it with `loadAPI`; a refusal of the platform fails with
  // `AuthorizeConnectionError::errorMessage(message, code)`.

  /// The connections `application` references (`AuthorizeConnectionListAPIService`).
  static void authorizeConnectionList(std::shared_ptr<const ApplicationProtocol> application,
                                      ResultCompletion<std::vector<AuthorizeConnection>> completionHandler);
  /// The components that reference `connection` (`AuthorizeConnectionComponentAPIService`).
  static void authorizeConnectionComponent(std::shared_ptr<const AuthorizeConnectionProtocol> connection,
                                           ResultCompletion<std::vector<AuthorizeConnectionComponent>> completionHandler);
  /// The authorisations that match `connection` (`AuthorizeConnectionMatchedAuthorizationAPIService`).
  static void authorizeConnectionMatchedAuthorization(std::shared_ptr<const AuthorizeConnectionProtocol> connection,
                                                      ResultCompletion<MatchedAuthorizations> completionHandler);
  /// Reuses `authorization` for `connection`, under the account name `authName` when given
  /// (`AuthorizeConnectionReuseAuthorizationAPIService`).
  static void authorizeConnectionReuseAuthorization(std::shared_ptr<const AuthorizeConnectionProtocol> connection,
                                                    std::shared_ptr<const AuthorizationProtocol> authorization,
                                                    std::optional<std::string> authName,
                                                    ResultCompletion<ReuseAthorizationStatus> completionHandler);

  // MARK: Image download

  /// Fetches the bytes behind an image or file link of an application's content, for the host to
  /// show, and keeps them in the image cache (`Cacher::shared()`, keyed by the link as given and the
  /// environment the host selects).
  ///
  /// - A link that is not a URL, or names a scheme other than "https" or "http", fails with
  ///   `CommonError::responseError(invalidURL)` at once, inside this call: nothing is looked up or
  ///   sent (no "file:" or other local reads).
  /// - A link already in the image cache answers `success` at once, inside this call.
  /// - A platform file link (classified by `OpenUrlParser` against the configured platform URL) is
  ///   fetched from the platform's download-file service with the user's token, and also kept in
  ///   the metadata cache under the file URL (`ImageDownloadAPIService`).
  /// - Any other link is fetched as it is, without the token or the library's headers; one without
  ///   scheme and host that is not a platform file link cannot be fetched and fails at once as
  ///   above.
  /// - A reply whose status is outside 200-299 (and that the transport's own mapping lets through)
  ///   fails with `HTTPStatusError` and is cached nowhere; other failures arrive unchanged. Bytes
  ///   that cannot be cached still answer `success`.
  ///
  /// Asynchronous answers run once on `Promises::defaultQueue()`. Before the framework is
  /// configured, a link the first rule lets through is neither looked up nor sent: the call fails
  /// at once, inside this call, with `CommonError::authError(invalidAuthorization)`, the failure
  /// every other façade call gives that early.
  static void downloadImage(const std::string& forUrlString, const std::string& appOwnerName,
                            const std::string& appLinkName, ResultCompletion<Data> completionHandler);
};

}  // namespace omcore
