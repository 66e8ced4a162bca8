/*
 * Rebuilds section lists and portal details from rows of the metadata cache. The bytes come from
 * `readCachedRow`, are decoded as JSON and then parsed; a missing row and an exception along the
 * way both end as nothing, so a caller can't tell them apart.
 */
#include "omcore/app/internal/AppCache.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/OMPortalService.h"
#include "omcore/app/PortalInfoParser.h"
#include "omcore/app/SectionListParser.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/JSON.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore::detail {

std::optional<Data> readCachedRow(const MetaTableKeys& key) {
  try {
    // The table is created inside the `try`, so a failure to open it also counts as no row.
    return MintaraMetaTable().fetchMeta(key);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<SectionList> sectionListFromCachedBytes(const std::optional<Data>& bytes, const Application& for_,
                                                      const std::optional<EnvironmentInfo>& environmentInfo) {
  if (!bytes) return std::nullopt;
  try {
    auto dictionary = JSONParserUtil::jsonDictionary(*bytes);
    if (!dictionary) return std::nullopt;
    return SectionListParser(std::move(*dictionary), for_, environmentInfo).parse();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<SectionList> sectionListFromCache(const Application& for_,
                                                const std::optional<EnvironmentInfo>& environmentInfo) {
  // Key and parser get the same app and environment, so a row is read back under the pair it was
  // looked up by.
  return sectionListFromCachedBytes(readCachedRow(MetaTableKeys::sectionList(for_.workSpaceName(), for_.appLinkName(), environmentInfo)), for_,
                                    environmentInfo);
}

std::optional<PortalDetails> portalInfoFromCache() {
  auto bytes = readCachedRow(MetaTableKeys::portalInfo());
  if (!bytes) return std::nullopt;
  try {
    const JSON cached = toJsonDict(*bytes);
    auto details = PortalInfoParser(cached).portalInfo(cached, true);
    if (const auto& client = details.clientInfo()) {
      // The secret is looked up by the cached client id. When none is remembered, the details go
      // back as parsed.
      if (auto secret = rememberedPortalClientSecret(client->clientID)) {
        details.setClientInfo(PortalClientInfo(client->clientID, std::move(*secret)));
      }
    }
    return details;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace omcore::detail
