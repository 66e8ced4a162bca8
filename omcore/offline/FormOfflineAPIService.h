#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Form.h"
#include "omcore/offline/OfflineFormService.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Makes one form available offline: fetches its add-form definition for offline use (GET
/// "api/v2/<workspace>/<app>/form/<form>/meta" with "formAccessType" "1", "id_required" "true",
/// "isOffline" "true", as `AddFormMetaAPIService` asks for it; nothing of that service's parsing,
/// caching or on-load run), reads it as a `liveForm`, and when the form can be used offline stores
/// the reply as its meta with its entry tables (one transaction), registers it as kept offline
/// (with `uiDetails` and the reply as text) and starts the download of its lookup data, whose
/// service it yields.
///
/// Failures, and what they leave:
/// - the transport's error; a reply that is no JSON object or that has no "meta" and lacks a
///   "code" (an integer, or text that is wholly one) or a "message": `ResponseError::invalidJSON`;
///   nothing changed;
/// - no "meta": code 2894 `FormError::invalidOpenURL(message)`, 2899 `FormError::errorMessage(message)`
///   and 2942 `FormError::formClosed(message)`, both after marking the component not
///   offline-capable (whether or not that worked); any other code `FormError::errorMessage(message)`;
/// - the form reader's error; nothing changed;
/// - a form that cannot be used offline (`Form::isOfflineCapable`: an on-load script, a password
///   without the host's key, a nested subform, ...): the component is marked not offline-capable,
///   then `FormError::notOfflineCapable` (or the marking's error); nothing stored;
/// - meta or tables that cannot be stored: the database's error; nothing stored or registered;
/// - a registration that cannot be written: `FormError::offlineError("DB: Failed to add
///   component")`; the meta and tables stay.
/// Every step after the reply runs on `CustomQueue::dispatchQueue()` or the promise library's
/// default queue, against `DBManager::shared()`.
class OMCORE_API FormOfflineAPIService {
 public:
  using ResultType = std::shared_ptr<OfflineFormService>;

  /// `isComponent`: the host passed an app section's `Component` (kept with the request, not used).
  /// The delegate is held strongly until the download starts, then weakly by the download.
  FormOfflineAPIService(std::shared_ptr<const ComponentProtocol> component, bool isComponent,
                        std::optional<std::string> uiDetails, std::shared_ptr<OfflineFormServiceProtocol> delegate);

  Promise<std::shared_ptr<OfflineFormService>> execute() const;

  /// A copy of the host's descriptor for the request: a `Component` stays one; any other descriptor
  /// becomes a `FormInfo` with its names, display names, open-URL extras and environment. Throws
  /// `FormInfo`'s `ConfigurationError` when the owner or app link name is empty and the host's
  /// "OMAppInfo.plist" cannot supply both.
  static std::shared_ptr<const ComponentProtocol> copyOf(const ComponentProtocol& component);

  std::shared_ptr<const ComponentProtocol> component;
  std::shared_ptr<OfflineFormServiceProtocol> delegate;
  bool isComponent = false;
  std::optional<std::string> uiDetails;

 private:
  /// The failure of a reply without "meta", after the marking its code asks for.
  Promise<std::shared_ptr<OfflineFormService>> refused(const JSONDictionary& reply) const;
  /// Stores and registers the parsed form and starts its download.
  Promise<std::shared_ptr<OfflineFormService>> keepOffline(const Form& form, const Data& reply) const;
};

}  // namespace omcore
