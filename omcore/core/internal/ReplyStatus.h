#pragma once

// The one check of a reply's HTTP status (internal: not installed). The transport lets statuses
// such as 403, 404 and 500 through; their bodies are the server's error pages, never the answer.

#include "omcore/core/HTTPStatusError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

/// Throws `Error(HTTPStatusError{statusCode})` for a status outside 200-299.
inline void requireSuccessfulStatus(long statusCode) {
  if (statusCode < 200 || statusCode > 299) throw Error(HTTPStatusError{statusCode});
}

}  // namespace omcore::detail
