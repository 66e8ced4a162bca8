#pragma once

// The signed-in user kept in the metadata cache, read the one way the cache façade and the push
// registration read it.

#include <optional>

#include "omcore/collaboration/UserInfo.h"
#include "omcore/platform/Data.h"

namespace omcore::detail {

/// The user in a cached user-details reply; nothing when the bytes are no JSON object or do not
/// read as one. Never throws.
std::optional<UserInfo> userInfoFromCachedBytes(const Data& bytes);

/// The user of the metadata cache's `userInfo` row; nothing when none is stored or it does not
/// read. Never throws.
std::optional<UserInfo> cachedUserInfo();

}  // namespace omcore::detail
