#pragma once

#include <optional>
#include <string>

#include "omcore/form/model/Form.h"
#include "omcore/form/model/LookupPassParamConfiguration.h"
#include "omcore/form/model/SubFormField.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's captures of the values a lookup field passes into the form opened from it. Each
/// walks the configuration's sources, reads the source field's current value and, per receiver,
/// writes through the configuration's setters:
/// - a query receiver gets the value as texts (a text as it is, also empty; a decision "true" or
///   "false"; the keys of the selected choices in order; a phone number's country code directly
///   followed by its number; nothing for any other kind or an empty selection);
/// - a client receiver of a lookup source gets those texts joined with "," as a text value (nothing
///   when there is none), of any other source the value itself, whatever its kind.
/// A receiver for which a capture produces nothing keeps what an earlier capture gave it.
///
/// For the opening form: sources are found by link name (a subform's column through the subform's
/// row template); a composite source named with its part passes that part's value.
OMCORE_API void captureLookupPassParamFieldValues(LookupPassParamConfiguration& configuration, const Form& from);

/// For a lookup field inside the subform row `entryId`: sources are the row's cells (a composite
/// source named with its part passes the part's cell when the row has it). Nothing happens without
/// a subform, or for a row it does not hold. `subFieldLinkName` does not change the capture.
OMCORE_API void captureLookupPassParamFieldValuesFor(LookupPassParamConfiguration& configuration,
                                                      const std::optional<SubFormField>& subform,
                                                      const std::string& entryId,
                                                      const std::optional<std::string>& subFieldLinkName);

}  // namespace omcore
