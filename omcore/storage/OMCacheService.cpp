#include "omcore/storage/OMCacheService.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "omcore/app/OMPortalService.h"
#include "omcore/app/PortalInfoParser.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/MintaraMetaTable.h"

namespace omcore {

std::vector<CrashTrace> OMCacheService::fetchRegisterdCrashTraces() {
  std::optional<Data> bytes;
  try {
    bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::crashTrace());
  } catch (...) {
    // An unreadable store counts as an empty list.
    return {};
  }
  if (!bytes) return {};
  auto traces = detail::crashTracesFromJSONData(*bytes);
  if (!traces) return {};
  return std::move(*traces);
}

std::optional<PortalDetails> OMCacheService::fetchPortalInfoFromCache() {
  try {
    auto bytes = MintaraMetaTable().fetchMeta(MetaTableKeys::portalInfo());
    if (!bytes) return std::nullopt;
    const JSON cached = toJsonDict(*bytes);
    auto details = PortalInfoParser(cached).portalInfo(cached, true);
    if (const auto& client = details.clientInfo()) {
      if (auto secret = detail::rememberedPortalClientSecret(client->clientID)) {
        details.setClientInfo(PortalClientInfo(client->clientID, std::move(*secret)));
      }
    }
    return details;
  } catch (...) {
    // Absent, unreadable and unusable entries all read as nothing.
    return std::nullopt;
  }
}

}  // namespace omcore
