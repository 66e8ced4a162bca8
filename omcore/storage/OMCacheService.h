#pragma once

#include <optional>
#include <vector>

#include "omcore/app/PortalDetails.h"
#include "omcore/core/CrashTrace.h"

namespace omcore {

/// Reads for the host of what the library keeps in the metadata cache.
struct OMCacheService {
  /// The crash traces stored with `CrashTrace::writeCrashTraceOnDB`, oldest first; empty when
  /// nothing is stored, the database cannot be read or the stored bytes are not a list of traces.
  /// Synchronous, on the caller's thread.
  static std::vector<CrashTrace> fetchRegisterdCrashTraces();

  /// The portal details kept with `OMPortalService::savePortalDetails`, read with the encoded
  /// form's field names (`PortalInfoParser::portalInfo` with `dictFromCache`); nothing when there
  /// is no entry, the database cannot be read, or the entry is not such details (its data-centre
  /// suffix included). `selfSignup` reads back as saved; an absent client reads back as a client
  /// with two empty texts, an empty data-centre suffix as the default one. The client secret is
  /// not in the cache: it is the one saved in this process for the same client id, else empty.
  /// Synchronous, on the caller's thread.
  static std::optional<PortalDetails> fetchPortalInfoFromCache();
};

}  // namespace omcore
