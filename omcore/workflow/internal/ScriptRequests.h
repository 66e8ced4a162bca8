#pragma once

#include <optional>
#include <string>

#include "omcore/core/Request.h"
#include "omcore/form/model/Form.h"
#include "omcore/form/model/FormAccessType.h"
#include "omcore/form/model/LookUpAPIConfiguration.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

// What the form-script requests (on load, on user input and formula, button, subform rows) share:
// the query that names the mode a form was opened in, the body of the form's values, and the
// sending of the request whose body the script adapter reads.
namespace omcore::detail {

/// "formAccessType" (its raw value); for `viewAddForm` and `bulkEditForm` "id_required" "true" and
/// "viewLinkName"; for `editForm` the same and "ID"; for `lookupForm` with a context its items
/// (`isSorla`: with the two script-only ones). Empty texts are sent as they are.
Parameters scriptAccessParameters(FormAccessType type, const std::string& recordLinkID,
                                  const std::string& reportLinkName,
                                  const std::optional<LookUpAPIConfiguration>& lookupAssistant, bool isSorla);

/// {"data": the form's field JSON with its formula fields, "ID": the record id when not empty}.
JSON scriptBody(const std::optional<std::string>& recordLinkID, const Form& form);

/// Sends a script request and answers the reply's body.
Promise<Data> sendScriptRequest(const Request& request);

}  // namespace omcore::detail
