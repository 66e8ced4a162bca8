#pragma once

// What a form-definition request takes from the open-URL query of the component it opens
// (internal: not installed, not in the umbrella header).

#include <string_view>

#include "omcore/app/Component.h"
#include "omcore/core/Parameters.h"
#include "omcore/form/definition/FormParser.h"

namespace omcore::detail {

/// The parameters passed on to the server and the overrides handed to the form reader.
struct FormOpenURLQuery {
  /// The query's parameters in their order, less those the request sets itself.
  Parameters parameters;
  FormParserQueryAdapter adapter;
  bool shouldFocusFirstField = true;
};

/// Whether a name is one a form request sets itself ("formAccessType", "id_required", "ID",
/// "isOffline", "viewLinkName", "recLinkID", in any case): such a name from a link or a lookup
/// would add a second value the server might read instead of the request's own.
bool isFormRequestOwnParameter(std::string_view name);

/// Reads the component's open-URL query (`encodedQueryString`): nothing when there is none or it
/// is empty. "om_SuccMsg" is percent-decoded once more (kept as read when that fails);
/// "om_SubmitVal" and "om_ResetVal" percent-decoded once more (empty when that fails) and then URL
/// decoded; "om_Focus" "false" or "no" (any case) turns focusing the first field off.
FormOpenURLQuery readFormOpenURLQuery(const ComponentProtocol& component);

}  // namespace omcore::detail
