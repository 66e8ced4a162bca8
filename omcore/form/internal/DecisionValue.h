#pragma once

#include <optional>
#include <string_view>

#include "omcore/platform/JSON.h"

// The one reading of a decision (check box) value, shared by every reader of one: the form
// definition's "initial"/"value", the rows of a subform's records in the definition, an edited
// record's values and an edited record's subform rows.

namespace omcore::detail {

/// A JSON Boolean is itself; a text is checked exactly when it is "true" (any other text, "TRUE"
/// and "1" included, is unchecked). Anything else (a number, null, an object, a list) is no
/// decision value, and each reader keeps what it has for it: the definition its default, a
/// record the field's or the cell's value.
std::optional<bool> decisionValue(const JSON& value);

/// `decisionValue` of an object's member; nothing when the object has no such member.
std::optional<bool> decisionMember(const JSON& object, std::string_view key);

}  // namespace omcore::detail
