#pragma once

// Reads of app values from the metadata cache, for the layers that need one without going through
// the cache façade (`OMCacheService`, which sits above them and answers the host with these).

#include <optional>

#include "omcore/app/Application.h"
#include "omcore/app/PortalDetails.h"
#include "omcore/app/SectionList.h"
#include "omcore/core/Environment.h"
#include "omcore/platform/Data.h"

namespace omcore {

struct MetaTableKeys;

namespace detail {

/// The bytes of the key's row, read on the caller's thread; nothing when there is none or the
/// metadata cache cannot be read (the library not configured yet included).
std::optional<Data> readCachedRow(const MetaTableKeys& key);

/// `bytes` read as the section list of `for_` in `environmentInfo` (`SectionListParser`); nothing
/// when there are no bytes, they are not a JSON object or the parser fails.
std::optional<SectionList> sectionListFromCachedBytes(const std::optional<Data>& bytes, const Application& for_,
                                                      const std::optional<EnvironmentInfo>& environmentInfo);

/// An app's sections from the row the section-list request stores for that app and environment.
std::optional<SectionList> sectionListFromCache(const Application& for_,
                                                const std::optional<EnvironmentInfo>& environmentInfo);

/// The portal details kept with `OMPortalService::savePortalDetails` (see
/// `OMCacheService::fetchPortalInfoFromCache`), with the client secret remembered in this process.
std::optional<PortalDetails> portalInfoFromCache();

}  // namespace detail
}  // namespace omcore
