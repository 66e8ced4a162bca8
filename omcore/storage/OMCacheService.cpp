/*
 * Turns rows of the metadata cache back into workspaces, app lists, section lists, users, portal
 * details, images and crash traces. Each read pairs a key with a way to decode its bytes: the
 * synchronous forms go through readRow on the caller's thread, the completion forms go through the
 * shared DBManager in readAsync. Where a value has both forms they end in the same decoding
 * helper, so both accept the same stored bytes. A missing row, a failed read or an Error thrown
 * while decoding inside parsed comes out as an empty answer, so callers treat it as a cache miss.
 */
#include "omcore/storage/OMCacheService.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/AppListParser.h"
#include "omcore/app/OMPortalService.h"
#include "omcore/app/PortalInfoParser.h"
#include "omcore/app/SectionListParser.h"
#include "omcore/app/WorkSpaceParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/OMAPIService.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/Diagnostics.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore {

namespace {

/// The bytes of the key's row on the caller's thread; nothing when there is none or it cannot be
/// read.
std::optional<Data> readRow(const MetaTableKeys& key) {
  // Only Error is turned into an empty answer; an exception of another type still reaches the
  // caller.
  try {
    return MintaraMetaTable().fetchMeta(key);
  } catch (const Error&) {
    return std::nullopt;
  }
}

/// `parse(bytes)`, or nothing when it throws.
template <class T, class Parse>
std::optional<T> parsed(const std::optional<Data>& bytes, const Parse& parse) {
  // An absent row never reaches the parser, so the result of readRow can be passed straight in.
  if (!bytes) return std::nullopt;
  try {
    return parse(*bytes);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Throws instead of answering an empty optional, so that inside parsed a row that is not a JSON
// dictionary takes the same path as a parser's own failure.
JSONDictionary jsonDictionary(const Data& bytes) {
  auto dictionary = JSONParserUtil::jsonDictionary(bytes);
  if (!dictionary) throw Error(ResponseError::invalidJSON);
  // The dictionary is a named optional, so without the move its contents would be copied into the
  // result.
  return std::move(*dictionary);
}

// Keeps a handler's exception from leaving the promise block that calls it. In readAsync an Error
// let through here would reject the mapped promise, and catchError would then call the same
// completion a second time with nothing.
template <class T>
void complete(const CacheCompletion<T>& completion, std::optional<T> value) {
  if (!completion) return;
  try {
    completion(std::move(value));
  } catch (...) {
    detail::reportCurrentException("completion", "a completion handler threw an exception that nobody caught");
  }
}

/// Reads the key's row through the promise-based connection, then hands `answer(bytes)` to the
/// completion on the default queue; a rejected read (no row, a closed database) answers nothing.
template <class T, class Answer>
void readAsync(const MetaTableKeys& key, Answer answer, CacheCompletion<T> completion) {
  // The lambda is called at once. It turns an Error thrown before a promise exists into a rejected
  // promise, so the caller hears of that failure through the completion too. Capturing key by
  // reference is enough because the lambda has finished before this function returns.
  Promise<Data> row = [&key] {
    try {
      return DBManager::shared()->fetchMeta(key);
    } catch (const Error& error) {
      return Promise<Data>::rejected(error);
    }
  }();
  // The blocks run after this function may have returned, so they hold their own copies of
  // completion and answer. catchError stands after map and therefore covers both a failed read and
  // an Error thrown by answer.
  row.map(Promises::defaultQueue(),
          [completion, answer](const Data& bytes) { complete<T>(completion, answer(bytes)); })
      .catchError(Promises::defaultQueue(), [completion](const Error&) { complete<T>(completion, std::nullopt); });
}

std::optional<WorkSpaces> workSpacesFrom(const std::optional<Data>& bytes) {
  return parsed<WorkSpaces>(bytes, [](const Data& data) { return WorkSpaceParser{jsonDictionary(data)}.parse(); });
}

std::optional<AppList> appListFrom(const std::optional<Data>& bytes) {
  return parsed<AppList>(bytes, [](const Data& data) { return AppListParser{jsonDictionary(data)}.parse(); });
}

std::optional<SectionList> sectionListFrom(const std::optional<Data>& bytes, const Application& application,
                                           const std::optional<EnvironmentInfo>& environmentInfo) {
  // Capturing by reference is fine here because parsed calls the lambda before it returns.
  return parsed<SectionList>(bytes, [&](const Data& data) {
    return SectionListParser(jsonDictionary(data), application, environmentInfo).parse();
  });
}

std::optional<UserInfo> userInfoFrom(const std::optional<Data>& bytes) {
  return parsed<UserInfo>(bytes, [](const Data& data) { return UserInfoParser().parse(toJsonDict(data)); });
}

}  // namespace

std::optional<WorkSpaces> OMCacheService::fetchWorkSpaceFromCache() {
  return workSpacesFrom(readRow(MetaTableKeys::workSpace()));
}

// The row is read twice: the bytes from the promise connection only show that it exists, and a row
// removed before the second read gives nothing.
void OMCacheService::fetchWorkSpaceFromCache(CacheCompletion<WorkSpaces> completionHandler) {
  // Once the row is there, the synchronous read answers: it sees the row as it is by then.
  readAsync<WorkSpaces>(
      MetaTableKeys::workSpace(), [](const Data&) { return fetchWorkSpaceFromCache(); }, std::move(completionHandler));
}

// The argument has no effect: one row holds the whole application list, and both forms read that
// same key.
std::optional<AppList> OMCacheService::fetchAppListFromCache(const std::optional<std::string>& /*with*/) {
  return appListFrom(readRow(MetaTableKeys::application()));
}

void OMCacheService::fetchAppListFromCache(const std::optional<std::string>& /*workSpaceName*/,
                                           CacheCompletion<AppList> completionHandler) {
  readAsync<AppList>(
      MetaTableKeys::application(), [](const Data& bytes) { return appListFrom(bytes); },
      std::move(completionHandler));
}

// Walks the cached list and answers the first application for which both the link name and the
// workspace name match; a missing list and a missing application look the same to the caller.
std::optional<Application> OMCacheService::fetchApplication(const std::string& fromAppOwner,
                                                            const std::string& appLinkName) {
  auto list = fetchAppListFromCache(std::nullopt);
  if (!list) return std::nullopt;
  for (auto& application : list->applications) {
    if (application.appLinkName() == appLinkName && application.workSpaceName() == fromAppOwner) {
      // The list is a local about to be destroyed, so the match is moved out of it; this is why
      // the loop takes non-const references.
      return std::move(application);
    }
  }
  return std::nullopt;
}

// The application and environment serve twice, to build the key and to parse the row, so both uses
// must get the same values.
std::optional<SectionList> OMCacheService::fetchSectionListFromCache(
    const Application& for_, const std::optional<EnvironmentInfo>& environmentInfo) {
  return sectionListFrom(readRow(MetaTableKeys::sectionList(for_, environmentInfo)), for_, environmentInfo);
}

void OMCacheService::fetchSectionListFromCache(const Application& for_,
                                               const std::optional<EnvironmentInfo>& environmentInfo,
                                               CacheCompletion<SectionList> completionHandler) {
  // The application and environment are copied into the block, since the caller's references may
  // be gone by the time the row arrives.
  readAsync<SectionList>(
      MetaTableKeys::sectionList(for_, environmentInfo),
      [application = for_, environmentInfo](const Data& bytes) {
        return sectionListFrom(bytes, application, environmentInfo);
      },
      std::move(completionHandler));
}

void OMCacheService::fetchDemoUsersFrom(const std::string& applinkName, const std::string& enviornmentName,
                                        CacheCompletion<std::vector<DemoUser>> completionHandler) {
  readAsync<std::vector<DemoUser>>(
      MetaTableKeys::demouser(applinkName, enviornmentName),
      [](const Data& bytes) {
        return parsed<std::vector<DemoUser>>(bytes, [](const Data& data) {
          // The parser gives users in groups, which are joined in order into one list: groups {a,
          // b} and {c} become a, b, c, and the group borders are lost.
          auto groups = DemoUserParser().parse(toJsonDict(data));
          std::vector<DemoUser> users;
          for (auto& group : groups.users) {
            for (auto& user : group) users.push_back(std::move(user));
          }
          return users;
        });
      },
      std::move(completionHandler));
}

std::optional<UserInfo> OMCacheService::fetchUserInfoFromCache() { return userInfoFrom(readRow(MetaTableKeys::userInfo())); }

void OMCacheService::fetchUserInfoFromCache(CacheCompletion<UserInfo> completionHandler) {
  readAsync<UserInfo>(
      MetaTableKeys::userInfo(), [](const Data& bytes) { return userInfoFrom(bytes); }, std::move(completionHandler));
}

std::optional<PortalDetails> OMCacheService::fetchPortalInfoFromCache() {
  return parsed<PortalDetails>(readRow(MetaTableKeys::portalInfo()), [](const Data& bytes) {
    const JSON cached = toJsonDict(bytes);
    auto details = PortalInfoParser(cached).portalInfo(cached, true);
    if (const auto& client = details.clientInfo()) {
      // The lookup uses the client id found in the row, so a secret remembered for another client
      // is not attached. With none remembered, the client stays as the parser made it.
      if (auto secret = detail::rememberedPortalClientSecret(client->clientID)) {
        // The new client is built completely from the old id before setClientInfo replaces the
        // value that client was read from.
        details.setClientInfo(PortalClientInfo(client->clientID, std::move(*secret)));
      }
    }
    return details;
  });
}

// The bytes are handed out as stored, without checking that they form an image.
std::optional<Data> OMCacheService::fetchImageDataFromCache(const std::string& for_) {
  return readRow(MetaTableKeys::downloadedImage(for_));
}

std::vector<CrashTrace> OMCacheService::fetchRegisterdCrashTraces() {
  auto bytes = readRow(MetaTableKeys::crashTrace());
  if (!bytes) return {};
  // This decoder reports bytes it cannot use through an empty optional, so it is called directly
  // and not through parsed.
  auto traces = detail::crashTracesFromJSONData(*bytes);
  if (!traces) return {};
  return std::move(*traces);
}

}  // namespace omcore
