#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/platform/Export.h"

// Reading a field's current value, whatever its kind. These only read: they copy what they return
// and never fail.

namespace omcore {

/// The field's current value, chosen by `fieldBase.fieldType`: the text of the text kinds (an AI
/// field's inner result when it has one, a notes field's HTML), the whole choice value of the
/// choice kinds, the three parts of a URL, the image or media value, the selected CRM record, the
/// country text and number of a phone field, the sub-fields of a name or address, the AR value;
/// `noValueFound` for kinds without a value (auto-number, subform, external link, section, ...)
/// and for a struct that does not match its type code.
OMCORE_API InputValues getValue(const Field& field);

/// The previous text of a single-line, multi-line, date, date-time, time or notes field, or of a
/// phone field's number; "" for every other field.
OMCORE_API std::string getPreviousValue(const Field& field);

/// The previous text of the text part with that link name (exact text) of a name or address
/// field; nothing for another kind, an unknown part or a choice part.
OMCORE_API std::optional<std::string> getPreviousValue(const Field& field, std::string_view forSubFieldLinkName);

}  // namespace omcore
