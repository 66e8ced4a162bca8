#pragma once

// The readers of the push registration's replies (internal), apart for their tests and the
// json_replies fuzz target.

#include <string>

#include "omcore/platform/JSON.h"

namespace omcore::detail {

/// "result"."installId" as JSON text; else throws `CommonError::responseError(invalidJSON)`.
std::string installIdReply(const JSON& reply);

/// The registration's "message" text; throws `NotificationError::serverError(message)` when
/// "code" is an integer other than 3000, `CommonError::responseError(invalidJSON)` without a text
/// "message".
std::string registrationReply(const JSON& reply);

}  // namespace omcore::detail
