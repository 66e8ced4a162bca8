/*
 * Turns rows of the metadata table into typed values for the host, in synchronous and asynchronous
 * forms. Synchronous reads fetch the bytes and parse them on the caller's thread; asynchronous
 * ones go through readAsync, which waits for DBManager::fetchMeta and parses on the promise
 * library's default queue. A missing row and a parser's Error both end as an empty optional, so a
 * caller cannot tell them apart. No state is held here: the calls share only the DBManager and its
 * rows.
 */
#include "omcore/facade/OMCacheService.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/AppListParser.h"
#include "omcore/app/WorkSpaceParser.h"
#include "omcore/app/internal/AppCache.h"
#include "omcore/collaboration/internal/CachedUserInfo.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

/// `parse(bytes)`, or nothing when it throws.
template <class T, class Parse>
std::optional<T> parsed(const std::optional<Data>& bytes, const Parse& parse) {
  // An absent row skips the parser, so a parse callable can rely on getting bytes, though possibly
  // zero of them.
  if (!bytes) return std::nullopt;
  try {
    return parse(*bytes);
  } catch (const Error&) {
    // Only Error becomes nothing, so a parse callable has to signal bad input with that type.
    return std::nullopt;
  }
}

// Converts the parser's empty result into a throw, which lets workSpacesFrom and appListFrom chain
// it with a typed parser inside parsed() and handle both failures in one place.
JSONDictionary jsonDictionary(const Data& bytes) {
  auto dictionary = JSONParserUtil::jsonDictionary(bytes);
  if (!dictionary) throw Error(ResponseError::invalidJSON);
  // `*dictionary` is not a plain local name, so without the move the whole dictionary would be
  // copied.
  return std::move(*dictionary);
}

template <class T>
void complete(const CacheCompletion<T>& completion, std::optional<T> value) {
  // Calling an empty std::function throws std::bad_function_call, which would be reported below as
  // the host's own exception.
  if (!completion) return;
  try {
    completion(std::move(value));
  } catch (...) {
    // Nothing may leave this function: an exception passing into the chain of readAsync could
    // reach catchError, which would call the same completion again with nothing.
    exported::reportCurrentException("completion", "a completion handler threw an exception that nobody caught");
  }
}

/// Reads the key's row through the promise-based connection, then hands `answer(bytes)` to the
/// completion on the default queue; a rejected read (no row, a closed database) answers nothing.
template <class T, class Answer>
void readAsync(const MetaTableKeys& key, Answer answer, CacheCompletion<T> completion) {
  // Run at once, this lambda turns an Error thrown while the read is being started into a rejected
  // promise, so it takes the same catchError route as a missing row.
  Promise<Data> row = [&key] {
    try {
      return DBManager::shared()->fetchMeta(key);
    } catch (const Error& error) {
      return Promise<Data>::rejected(error);
    }
  }();
  // Both branches hold their own copy of the completion, because either may run after this
  // function has returned.
  row.map(Promises::defaultQueue(),
          [completion, answer](const Data& bytes) { complete<T>(completion, answer(bytes)); })
      .catchError(Promises::defaultQueue(), [completion](const Error&) { complete<T>(completion, std::nullopt); })
      .discardResult();
}

std::optional<WorkSpaces> workSpacesFrom(const std::optional<Data>& bytes) {
  return parsed<WorkSpaces>(bytes, [](const Data& data) { return WorkSpaceParser{jsonDictionary(data)}.parse(); });
}

std::optional<AppList> appListFrom(const std::optional<Data>& bytes) {
  return parsed<AppList>(bytes, [](const Data& data) { return AppListParser{jsonDictionary(data)}.parse(); });
}


}  // namespace

std::optional<WorkSpaces> OMCacheService::fetchWorkSpaceFromCache() {
  return workSpacesFrom(detail::readCachedRow(MetaTableKeys::workSpace()));
}

