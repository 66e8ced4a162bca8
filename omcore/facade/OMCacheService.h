#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/AppList.h"
#include "omcore/app/Application.h"
#include "omcore/app/PortalDetails.h"
#include "omcore/app/SectionList.h"
#include "omcore/app/WorkSpaces.h"
#include "omcore/collaboration/DemoUser.h"
#include "omcore/collaboration/UserInfo.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/CrashTrace.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Data.h"

namespace omcore {

/// The completion of an asynchronous cache read: the value, or nothing.
template <class T>
using CacheCompletion = std::function<void(std::optional<T>)>;

/// Reads for the host of what the library keeps in the metadata cache. Each read takes one row,
/// stored by the request that fetched it, and parses it again with that request's parser. Nothing
/// here touches the network, throws or reports an error: a missing row, a database that cannot be
/// read (the library not configured yet included), bytes that are not a JSON object and a parser
/// failure all read as nothing.
///
/// Synchronous forms read on the caller's thread. Asynchronous forms return at once and call their
/// completion exactly once, on the promise library's default queue; an exception escaping the
/// completion is reported to the diagnostics and goes no further.
struct OMCORE_API OMCacheService {
  OMCacheService() = delete;

  /// The workspaces (key "workspace", `WorkSpaceParser`).
  static std::optional<WorkSpaces> fetchWorkSpaceFromCache();
  /// Waits for the row, then answers what the synchronous read gives at that moment.
  static void fetchWorkSpaceFromCache(CacheCompletion<WorkSpaces> completionHandler);

  /// The app list (key "applications_v2", the same for every workspace; `AppListParser`). The
  /// workspace name does not select a row.
  static std::optional<AppList> fetchAppListFromCache(const std::optional<std::string>& with);
  static void fetchAppListFromCache(const std::optional<std::string>& workSpaceName,
                                    CacheCompletion<AppList> completionHandler);

  /// The first app of the cached list whose link name and workspace name both equal the given ones
  /// (exact, case-sensitive).
  static std::optional<Application> fetchApplication(const std::string& fromAppOwner, const std::string& appLinkName);

  /// An app's sections, under the key the section-list request uses for that app and environment
  /// (production and no environment read the same row), parsed with `SectionListParser` and the
  /// given app and environment.
  static std::optional<SectionList> fetchSectionListFromCache(const Application& for_,
                                                              const std::optional<EnvironmentInfo>& environmentInfo);
  static void fetchSectionListFromCache(const Application& for_, const std::optional<EnvironmentInfo>& environmentInfo,
                                        CacheCompletion<SectionList> completionHandler);

  /// The demo users of an app in one list, users first, then portal users (the groups of
  /// `DemoUserParser`, joined in order), from the row the demo-user request stored under
  /// `applinkName` + "_" + `enviornmentName`: the environment name must be given as that request
  /// was given it.
  static void fetchDemoUsersFrom(const std::string& applinkName, const std::string& enviornmentName,
                                 CacheCompletion<std::vector<DemoUser>> completionHandler);

  /// The signed-in user (key "userinfo", `UserInfoParser`).
  static std::optional<UserInfo> fetchUserInfoFromCache();
  static void fetchUserInfoFromCache(CacheCompletion<UserInfo> completionHandler);

  /// The portal details kept with `OMPortalService::savePortalDetails`, read with the encoded
  /// form's field names (`PortalInfoParser::portalInfo` with `dictFromCache`); nothing when there
  /// is no entry or it is not such details (its data-centre suffix included). `selfSignup` reads
  /// back as saved; an absent client reads back as a client with two empty texts, an empty
  /// data-centre suffix as the default one. The client secret is not in the cache: it is the one
  /// saved in this process for the same client id, else empty.
  static std::optional<PortalDetails> fetchPortalInfoFromCache();

  /// The bytes stored for a downloaded image's path, as they are.
  static std::optional<Data> fetchImageDataFromCache(const std::string& for_);

  /// The crash traces stored with `CrashTrace::writeCrashTraceOnDB`, oldest first; empty when
  /// nothing is stored, the database cannot be read or the stored bytes are not a list of traces.
  static std::vector<CrashTrace> fetchRegisterdCrashTraces();
};

}  // namespace omcore
