#pragma once

// What the lookup request services share (internal: not installed, not in the umbrella header):
// the form-context parameters, the path of a field's endpoint, appending items after the ones a
// request adds itself, and the reading of a reply's "code".

#include <optional>
#include <string>
#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/form/model/FieldAccessPath.h"
#include "omcore/form/model/FormAccessType.h"

namespace omcore::detail {

/// "formAccessType" = the access type's number; then, for view-add and bulk-edit forms,
/// "id_required" "true" and "viewLinkName" (empty when absent); for an edit form the same two and
/// "ID" (empty when absent). Live, lookup and unknown forms add nothing more.
Parameters lookupFormContextParameters(FormAccessType formAccessType, const std::optional<std::string>& recordId,
                                       const std::optional<std::string>& viewLinkName);

/// "api/v2/<workspace>/<app>/form/<form>/field/<field segment>/<endpoint>" for the field the path
/// names (a subform cell as "<subform>.<field>", the row left out).
Request::Path lookupFieldPath(const ComponentProtocol& component, const FieldAccessPath& field,
                              std::string_view endpoint);

/// Appends `extra` to the request's query, after the items the request added itself.
void appendQueryItems(Request& request, const Parameters& extra);

/// Whether the reply's "code" is 3000: a JSON number with that whole value, or a text that reads
/// as that decimal integer.
bool lookupReplySucceeded(const JSONDictionary& reply);

}  // namespace omcore::detail
