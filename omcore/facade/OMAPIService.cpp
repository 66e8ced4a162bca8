/*
 * Turns each call of the host into one service object holding the call's arguments and hands it,
 * with the completion handler, to loadAPI, which takes the service either by shared pointer or by
 * value. These calls keep no state here and leave caching choices to the service. The image
 * download is the exception and runs its own sequence: check the link, look in the image cache,
 * find out whether the link is a platform file, download it, store it if it is an image, and
 * answer. Its cache lookup and its later save must use the same link as key, or a stored image
 * would not be found again.
 */
#include "omcore/facade/OMAPIService.h"

#include <cctype>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "omcore/collaboration/APNSNotificationOperationAPIService.h"
#include "omcore/collaboration/APNSOMNotificationAppListAPIService.h"
#include "omcore/collaboration/APNSRedirectionAPIService.h"
#include "omcore/collaboration/AuthorizeConnectionAPIService.h"
#include "omcore/collaboration/NotificationListAPIService.h"
#include "omcore/collaboration/UserInfoAPIService.h"
#include "omcore/collaboration/internal/NotificationListFilter.h"
#include "omcore/app/Application.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/URLSessionProtocol.h"
#include "omcore/core/internal/StatusRecordingSession.h"
#include "omcore/page/OpenUrlParser.h"
#include "omcore/platform/Image.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/storage/Cacher.h"
#include "omcore/storage/ImageDownloadAPIService.h"

// -------------------------------------------------------------------------------------------------
// Apps, workspaces and navigation

#include <nlohmann/json.hpp>

#include "omcore/app/ApplicationAPIService.h"
#include "omcore/app/ComponentsAPIService.h"
#include "omcore/app/DefaultWorkSpaceAPIService.h"
#include "omcore/app/FontAPIService.h"
#include "omcore/app/SectionListAPIService.h"
#include "omcore/app/WorkSpaceAPIService.h"
#include "omcore/platform/URLSession.h"
#include "omcore/core/internal/NotConfigured.h"

