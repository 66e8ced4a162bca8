#pragma once

#include <vector>

#include "omcore/core/CrashTrace.h"

namespace omcore {

/// Reads for the host of what the library keeps in the metadata cache.
struct OMCacheService {
  /// The crash traces stored with `CrashTrace::writeCrashTraceOnDB`, oldest first; empty when
  /// nothing is stored, the database cannot be read or the stored bytes are not a list of traces.
  /// Synchronous, on the caller's thread.
  static std::vector<CrashTrace> fetchRegisterdCrashTraces();
};

}  // namespace omcore
