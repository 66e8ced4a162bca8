#include "omcore/storage/OMCacheService.h"

#include <utility>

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

}  // namespace omcore