namespace omcore {

void OMAPIService::fetchWorkSpaceInfo(bool shouldCacheResponse, ResultCompletion<WorkSpaces> completionHandler) {
  loadAPI(std::make_shared<WorkSpaceAPIService>(shouldCacheResponse), std::move(completionHandler));
}

void OMAPIService::setDefaultWorkSpace(const std::string& workSpaceName, ResultCompletion<bool> completionHandler) {
  loadAPI(std::make_shared<DefaultWorkSpaceAPIService>(workSpaceName), std::move(completionHandler));
}

// The workspace is optional and reaches the service as given; no default is filled in here when it
// is absent.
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

// The service is passed by value here, unlike the shared pointers above; the link names are moved
// into it, so they need not outlive the call.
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

// --- An app's connections -----------------------------------------------------------------------

void OMAPIService::authorizeConnectionList(std::shared_ptr<const ApplicationProtocol> application,
                                           ResultCompletion<std::vector<AuthorizeConnection>> completionHandler) {
  loadAPI(std::make_shared<AuthorizeConnectionListAPIService>(std::move(application)), std::move(completionHandler));
}

void OMAPIService::authorizeConnectionComponent(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection,
    ResultCompletion<std::vector<AuthorizeConnectionComponent>> completionHandler) {
  loadAPI(std::make_shared<AuthorizeConnectionComponentAPIService>(std::move(connection)), std::move(completionHandler));
}

void OMAPIService::authorizeConnectionMatchedAuthorization(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection,
    ResultCompletion<MatchedAuthorizations> completionHandler) {
  loadAPI(std::make_shared<AuthorizeConnectionMatchedAuthorizationAPIService>(std::move(connection)),
          std::move(completionHandler));
}

// Both the connection and the authorization are shared and moved into the service, which keeps
// them alive for the request. A missing authName is passed on as missing, not as an empty name.
void OMAPIService::authorizeConnectionReuseAuthorization(
    std::shared_ptr<const AuthorizeConnectionProtocol> connection,
    std::shared_ptr<const AuthorizationProtocol> authorization, std::optional<std::string> authName,
    ResultCompletion<ReuseAthorizationStatus> completionHandler) {
  loadAPI(std::make_shared<AuthorizeConnectionReuseAuthorizationAPIService>(std::move(connection),
                                                                             std::move(authorization),
                                                                             std::move(authName)),
          std::move(completionHandler));
}

// --- The signed-in user and the in-app notification centre -------------------------------------

void OMAPIService::fetchUserInfo(bool shouldCacheResponse, ResultCompletion<UserInfo> completionHandler) {
  loadAPI(UserInfoAPIService(shouldCacheResponse), std::move(completionHandler));
}

void OMAPIService::fetchNewNotifications(std::optional<AppContext> for_, std::optional<std::string> lastNotificationID,
                                         bool filterUnread, std::optional<OMNotificationApp> filteredApp,
                                         ResultCompletion<OMNotificationList> completionHandler) {
  // The unread flag and the app are folded into one filter, whose type and value the service takes
  // as two separate arguments. Code that changes one of them must keep the pair matching.
  auto filter = detail::notificationListFilter(filterUnread, filteredApp);
  loadAPI(NotificationListAPIService(std::move(for_), std::move(lastNotificationID), std::move(filter.filterType),
                                     std::move(filter.filterValue)),
          std::move(completionHandler));
}

void OMAPIService::fetchNotifiedApplist(ResultCompletion<std::vector<OMNotificationApp>> completionHandler) {
  loadAPI(APNSOMNotificationAppListAPIService(), std::move(completionHandler));
}

// Uses the same service and action as marking single notifications; the absent ID list is what
// makes it apply to all.
void OMAPIService::notificationMarkAllRead(std::optional<AppContext> for_,
                                           ResultCompletion<std::string> completionHandler) {
  loadAPI(APNSNotificationOperationAPIService(std::move(for_),
                                              APNSNotificationOperationAPIService::APNSNotificationAction::markAsRead,
                                              std::nullopt),
          std::move(completionHandler));
}

// An empty vector is still passed as a list, with no IDs in it, and not as an absent one, so at
// this level it stays different from notificationMarkAllRead.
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

// As with the marking calls, an empty list stays a list and is not turned into the absent value
// that stands for all notifications.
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

// MARK: Image download

namespace omcore {

namespace {

// Compares without regard to case, as URL schemes require: "HTTPS" becomes "https" and is
// accepted, while "file" or a host's own scheme is not.
bool isWebScheme(const std::string& scheme) {
  std::string lower = scheme;
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "https" || lower == "http";
}

}  // namespace

// Answers from the cache when it can and otherwise downloads. The owner and app names serve only
// to resolve the link; the cache is asked by the link alone, so two apps using the same link in
// one environment share the stored image. A link refused by the first check gets invalidURL even
// before the framework is configured.
void OMAPIService::downloadImage(const std::string& forUrlString, const std::string& appOwnerName,
                                 const std::string& appLinkName, ResultCompletion<Data> completionHandler) {
  // Holds the handler by reference, so it may be called only while downloadImage is still running.
  // The callbacks of the download run later and therefore capture their own copy.
  auto invalid = [&completionHandler] {
    detail::deliverResult(completionHandler,
                          Result<Data>::failure(CommonError::responseError(ResponseError::invalidURL)));
  };

  // 1. A URL, and one we would fetch: web schemes only, never a local or custom one.
  auto url = URLComponents::fromString(forUrlString);
  if (forUrlString.empty() || !url || (url->scheme() && !isWebScheme(*url->scheme()))) return invalid();

  // Before configuration there is no host to say which environment's cache applies or which host is
  // the platform's: answer like every other call made that early.
  if (!SDKManager::shared()) {
    return detail::deliverResult(completionHandler, Result<Data>::failure(detail::notConfigured()));
  }

  // 2. The image cache of the selected environment.
  std::shared_ptr<Cacher> cacher = Cacher::shared();
  std::optional<Data> cached;
  try {
    // Asks by the link exactly as the caller wrote it, not by the file URL the parser may find for
    // it; the save at the end uses the same text.
    cached = cacher->readDataForSourceUrl(forUrlString);
  } catch (...) {
    // A host delegate that throws while the key is made: a miss, so the download goes ahead.
    detail::rethrowIfNotAFailure();
  }
  // A hit ends the call here: neither the parser nor the network is used, and the bytes are not
  // checked again for being an image.
  if (cached) return detail::deliverResult(completionHandler, Result<Data>::success(std::move(*cached)));

  // 3-4. Is it a platform file?
  OpenUrlParser parser(OpenUrlParser::WithWindowType{
      .urlString = forUrlString,
      .windowType = WindowType::sameWindow(),
      .application = std::make_shared<Application>(appOwnerName, appLinkName),
      .target = Target::Mintara,
      .defaultWindowtype = WindowType::newWindow(),
      .isToRetainQuery = false,
      .environmentInfo = std::nullopt,
  });
  // Only the kind of the result is of interest: a file download URL leads to the platform's
  // service, and every other kind leaves download empty, so that the link itself is fetched.
  OpenUrlTask task = parser.parse();

  // 5. The platform's file service with the token, or the link itself without it.
  std::optional<Promise<Data>> download;
  if (const FileUrlInfo* file = task.urlType().getIf<OpenUrlType::Case::fileDownloadUrl>()) {
    // Only an Error thrown while the service is built or started leads to the plain fetch. A
    // failure that comes later, through the promise, goes to the caller, so a platform file the
    // server refuses is not asked for a second time without the token.
    try {
      ImageDownloadAPIService service(file->fileUrlString, 0, std::nullopt);
      download = service.execute();
    } catch (const Error&) {
      // A file URL that does not parse: the link itself is fetched below.
    }
  }
  if (!download) {
    // The second half of the link check, needed once the link is to be fetched as it stands.
    // "/img/a.png" passed the first check but has no scheme or host to go to, so it is answered as
    // invalid unless the parser made a platform file of it.
    if (!url->scheme() || !url->host() || url->host()->empty()) return invalid();
    auto transport = std::make_shared<NetworkService>(nullptr, false);
    // The fetch yields only the bytes, so the status has to be remembered by the session. Each
    // download wraps its own, which keeps the status of one from being read for another.
    auto session = std::make_shared<detail::StatusRecordingSession>(transport->urlSession());
    URLRequest request(forUrlString, 60.0);
    // The body may be as large as the session's limit for file downloads allows, since this
    // request is built here and not by the file service.
    request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
    // The fetch and the status check must be given the same session. Without the check, the body
    // of an error reply such as 404 would reach the caller as a successful download.
    download = detail::refuseErrorStatus(NetworkService::withSession(session)->fetchData(request), session);
  }

  // 6. Keep the bytes under the link when they are an image, then answer. A page a proxy answers
  // with 200, or a file that is no image, would be served as the image from then on.
  download
      ->map(Promises::defaultQueue(),
            [cacher, forUrlString, completionHandler](const Data& data) {
              // Checking and saving have their own try block, so that a cache failure does not
              // turn a finished download into a failed answer.
              try {
                // Saves into the cache instance that was read at the start, which the capture
                // keeps alive even if the shared one is replaced during the download. Bytes that
                // are no image are left out of the cache but are still answered as a success.
                if (Image::fromData(data)) cacher->save(data, forUrlString, std::nullopt);
              } catch (...) {
                // The bytes are still the answer; the next call downloads them again.
                detail::rethrowIfNotAFailure();
              }
              // Stands outside the try block, so that an exception from the caller's handler is
              // not taken for a failed save.
              detail::deliverResult(completionHandler, Result<Data>::success(data));
            })
      .catchError(Promises::defaultQueue(), [completionHandler](const Error& error) {
        // Reached by failures of either download path, including an error status found by the
        // check above.
        detail::deliverResult(completionHandler, Result<Data>::failure(error));
      })
      .discardResult();
}

}  // namespace omcore
