#pragma once

#include <optional>
#include <string>

#include "omcore/collaboration/AppContext.h"
#include "omcore/collaboration/OMNotification.h"
#include "omcore/collaboration/OMNotificationRedirection.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Reads the reply of the redirection request.
struct OMCORE_API NotificationRedirectionDetailsParser {
  /// The reply object.
  JSONDictionary reply;
  /// The category the request was made for.
  OMNotification::Category category = OMNotification::Category::unknown;

  /// The redirection of "redirection_details" when that is an object; inside it nothing fails
  /// (missing or unreadable values leave fields absent or empty). Otherwise throws
  /// `NotificationError::serverError(message)` for an error reply (integer "code" with a text
  /// "message"), else `ParserGeneralError::keyNotFound()`.
  ///
  /// The target component is built when "target_component" is an object: for `approval` the
  /// pending-approvals component ("om_pending", `approvalPending`) of the app, with the form's link
  /// name as `approvalFormLinkName`; for any other category the component named by
  /// "component_link_name" with the type of "component_type". A "stage" or "development"
  /// environment is set on the component and as `environmentInfo`.
  OMNotificationRedirection parse() const;
};

/// Asks the server where a tapped notification leads ("api/v2/notifications/details").
class OMCORE_API APNSRedirectionAPIService {
 public:
  using ResultType = OMNotificationRedirection;

  /// GET with the query items "notification_id", then the app-context items (without a context
  /// only the id is sent and "Please do provide AppContext model!!" is a debug trace); no language
  /// items; always production (no "environment" header).
  APNSRedirectionAPIService(std::optional<AppContext> with, std::string notificationID,
                            OMNotification::Category category);

  Promise<OMNotificationRedirection> execute() const;

  OMNotification::Category category() const noexcept { return category_; }

  Request customUrlRequest;

 private:
  OMNotification::Category category_;
};

}  // namespace omcore
