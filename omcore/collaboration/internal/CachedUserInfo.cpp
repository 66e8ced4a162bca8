/*
 * Reads the signed-in user back from the metadata cache with the same parser that handles the live
 * reply, so both follow one set of rules.
 */
#include "omcore/collaboration/internal/CachedUserInfo.h"

#include "omcore/app/internal/AppCache.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore::detail {

std::optional<UserInfo> userInfoFromCachedBytes(const Data& bytes) {
  auto dictionary = JSONParserUtil::jsonDictionary(bytes);
  if (!dictionary) return std::nullopt;
  // A JSON object can still lack "details", "email_id" or "ouid", which makes the parser throw;
  // such a row counts as no user.
  try {
    return UserInfoParser().parse(dictionary->jsonDict());
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::optional<UserInfo> cachedUserInfo() {
  auto bytes = readCachedRow(MetaTableKeys::userInfo());
  return bytes ? userInfoFromCachedBytes(*bytes) : std::nullopt;
}

}  // namespace omcore::detail
