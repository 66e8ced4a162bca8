#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/formservices/SubmitResponse.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// Reads the server's reply to a submit or an update into `SubmitResponse` values. Never throws:
/// a reply that cannot be read is a `failure` with a message (or, for a bulk reply, no value).
///
/// A reply object is saved when its "code" reads as 3000. A saved one gives its "message" (as
/// sent), the record id ("data"."ID" as text, or a whole number's decimal text), "payment_url"
/// from the top level only, and with "data"."combinedlookupvalue" the new record as a `Choice`;
/// "data"."individual_field_value" is kept for the lookup field the form was opened from (the
/// installed `AdvancedLookupStore`) only when that field had fetched all its choices. Any other
/// code is a refusal: field errors from "error" (an object of field keys, or a list of
/// "field_alert" tasks each giving its first field error in document order), or a message from
/// "alert_message", the last "cancel_submit" or the first text of an "error" list; the message is
/// character-reference decoded. A reply without a readable code is the failure "An error occurred".
///
/// A field key is a main-form link name or a subform cell "SF(<subform>).FD(t::row_<n>).SV(<field>)"
/// with rows counted from 1 (the "SF(", "FD(t::row_" and "SV(" prefixes may be left out); a key
/// that names no row the form holds stays a main-form path with the whole key, so no error is lost.
///
/// Runs on the caller's thread; holds no shared state.
class OMCORE_API FormSubmitResponseParser {
 public:
  FormSubmitResponseParser(Form form, std::optional<LookUpAPIConfiguration> lookupAssistant);

  /// One response for a submit or update reply: a reply object as read; a list of objects (an
  /// update of several records) as "Data Updated Successfully!" when all were saved, else a
  /// failure that counts them ("Out of the 3 records, 1 record has been successfully updated.",
  /// "... 2 records have been ...", or "An error Occurred" for none); anything else, an empty
  /// list included, the failure "An error Occurred".
  SubmitResponse getSubmitResponse(const Data& data) const;

  /// One response per entry of a bulk reply's "result" list, in order. Without that list: the
  /// failure "An error occurred" for an integer "code" other than 3000, else none. A body that is
  /// not a JSON object gives none. A consumer reads an empty list as "nothing confirmed": no entry
  /// may be taken as saved.
  std::vector<SubmitResponse> parseBulkSubmit(const Data& data) const;

  /// The reply objects of a body: one for an object, each object of an array of objects in order,
  /// none for anything else.
  std::vector<SubmitResponse> parseResponse(const Data& data) const;

  /// The field errors of a map from field key to message; members whose value is not text are
  /// skipped. Document order.
  std::vector<FieldError> parseFieldError(const JSON& errorDict) const;

 private:
  SubmitResponse parseSubmitResponse(const JSONDictionary& dictionary) const;
  std::vector<OpenUrlTask> openURLTasks(const JSONDictionary& dictionary) const;
  SubmitResponse savedResponse(const JSONDictionary& dictionary, std::optional<std::string> message,
                               std::vector<OpenUrlTask> tasks) const;
  SubmitResponse refusedResponse(const JSONDictionary& dictionary, std::optional<std::string> message,
                                 std::vector<OpenUrlTask> tasks) const;
  FieldAccessPath fieldErrorPath(const std::string& key) const;

  Form form_;
  std::optional<LookUpAPIConfiguration> lookupAssistant_;
};

}  // namespace omcore