void OMCacheService::fetchWorkSpaceFromCache(CacheCompletion<WorkSpaces> completionHandler) {
  // Once the row is there, the synchronous read answers: it sees the row as it is by then.
  readAsync<WorkSpaces>(
      MetaTableKeys::workSpace(), [](const Data&) { return fetchWorkSpaceFromCache(); }, std::move(completionHandler));
}

std::optional<AppList> OMCacheService::fetchAppListFromCache(const std::optional<std::string>& /*with*/) {
  return appListFrom(detail::readCachedRow(MetaTableKeys::application()));
}

void OMCacheService::fetchAppListFromCache(const std::optional<std::string>& /*workSpaceName*/,
                                           CacheCompletion<AppList> completionHandler) {
  readAsync<AppList>(
      MetaTableKeys::application(), [](const Data& bytes) { return appListFrom(bytes); },
      std::move(completionHandler));
}

std::optional<Application> OMCacheService::fetchApplication(const std::string& fromAppOwner,
                                                            const std::string& appLinkName) {
  auto list = fetchAppListFromCache(std::nullopt);
  if (!list) return std::nullopt;
  for (auto& application : list->applications) {
    if (application.appLinkName() == appLinkName && application.workSpaceName() == fromAppOwner) {
      // The list is a local about to be dropped, so the match is moved out of it; returning
      // straight away keeps the half-emptied list from being used again.
      return std::move(application);
    }
  }
  return std::nullopt;
}

std::optional<SectionList> OMCacheService::fetchSectionListFromCache(
    const Application& for_, const std::optional<EnvironmentInfo>& environmentInfo) {
  return detail::sectionListFromCache(for_, environmentInfo);
}

void OMCacheService::fetchSectionListFromCache(const Application& for_,
                                               const std::optional<EnvironmentInfo>& environmentInfo,
                                               CacheCompletion<SectionList> completionHandler) {
  // The application and environment are captured by value, since the caller's references may be
  // gone when the row arrives.
  readAsync<SectionList>(
      MetaTableKeys::sectionList(for_.workSpaceName(), for_.appLinkName(), environmentInfo),
      [application = for_, environmentInfo](const Data& bytes) {
        return detail::sectionListFromCachedBytes(bytes, application, environmentInfo);
      },
      std::move(completionHandler));
}

void OMCacheService::fetchDemoUsersFrom(const std::string& applinkName, const std::string& enviornmentName,
                                        CacheCompletion<std::vector<DemoUser>> completionHandler) {
  readAsync<std::vector<DemoUser>>(
      MetaTableKeys::demouser(applinkName, enviornmentName),
      [](const Data& bytes) {
        return parsed<std::vector<DemoUser>>(bytes, [](const Data& data) {
          auto groups = DemoUserParser().parse(toJsonDict(data));
          std::vector<DemoUser> users;
          // Flattens the groups without reordering: groups [1, 3] and [2] become 1, 3, 2.
          for (auto& group : groups.users) {
            for (auto& user : group) users.push_back(std::move(user));
          }
          return users;
        });
      },
      std::move(completionHandler));
}

std::optional<UserInfo> OMCacheService::fetchUserInfoFromCache() { return detail::cachedUserInfo(); }

void OMCacheService::fetchUserInfoFromCache(CacheCompletion<UserInfo> completionHandler) {
  readAsync<UserInfo>(
      MetaTableKeys::userInfo(), [](const Data& bytes) { return detail::userInfoFromCachedBytes(bytes); },
      std::move(completionHandler));
}

std::optional<PortalDetails> OMCacheService::fetchPortalInfoFromCache() { return detail::portalInfoFromCache(); }

// The bytes skip parsed(), so a row that is no JSON still comes back whole.
std::optional<Data> OMCacheService::fetchImageDataFromCache(const std::string& for_) {
  return detail::readCachedRow(MetaTableKeys::downloadedImage(for_));
}

std::vector<CrashTrace> OMCacheService::fetchRegisterdCrashTraces() { return detail::storedCrashTraces(); }

}  // namespace omcore
