#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// A reply arrived but its HTTP status says the operation did not happen (anything outside
/// 200-299 that the transport's own status mapping lets through, such as 403, 404 or 500).
/// Carries the status so the host can tell them apart; the library adds no message of its own.
struct OMCORE_API HTTPStatusError {
  long statusCode = 0;

  friend bool operator==(const HTTPStatusError&, const HTTPStatusError&) = default;
};

/// "HTTPStatusError(<status>)", for logs.
OMCORE_API std::string errorDescription(const HTTPStatusError& error);

}  // namespace omcore
