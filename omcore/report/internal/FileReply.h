#pragma once

// How the report services that answer a file read their reply (internal: not installed). Bytes
// that become a file the host saves, shows or shares must never be the server's error reply.

#include "omcore/platform/Data.h"
#include "omcore/platform/URLSession.h"

namespace omcore::detail {

/// The body of a successful file reply. Throws `Error(HTTPStatusError)` for a status outside
/// 200-299 that the transport let through.
Data fileReplyBody(const Data& body, const HTTPURLResponse& response);

/// The same, and first `Error(ReportError::serverError(code, description))` for a body that is the
/// server's error object ({"code": <integer>, "description": <text>}), whatever the status.
Data exportReplyBody(const Data& body, const HTTPURLResponse& response);

}  // namespace omcore::detail
