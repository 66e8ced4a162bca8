#pragma once

// The readers of the feedback services' replies (internal), apart for their tests and the
// json_replies fuzz target.

#include <string>

#include "omcore/media/FileUploadResponse.h"
#include "omcore/platform/Data.h"

namespace omcore::detail {

/// A feedback upload's reply (see `FeedbackFileUploadAPIService`). Throws
/// `FormError::mediaError("", "An error occurred")`.
FileUploadResponse feedbackUploadReply(const Data& body);

/// The per-app feedback's reply: the body as text. Throws `HTTPStatusError` for a status outside
/// 200-299, `ResponseError::invalidString` for a body that is not UTF-8.
std::string individualAppFeedbackReply(const Data& body, long statusCode);

}  // namespace omcore::detail
