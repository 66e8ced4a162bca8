/*
 * Builds the parts lookup requests share and reads the verdict in their replies. The form access
 * type decides which context parameters go out, and the kind of field path decides which links
 * name the field in the endpoint. Nothing is kept between calls, so each result depends on the
 * arguments alone.
 */
#include "omcore/lookup/internal/LookupRequest.h"

#include <utility>
#include <vector>

#include "omcore/core/URLPathConstants.h"

namespace omcore::detail {

Parameters lookupFormContextParameters(FormAccessType formAccessType, const std::optional<std::string>& recordId,
                                       const std::optional<std::string>& viewLinkName) {
  Parameters parameters;
  parameters.set(std::string(FormAPIParameterKeys::formAccessType), std::to_string(rawValue(formAccessType)));
  switch (formAccessType) {
    case FormAccessType::viewAddForm:
    case FormAccessType::bulkEditForm:
    case FormAccessType::editForm:
      parameters.set(std::string(FormAPIParameterKeys::idRequired), "true");
      parameters.set(std::string(FormAPIParameterKeys::viewLinkName), viewLinkName.value_or(""));
      // A recordId passed with viewAddForm or bulkEditForm is ignored.
      if (formAccessType == FormAccessType::editForm) {
        parameters.set(std::string(FormAPIParameterKeys::ID), recordId.value_or(""));
      }
      break;
    case FormAccessType::liveForm:
    case FormAccessType::lookupForm:
    case FormAccessType::unknownForm:
      break;
  }
  return parameters;
}

Request::Path lookupFieldPath(const ComponentProtocol& component, const FieldAccessPath& field,
                              std::string_view endpoint) {
  std::optional<std::string> subForm;
  // This start value survives only for subFormField, where linkName() names the subform; the other
  // kinds overwrite it with linkName().
  std::string fieldName = field.fieldLinkName();
  switch (field.kind()) {
    case FieldAccessPath::Case::subFormField:
      subForm = field.linkName();
      break;
    case FieldAccessPath::Case::subFormCompositeField:
      subForm = field.subFormLinkName();
      fieldName = field.linkName();
      break;
    case FieldAccessPath::Case::field:
    case FieldAccessPath::Case::compositeField:
      fieldName = field.linkName();
      break;
  }
  return URLPathConstants::formFieldEndpoint(component.workSpaceName(), component.appLinkName(),
                                             component.linkName(), std::move(fieldName), std::move(subForm),
                                             endpoint);
}

void appendQueryItems(Request& request, const Parameters& extra) {
  if (extra.queryItems().empty()) return;
  // The list is copied, extended and set again as a whole; a request without query items starts
  // from an empty list.
  std::vector<URLQueryItem> items = request.urlComponents.queryItems().value_or(std::vector<URLQueryItem>{});
  items.insert(items.end(), extra.queryItems().begin(), extra.queryItems().end());
  request.urlComponents.setQueryItems(items);
}

bool lookupReplySucceeded(const JSONDictionary& reply) {
  std::optional<std::int64_t> code = reply.integralNumber("code");
  // Tried only when there is no integral number, so 3000 and "3000" both pass, while a missing or
  // unreadable code counts as failure.
  if (!code) code = reply.integerFromText("code");
  return code && *code == 3000;
}

}  // namespace omcore::detail
