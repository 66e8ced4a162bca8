#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/form/request/OfflineSubmitModel.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Sends a form's current values to the server to add or change records, and reads the reply
/// (`FormSubmitResponseParser`). One object per submit; the constructor builds the request.
///
/// Every request carries "formAccessType" as the decimal number of the form's own `formType`, a
/// JSON body ("data", "result", and the criteria and draft id `ParameterBuilder` adds), the
/// language items, no retry on a lost connection, and the form's environment. The requests:
///
/// | constructor                         | request |
/// |-------------------------------------|---------|
/// | (form)                              | POST "api/v2/<ws>/<app>/form/<form>" |
/// | (form, reportLinkName)              | the same, then "viewLinkName" |
/// | (form, recordLinkId, reportLinkName)| PATCH "api/v2/<ws>/<app>/view/<report>/<record>", then "recType" (the same number) |
/// | (..., fieldLinkName)                | the same, with the body of that one field |
/// | (form, recordIds, reportLinkName)   | PATCH "api/v2/<ws>/<app>/view/<report>", the ids in the body's criteria |
/// | (form, assistant)                   | POST to the form path, the lookup context's items first, then "formAccessType", then "viewLinkName" when the context has one |
/// | (offlineSubmitModel)                | POST to the model form's path, the bulk body of its entries, in the model form's environment |
/// | (feedbackForm, form)                | POST to the form path on the host's `feedbackURL`, without "Authorization" or environment |
///
/// Names go into the path as single segments. A request that must not go out carries the reason
/// as its build error, so `execute()` rejects with it and nothing is sent:
/// `CommonError::requestError(RequestError::invalidRequest)` for a record id that is empty or not
/// one the platform issues (letters, digits, "_", "-"), an update of no ids, or any id of a list
/// that is not plain; `CommonError::requestError(RequestError::invalidURL)` for a feedback submit
/// without a usable `feedbackURL` (absent, or not https; plain http only for a loopback host);
/// `CommonError::authError(invalidAuthorization)` before the library is configured.
class OMCORE_API FormSubmitV2APIService {
 public:
  using ResultType = SubmitResponse;

  struct FeedbackForm {};
  static constexpr FeedbackForm feedbackForm{};

  explicit FormSubmitV2APIService(const Form& form);
  FormSubmitV2APIService(const Form& form, const std::string& reportLinkName);
  FormSubmitV2APIService(const Form& form, const std::string& recordLinkId, const std::string& reportLinkName);
  FormSubmitV2APIService(const Form& form, const std::string& recordLinkId, const std::string& reportLinkName,
                         const std::string& fieldLinkName);
  FormSubmitV2APIService(const Form& form, const std::vector<std::string>& recordIds,
                         const std::string& reportLinkName);
  FormSubmitV2APIService(const Form& form, const LookUpAPIConfiguration& assistant);
  explicit FormSubmitV2APIService(const OfflineSubmitModel& offlineForm);
  FormSubmitV2APIService(FeedbackForm, const Form& form);

  /// The reply as one response (several records' replies reduced to one). Rejects only with the
  /// transport's errors and the request's build error; a refused submit fulfils with a failure.
  Promise<SubmitResponse> execute() const;
  /// One response per entry the reply reports, in its order; none when the reply confirms nothing.
  Promise<std::vector<SubmitResponse>> executeBulkSubmit() const;

  Request customUrlRequest;
  /// The submitted form (the offline model's form for an offline submit).
  Form form;
  /// The lookup context of a form opened from another form's lookup field.
  std::optional<LookUpAPIConfiguration> lookupAssistant;
};

}  // namespace omcore
