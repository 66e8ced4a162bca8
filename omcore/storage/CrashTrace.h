#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// One crash as the host recorded it: three symbol names from its stack.
///
/// The stored list (metadata cache, key "crashTrace") is a JSON array of objects with exactly the
/// text members "symbolName6", "symbolName7" and "symbolName8", oldest first, without limit and
/// with duplicates kept. The host reads it back with `OMCacheService::fetchRegisterdCrashTraces()`.
struct OMCORE_API CrashTrace {
  std::string symbolName6;
  std::string symbolName7;
  std::string symbolName8;

  CrashTrace(std::string symbol6, std::string symbol7, std::string symbol8);

  /// Appends `trace` to the stored list, on the caller's thread. The read of the list and the
  /// write of the longer one form one database transaction, so traces written from several threads
  /// at once are all kept. Nothing is reported: a trace that cannot be encoded as JSON (a symbol
  /// name that is not UTF-8) leaves the list as it was, and a failed write goes to the diagnostics.
  static void writeCrashTraceOnDB(const CrashTrace& trace);

  friend bool operator==(const CrashTrace&, const CrashTrace&) = default;
};

namespace detail {
/// The stored list, oldest first (what `OMCacheService::fetchRegisterdCrashTraces()` answers the
/// host); empty when nothing is stored, the database cannot be read or the stored bytes are not a
/// list of traces.
std::vector<CrashTrace> storedCrashTraces();
/// The traces of a stored list; nothing when the bytes are not such a list (one bad element
/// spoils the whole list). Members other than the three are ignored.
std::optional<std::vector<CrashTrace>> crashTracesFromJSONData(const Data& data);
/// The list as JSON bytes; nothing when a text is not UTF-8.
std::optional<Data> jsonData(const std::vector<CrashTrace>& traces);
}  // namespace detail

}  // namespace omcore
