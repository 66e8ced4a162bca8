#pragma once

#include <optional>
#include <string>

#include "omcore/collaboration/AppContext.h"
#include "omcore/core/Request.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Reads the reply of the unread-count request.
struct OMCORE_API NotificationCountParser {
  /// The reply object.
  JSONDictionary reply;

  /// The count as text ("result"."count"; a number as its decimal text). Throws
  /// `NotificationError::serverError(message)` for an error reply (integer "code" with a text
  /// "message"), else `ParsingError::valueNotFound` of "result" or "count".
  std::string parse() const;
};

/// Reads the signed-in user's unread notification count ("api/v2/notifications/count").
class OMCORE_API APNSGetCountAPIService {
 public:
  using ResultType = std::string;

  /// GET with the app-context query items (without a context the query is empty, the count of
  /// every app's, and "Please do provide AppContext !!" is a debug trace); no language items; the
  /// host's environment selection applies.
  explicit APNSGetCountAPIService(std::optional<AppContext> with);

  Promise<std::string> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
