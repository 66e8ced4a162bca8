#pragma once

#include "omcore/app/Component.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Switches a report's push notifications on or off ("api/v2/<workspace>/<app>/report/<report>/
/// pushnotification").
class OMCORE_API MobileNotificationAPI {
 public:
  using ResultType = bool;
  enum class Action { enable, disable };

  /// POST to enable, DELETE to disable, no body, with the language items and the report's
  /// environment; not retried. A name that is "." or ".." fails with `RequestError::invalidURL`,
  /// nothing sent. Never throws.
  MobileNotificationAPI(const ComponentProtocol& report, Action action);

  /// Whether the server switched it: true exactly when the reply's "code" is the JSON integer
  /// 3000 (a refusal is `false`, not a failure). A reply that is no JSON object fails with
  /// `ResponseError::invalidJSON`.
  Promise<bool> execute() const;

  /// The reply's answer, as `execute()` reads it.
  static bool parseResponse(const Data& data);

  Action action() const noexcept { return action_; }

  Request customUrlRequest;

 private:
  Action action_;
};

}  // namespace omcore
