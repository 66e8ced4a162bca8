#pragma once

#include <optional>
#include <string_view>

#include "omcore/form/model/CompositeFields.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValue.h"
#include "omcore/form/model/InputValues.h"
#include "omcore/platform/Export.h"

// Reading and replacing one part of a name or address field by its link name. An address's
// latitude and longitude are read and written through the same link names, as text. A part is the
// first sub-field with that link name (exact text).

namespace omcore {

/// The part of `field` with that link name, or nothing.
OMCORE_API const SubField* compositePartNamed(const CompositeFieldProtocol& field, std::string_view linkName);
OMCORE_API SubField* compositePartNamed(CompositeFieldProtocol& field, std::string_view linkName);

/// The text of the part with that link name; for an address, the latitude or longitude (tested in
/// that order, before the parts) as a fresh text value, empty when the coordinate is absent.
OMCORE_API std::optional<TextFieldValue> getValueForText(const CompositeFieldProtocol& field,
                                                         std::string_view subFieldLinkName);
/// The choice value of the choice part with that link name.
OMCORE_API std::optional<SingleSelectChoiceFieldValue> getValueForChoice(const CompositeFieldProtocol& field,
                                                                         std::string_view subFieldLinkName);
/// The text value if there is one, else the choice value, else nothing.
OMCORE_API std::optional<FieldValue> getValue(const CompositeFieldProtocol& field, std::string_view forSubFieldLinkName);

/// A copy of the name or address field with the one value replaced; nothing when `field` is not a
/// composite field, no part has that link name, or the value does not fit the part. A text part
/// takes the text by the assignment rule (its previous text moves); a choice part takes the whole
/// choice value. For an address, a text under the latitude or longitude link name sets that
/// coordinate, or clears it when the text is empty or not a number.
OMCORE_API std::optional<Field> setValue(const Field& field, std::string_view forSubFieldLinkName,
                                         const InputValues& value);
/// The same with a stored value, converted with `getValue(const FieldValue&)`.
OMCORE_API std::optional<Field> setValue(const Field& field, std::string_view forSubFieldLinkName,
                                         const FieldValue& value);

/// A part's value: the text of a text part, the whole choice value of a choice part.
OMCORE_API InputValues getValue(const SubField& subField);
/// Replaces a part's value with a fresh one (its previous and remembered texts start anew); a value
/// that does not fit the part changes nothing.
OMCORE_API void setInputValue(SubField& subField, const InputValues& value);

}  // namespace omcore
